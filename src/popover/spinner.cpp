#include "popover/spinner.h"

#include <QPainter>

namespace {

constexpr int side = 16;
constexpr int steps = 12;
constexpr std::chrono::milliseconds stepTime{80};

} // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(stepTime);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % steps;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return {side, side};
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = 2;
    const QRectF arc = QRectF(rect()).adjusted(pen, pen, -pen, -pen);

    painter.setPen(QPen(QColor(255, 255, 255, 60), pen));
    painter.drawEllipse(arc);
    painter.setPen(QPen(QColor(255, 255, 255, 220), pen, Qt::SolidLine, Qt::RoundCap));
    // Angles in sixteenths of a degree, clockwise being negative.
    const int start = 90 * 16 - step_ * (360 * 16 / steps);
    painter.drawArc(arc, start, -100 * 16);
}
