#include "popover/video_content.h"

#include "stream/picture_drawing.h"
#include "stream/stream_controller.h"
#include "stream/video_surface.h"
#include "viewer/picture_memory.h"

#include <QPainter>

#include <algorithm>

namespace {

// Over the black background: a stale picture loses a little, a remembered one stays readable
// but plainly not live.
constexpr qreal staleOpacity = 0.7;
constexpr qreal rememberedOpacity = 0.45;

} // namespace

VideoContent::VideoContent(StreamController* stream, QWidget* parent)
    : QWidget(parent), stream_(stream)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!stream)
        return;
    for (auto changed : {&StreamController::frameChanged, &StreamController::staleChanged,
                         &StreamController::statusChanged})
        connect(stream, changed, this, qOverload<>(&QWidget::update));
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

void VideoContent::setPictureMemory(const PictureMemory* memory)
{
    if (memory_)
        disconnect(memory_, nullptr, this, nullptr);
    memory_ = memory;
    if (memory)
        connect(memory, &PictureMemory::forgotten, this, qOverload<>(&QWidget::update));
    update();
}

bool VideoContent::hasOwnPicture() const
{
    switch (contentOf(*stream_)) {
    case Content::frame:
        return true;
    case Content::captureSession:
        return stream_->captureSession()->hasPicture();
    case Content::player:
        return stream_->player()->hasPicture();
    case Content::none:
        break;
    }
    return false;
}

QImage VideoContent::standIn() const
{
    if (!memory_ || !stream_)
        return {};
    const Status::Kind status = stream_->status().kind;
    // Local cameras and players may count as live a moment before their first picture.
    if ((status != Status::Kind::connecting && status != Status::Kind::live) || hasOwnPicture())
        return {};
    return memory_->picture(stream_->source());
}

bool VideoContent::hasPicture() const
{
    return stream_ && (hasOwnPicture() || !standIn().isNull());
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

void VideoContent::setZoom(const PictureZoom& zoom)
{
    zoom_ = zoom;
    update();
}

void VideoContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!stream_)
        return;

    // The background is black, so opacity dims without a second pass over the picture. A
    // surface still paints over the remembered picture: painting is what tells a player the size
    // to render its first picture at.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Zoomed, the picture is drawn into a larger box of which this widget shows a part.
    const QRectF box = zoom_.area(QSizeF(size()));
    if (const QImage remembered = standIn(); !remembered.isNull()) {
        painter.setOpacity(rememberedOpacity);
        // It fills the box as the stream's own decoded pictures do.
        drawPicture(painter, remembered, box, true, mirror_);
    }
    painter.setOpacity(stream_->stale() ? staleOpacity : 1.0);
    switch (contentOf(*stream_)) {
    case Content::frame:
        // Bilinear: a tenth of a millisecond or less a picture at popup sizes (bench_paint_frame),
        // and downscaled tiles do not shimmer.
        drawPicture(painter, stream_->frame(), box, true, mirror_);
        break;
    case Content::captureSession:
        // A camera's own picture always fills; until its first frame, what is under it shows.
        stream_->captureSession()->paint(painter, box, true, mirror_);
        break;
    case Content::player:
        stream_->player()->paint(painter, box, fill_, mirror_);
        break;
    case Content::none:
        break;
    }
}
