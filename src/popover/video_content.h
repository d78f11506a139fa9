#pragma once

#include "stream/stream_controller.h"
#include "widgets/picture_zoom.h"

#include <QPointer>
#include <QWidget>

class PictureMemory;
class QImage;
class QPainter;

// What a stream shows, drawn into this widget's whole rectangle on black. A decoded picture is
// painted aspect-fill (the parent clips what overflows), mirrored left to right when asked; a
// player's or capture session's picture is painted by its VideoSurface the same way. A stale
// picture is dimmed a little. While the stream connects and has nothing to show yet, the
// camera's remembered picture stands in for it, dimmed more. Zoomed, whatever is on show is drawn
// enlarged, and this widget shows the zoom's part of it. GUI thread only.
class VideoContent : public QWidget
{
    Q_OBJECT

public:
    // Where the picture comes from, first match wins: a local capture session, a media player that
    // is ready, the newest decoded picture, or nothing (black).
    enum class Content { none, captureSession, player, frame };

    explicit VideoContent(StreamController* stream, QWidget* parent = nullptr);

    static Content contentOf(const StreamController& stream);

    // Where the remembered pictures come from; none by default. Must outlive this widget or be
    // reset first.
    void setPictureMemory(const PictureMemory* memory);
    // Whether a paint now draws a picture: the stream's own or the remembered one.
    bool hasPicture() const;
    StreamController* stream() const { return stream_; }

    bool mirror() const { return mirror_; }
    void setMirror(bool mirror);
    // Only a player honours it: crop to fill (true) or fit inside (false). Capture sessions and
    // decoded pictures always fill.
    bool fill() const { return fill_; }
    void setFill(bool fill);
    const PictureZoom& zoom() const { return zoom_; }
    void setZoom(const PictureZoom& zoom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Repaints when the surface on show has a new picture.
    void followSurface();
    // Whether the stream has a picture of its own to paint; `stream_` is set.
    bool hasOwnPicture() const;
    // The remembered picture to draw now: only while the stream connects (or has just gone live)
    // with nothing of its own yet.
    QImage standIn() const;

    QPointer<StreamController> stream_;
    QPointer<const PictureMemory> memory_;
    QMetaObject::Connection surfaceConnection_;
    bool mirror_ = false;
    bool fill_ = false;
    PictureZoom zoom_;
};
