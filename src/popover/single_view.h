#pragma once

#include "onvif/ptz_control.h"
#include "stream/stream_controller.h"
#include "widgets/picture_zoom.h"
#include "widgets/preferred_size_widget.h"

#include <QPointer>

#include <memory>

class PictureMemory;
class PtzPad;
class QLabel;
class StatusOverlay;
class VideoContent;

// One camera as large as the popup is wide: the picture box at the picture's aspect ratio (at
// most 1.25 × the width high), centred on a black band of the full width, with the picture and
// the full-size status overlay clipped to it. For a camera whose ONVIF profile can move, the pan,
// tilt and zoom pad shows over the picture's lower right corner while the pointer is over the
// view, and the arrow keys, + and − move the camera while the view has the focus.
//
// Digital zoom, 1× to 8×: the wheel and a touchpad pinch zoom about the pointer, dragging pans
// the enlarged picture (never past its edges), a double-click toggles 1× and 2.5× at the pointer,
// Ctrl++ (Ctrl+=), Ctrl+− and Ctrl+0 zoom about the centre. While zoomed, the level shows in the
// picture's upper left corner, and the stream decodes at the enlarged size (up to the camera's
// own), so the picture stays sharp. Zoom returns to 1× when the camera changes or the view hides.
// GUI thread only.
class SingleView : public PreferredSizeWidget
{
    Q_OBJECT

public:
    explicit SingleView(StreamController* stream, QWidget* parent = nullptr);
    // Stops any move of the camera on show.
    ~SingleView() override;

    // The size of the picture box for a view `width` wide showing pictures of `aspect`
    // (width ÷ height): full width up to a 4:5 picture, then 1.25 × width high and narrower;
    // aspects below 0.2 are laid out as 0.2.
    static QSize pictureBox(double width, double aspect);

    double viewWidth() const { return width_; }
    void setViewWidth(double width);
    // Mirroring while the stream has no camera: that of the camera about to be shown.
    void setFallbackMirror(bool mirror);
    // The remembered pictures drawn while the stream connects; none by default.
    void setPictureMemory(const PictureMemory* memory);

    // The picture box inside this view.
    QRect pictureRect() const;
    QSize sizeHint() const override;

    VideoContent* videoContent() const { return video_; }
    StatusOverlay* statusOverlay() const { return overlay_; }
    // The pan, tilt and zoom of the camera on show; null when it cannot move.
    PtzPad* ptzPad() const;
    PtzControl* ptzControl() const { return ptz_; }
    // "The camera refused to move.", shown for refusalShownFor.
    QLabel* ptzRefusal() const { return refusal_; }
    static constexpr std::chrono::milliseconds refusalShownFor{3000};
    // The clock of the moves and of the camera's answers; real time unless a test replaces it.
    void setPtzDelays(DelayFactory delays) { ptzDelays_ = std::move(delays); }

    double zoom() const { return zoom_.zoom(); }
    // Zooms about the picture's centre; kept within PictureZoom's minimum and maximum.
    void setZoom(double zoom);
    // Zooms so that the picture point under `point` (this view's coordinates) stays under it.
    void zoomAt(double zoom, QPointF point);
    void resetZoom();
    // The part of the enlarged picture on show, in the picture box's coordinates.
    QRectF zoomArea() const;
    // "2.5×", shown while zoomed.
    QLabel* zoomLabel() const { return zoomLabel_; }

Q_SIGNALS:
    void zoomChanged(double zoom);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void placeChildren() override;
    void refreshMirror();
    void refreshPtz();
    void dropPtz();
    void showRefusal();
    // A new camera starts at 1×; a retry of the same one keeps its zoom.
    void followCamera();
    // Shows the zoom (picture, label, cursor, description) and hands the stream its bound.
    void zoomMoved(double before);
    void refreshZoomedPixelSize();
    bool handleZoomKey(const QKeyEvent& event);

    QPointer<StreamController> stream_;
    double width_ = 400;
    bool fallbackMirror_ = false;
    VideoContent* video_;
    StatusOverlay* overlay_;
    DelayFactory ptzDelays_ = realDelays();
    QPointer<PtzControl> ptz_;
    std::optional<CameraSource> ptzCamera_; // the camera ptz_ was made for
    QPointer<PtzPad> pad_;
    QLabel* refusal_;
    std::unique_ptr<PendingDelay> refusalEnd_;
    PictureZoom zoom_;
    std::optional<QUuid> zoomedCamera_; // the camera zoom_ belongs to
    QLabel* zoomLabel_;
    std::optional<QPointF> dragFrom_;
};
