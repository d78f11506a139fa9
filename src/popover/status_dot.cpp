#include "popover/status_dot.h"

#include "stream/stream_controller.h"
#include "widgets/status_color.h"

#include <QPainter>

namespace {

constexpr int diameter = 7;

} // namespace

StatusDot::StatusDot(StreamController* stream, QWidget* parent) : QWidget(parent), stream_(stream)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!stream)
        return;
    connect(stream, &StreamController::statusChanged, this, qOverload<>(&QWidget::update));
    connect(stream, &StreamController::staleChanged, this, qOverload<>(&QWidget::update));
}

QSize StatusDot::sizeHint() const
{
    return {diameter, diameter};
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(stream_ ? statusColor(stream_->status(), stream_->stale())
                             : statusColor(Status::idle()));
    painter.drawEllipse(QRectF(rect()));
}
