#pragma once

#include "stream/stream_controller.h"
#include "widgets/preferred_size_widget.h"

#include <QPointer>

class PictureMemory;
class StatusOverlay;
class VideoContent;

// One camera as large as the popup is wide: the picture box at the picture's aspect ratio (at
// most 1.25 × the width high), centred on a black band of the full width, with the picture and
// the full-size status overlay clipped to it. GUI thread only.
class SingleView : public PreferredSizeWidget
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
    // The remembered pictures drawn while the stream connects; none by default.
    void setPictureMemory(const PictureMemory* memory);

    // The picture box inside this view.
    QRect pictureRect() const;
    QSize sizeHint() const override;

    VideoContent* videoContent() const { return video_; }
    StatusOverlay* statusOverlay() const { return overlay_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeChildren() override;
    void refreshMirror();

    QPointer<StreamController> stream_;
    double width_ = 400;
    bool fallbackMirror_ = false;
    VideoContent* video_;
    StatusOverlay* overlay_;
};
