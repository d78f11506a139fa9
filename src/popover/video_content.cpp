#include "popover/video_content.h"

#include "stream/stream_controller.h"

#include <QPainter>

#include <algorithm>

VideoContent::VideoContent(StreamController* stream, QWidget* parent)
    : QWidget(parent), stream_(stream)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!stream)
        return;
    for (auto changed : {&StreamController::frameChanged, &StreamController::captureSessionChanged,
                         &StreamController::playerChanged, &StreamController::playerReadyChanged})
        connect(stream, changed, this, qOverload<>(&QWidget::update));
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
        drawAspectFill(painter, stream_->frame(), QRectF(rect()), mirror_);
        break;
    case Content::captureSession:
    case Content::player:
        // Capture sessions and players render through a video surface of their own, a child
        // filling this widget (made per session or player object, mirrored with `mirror_`, the
        // player's crop from `fill_`); those pipelines bring it. Until it shows, black does.
        break;
    case Content::none:
        break;
    }
}

void drawAspectFill(QPainter& painter, const QImage& image, const QRectF& box, bool mirror)
{
    if (image.isNull() || box.isEmpty())
        return;
    const qreal scale = std::max(box.width() / image.width(), box.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                        size.width(), size.height());
    if (!mirror) {
        painter.drawImage(target, image);
        return;
    }
    painter.save();
    painter.translate(2 * box.center().x(), 0);
    painter.scale(-1, 1);
    painter.drawImage(target, image);
    painter.restore();
}
