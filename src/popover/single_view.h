#pragma once

#include "stream/stream_controller.h"

#include <QPointer>
#include <QWidget>

class StatusOverlay;
class VideoContent;

// One camera as large as the popup is wide: the picture box at the picture's aspect ratio (at
// most 1.25 × the width high), centred on a black band of the full width, with the picture and
// the full-size status overlay clipped to it. GUI thread only.
class SingleView : public QWidget
{
    Q_OBJECT

public:
    explicit SingleView(StreamController* stream, QWidget* parent = nullptr);

    // The size of the picture box for a view `width` wide showing pictures of `aspect`
    // (width ÷ height): full width up to a 4:5 picture, then 1.25 × width high and narrower;
    // aspects below 0.2 are laid out as 0.2.
    static QSize pictureBox(double width, double aspect);

    double viewWidth() const { return width_; }
    void setViewWidth(double width);
    // Mirroring while the stream has no camera: that of the camera about to be shown.
    void setFallbackMirror(bool mirror);

    // The picture box inside this view.
    QRect pictureRect() const;
    QSize sizeHint() const override;

    VideoContent* videoContent() const { return video_; }
    StatusOverlay* statusOverlay() const { return overlay_; }

Q_SIGNALS:
    // The size hint changed (a new width or a new aspect ratio).
    void preferredSizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChildren();
    void refreshMirror();
    void refreshSize();

    QPointer<StreamController> stream_;
    double width_ = 400;
    bool fallbackMirror_ = false;
    QSize lastHint_;
    VideoContent* video_;
    StatusOverlay* overlay_;
};
