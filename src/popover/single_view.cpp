#include "popover/single_view.h"

#include "popover/status_overlay.h"
#include "popover/video_content.h"
#include "stream/stream_controller.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero.
int rounded(double value)
{
    return int(std::lround(value));
}

} // namespace

SingleView::SingleView(StreamController* stream, QWidget* parent)
    : PreferredSizeWidget(parent), stream_(stream), video_(new VideoContent(stream, this)),
      overlay_(new StatusOverlay(stream, false, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    video_->setFill(false);
    if (stream) {
        connect(stream, &StreamController::aspectChanged, this, &SingleView::refreshSize);
        connect(stream, &StreamController::sourceChanged, this, &SingleView::refreshMirror);
    }
    refreshMirror();
    refreshSize();
}

QSize SingleView::pictureBox(double width, double aspect)
{
    const double m = std::isfinite(aspect) ? std::max(aspect, 0.2) : 0.2;
    const double maxHeight = 1.25 * width;
    const double height = width / m;
    if (height <= maxHeight)
        return {rounded(width), rounded(height)};
    // The widths offered (320, 400, 560, 720) give whole maximum heights; others round.
    return {rounded(m * maxHeight), rounded(maxHeight)};
}

void SingleView::setViewWidth(double width)
{
    if (width == width_)
        return;
    width_ = width;
    refreshSize();
}

void SingleView::setFallbackMirror(bool mirror)
{
    fallbackMirror_ = mirror;
    refreshMirror();
}

void SingleView::setPictureMemory(const PictureMemory* memory)
{
    video_->setPictureMemory(memory);
    overlay_->setPictureMemory(memory);
}

void SingleView::refreshMirror()
{
    const bool hasSource = stream_ && stream_->source();
    video_->setMirror(hasSource ? stream_->source()->mirror : fallbackMirror_);
}

QRect SingleView::pictureRect() const
{
    const QSize box = pictureBox(width_, stream_ ? stream_->aspect() : 16.0 / 9.0);
    return QRect(QPoint((width() - box.width()) / 2, (height() - box.height()) / 2), box);
}

QSize SingleView::sizeHint() const
{
    const QSize box = pictureBox(width_, stream_ ? stream_->aspect() : 16.0 / 9.0);
    return {rounded(width_), box.height()};
}

void SingleView::placeChildren()
{
    const QRect box = pictureRect();
    video_->setGeometry(box);
    overlay_->setGeometry(box);
}

void SingleView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}
