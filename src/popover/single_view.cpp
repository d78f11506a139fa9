#include "popover/single_view.h"

#include "popover/ptz_pad.h"
#include "popover/status_overlay.h"
#include "popover/video_content.h"
#include "stream/stream_controller.h"

#include <QKeyEvent>
#include <QLabel>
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
      overlay_(new StatusOverlay(stream, false, this)), refusal_(new QLabel(this))
{
    refusal_->setText(tr("The camera refused to move."));
    refusal_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 150); border-radius: 6px;"
                       " padding: 3px 8px; }"));
    refusal_->adjustSize();
    refusal_->hide();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    video_->setFill(false);
    if (stream) {
        connect(stream, &StreamController::aspectChanged, this, &SingleView::refreshSize);
        connect(stream, &StreamController::sourceChanged, this, &SingleView::refreshMirror);
        connect(stream, &StreamController::sourceChanged, this, &SingleView::refreshPtz);
        connect(stream, &StreamController::statusChanged, this, [this] {
            // A stream that stops takes any move with it.
            const Status::Kind kind = stream_->status().kind;
            if (ptz_ && (kind == Status::Kind::idle || kind == Status::Kind::failed))
                ptz_->stop();
        });
    }
    refreshMirror();
    refreshSize();
}

SingleView::~SingleView()
{
    dropPtz();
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
    if (pad_) {
        pad_->adjustSize();
        pad_->move(box.right() - pad_->width() - 8, box.bottom() - pad_->height() - 8);
        pad_->raise();
    }
    refusal_->move(box.center().x() - refusal_->width() / 2, box.top() + 12);
    refusal_->raise();
}

PtzPad* SingleView::ptzPad() const
{
    return pad_;
}

void SingleView::refreshPtz()
{
    const std::optional<CameraSource> camera = stream_ ? stream_->source() : std::nullopt;
    const OnvifLink* link = camera ? camera->onvifInUse() : nullptr;
    const bool movable = link && link->ptz;
    // Retries start the same camera again: its control, clock and service stay.
    if (movable && ptz_ && ptzCamera_ && ptzCamera_->id == camera->id &&
        ptzCamera_->url == camera->url && ptzCamera_->kind == camera->kind &&
        ptzCamera_->onvif == camera->onvif)
        return;
    dropPtz();
    if (!movable)
        return;
    ptzCamera_ = camera;
    ptz_ = new PtzControl(*camera, ptzDelays_, this);
    connect(ptz_, &PtzControl::refused, this, &SingleView::showRefusal);
    pad_ = new PtzPad(ptz_, this);
    pad_->setVisible(underMouse());
    setFocusPolicy(Qt::StrongFocus);
    placeChildren();
}

void SingleView::dropPtz()
{
    if (ptz_)
        ptz_->shutDown();
    ptz_ = nullptr;
    ptzCamera_.reset();
    delete pad_;
    setFocusPolicy(Qt::NoFocus);
}

void SingleView::showRefusal()
{
    refusal_->show();
    refusal_->raise();
    refusalEnd_ = ptzDelays_(refusalShownFor, [this] {
        refusal_->hide();
        refusalEnd_.reset();
    });
}

void SingleView::enterEvent(QEnterEvent* event)
{
    PreferredSizeWidget::enterEvent(event);
    if (pad_)
        pad_->show();
}

void SingleView::leaveEvent(QEvent* event)
{
    PreferredSizeWidget::leaveEvent(event);
    if (pad_)
        pad_->hide();
}

void SingleView::hideEvent(QHideEvent* event)
{
    PreferredSizeWidget::hideEvent(event);
    if (ptz_)
        ptz_->stop();
}

void SingleView::focusOutEvent(QFocusEvent* event)
{
    PreferredSizeWidget::focusOutEvent(event);
    if (ptz_)
        ptz_->stop();
}

namespace {

std::optional<PtzControl::Direction> directionOf(const QKeyEvent& event)
{
    using Direction = PtzControl::Direction;
    switch (event.key()) {
    case Qt::Key_Left:
        return Direction::panLeft;
    case Qt::Key_Right:
        return Direction::panRight;
    case Qt::Key_Up:
        return Direction::tiltUp;
    case Qt::Key_Down:
        return Direction::tiltDown;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return Direction::zoomIn;
    case Qt::Key_Minus:
        return Direction::zoomOut;
    default:
        break;
    }
    if (event.text() == u"−")
        return Direction::zoomOut;
    return std::nullopt;
}

} // namespace

void SingleView::keyPressEvent(QKeyEvent* event)
{
    const std::optional<PtzControl::Direction> direction = directionOf(*event);
    if (!ptz_ || !direction) {
        PreferredSizeWidget::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat())
        ptz_->press(*direction);
    event->accept();
}

void SingleView::keyReleaseEvent(QKeyEvent* event)
{
    if (!ptz_ || !directionOf(*event)) {
        PreferredSizeWidget::keyReleaseEvent(event);
        return;
    }
    if (!event->isAutoRepeat())
        ptz_->release();
    event->accept();
}

void SingleView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}
