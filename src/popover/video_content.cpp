#include "popover/video_content.h"

#include "stream/picture_drawing.h"
#include "stream/stream_controller.h"
#include "stream/video_surface.h"

#include <QPainter>

#include <algorithm>

VideoContent::VideoContent(StreamController* stream, QWidget* parent)
    : QWidget(parent), stream_(stream)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!stream)
        return;
    connect(stream, &StreamController::frameChanged, this, qOverload<>(&QWidget::update));
    for (auto changed : {&StreamController::captureSessionChanged, &StreamController::playerChanged,
                         &StreamController::playerReadyChanged})
        connect(stream, changed, this, &VideoContent::followSurface);
    followSurface();
}

void VideoContent::followSurface()
{
    disconnect(surfaceConnection_);
    VideoSurface* surface = nullptr;
    if (stream_) {
        switch (contentOf(*stream_)) {
        case Content::captureSession:
            surface = stream_->captureSession();
            break;
        case Content::player:
            surface = stream_->player();
            break;
        case Content::frame:
        case Content::none:
            break;
        }
    }
    if (surface)
        surfaceConnection_ =
            connect(surface, &VideoSurface::pictureChanged, this, qOverload<>(&QWidget::update));
    update();
}

VideoContent::Content VideoContent::contentOf(const StreamController& stream)
{
    if (stream.captureSession())
        return Content::captureSession;
    if (stream.player() && stream.playerReady())
        return Content::player;
    if (!stream.frame().isNull())
        return Content::frame;
    return Content::none;
}

void VideoContent::setMirror(bool mirror)
{
    if (mirror == mirror_)
        return;
    mirror_ = mirror;
    update();
}

void VideoContent::setFill(bool fill)
{
    if (fill == fill_)
        return;
    fill_ = fill;
    update();
}

void VideoContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!stream_)
        return;

    switch (contentOf(*stream_)) {
    case Content::frame:
        // Bilinear: a tenth of a millisecond or less a picture at popup sizes (bench_paint_frame),
        // and downscaled tiles do not shimmer.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawPicture(painter, stream_->frame(), QRectF(rect()), true, mirror_);
        break;
    case Content::captureSession:
        // A camera's own picture always fills; until its first frame, black shows.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        stream_->captureSession()->paint(painter, QRectF(rect()), true, mirror_);
        break;
    case Content::player:
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        stream_->player()->paint(painter, QRectF(rect()), fill_, mirror_);
        break;
    case Content::none:
        break;
    }
}
