#include "popover/single_view.h"

#include "popover/ptz_pad.h"
#include "popover/status_overlay.h"
#include "popover/video_content.h"
#include "stream/stream_controller.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Halves away from zero.
int rounded(double value)
{
    return int(std::lround(value));
}

} // namespace

SingleView::SingleView(StreamController* stream, QWidget* parent)
    : PreferredSizeWidget(parent), stream_(stream), video_(new VideoContent(stream, this)),
      overlay_(new StatusOverlay(stream, false, this)), refusal_(new QLabel(this)),
      zoomLabel_(new QLabel(this))
{
    //: Shown briefly over a movable camera's picture when the camera refuses a pan, tilt or zoom.
    refusal_->setText(tr("The camera refused to move."));
    refusal_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 150); border-radius: 6px;"
                       " padding: 3px 8px; }"));
    refusal_->adjustSize();
    refusal_->hide();
    zoomLabel_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 150); border-radius: 5px;"
                       " padding: 2px 6px; }"));
    zoomLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    zoomLabel_->hide();
    // The zoom keys need the focus, cameras that cannot move included.
    setFocusPolicy(Qt::StrongFocus);
    //: What a screen reader calls the large camera picture in the popup.
    setAccessibleName(tr("Camera picture"));
    //: Screen reader's description of the large camera picture. %1: the zoom, e.g. 2×.
    setAccessibleDescription(tr("Zoom %1").arg(PictureZoom::label(zoom_.zoom())));
    // Qt 6.4 hands a wheel turn to the widget under the pointer alone, the overlay that covers the
    // picture, and not on to its parent as it does a pinch.
    overlay_->installEventFilter(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    video_->setFill(false);
    if (stream) {
        connect(stream, &StreamController::aspectChanged, this, &SingleView::refreshSize);
        connect(stream, &StreamController::sourceChanged, this, &SingleView::refreshMirror);
        connect(stream, &StreamController::sourceChanged, this, &SingleView::refreshPtz);
        connect(stream, &StreamController::sourceChanged, this, &SingleView::followCamera);
        // The camera's own size may be known only from its first picture on: it caps the bound.
        connect(stream, &StreamController::frameChanged, this, [this] {
            if (zoom_.zoomed())
                refreshZoomedPixelSize();
        });
        connect(stream, &StreamController::statusChanged, this, [this] {
            // A stream that stops takes any move with it.
            const Status::Kind kind = stream_->status().kind;
            if (ptz_ && (kind == Status::Kind::idle || kind == Status::Kind::failed))
                ptz_->stop();
        });
    }
    refreshMirror();
    followCamera();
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
    zoomLabel_->move(box.left() + 8, box.top() + 8);
    zoomLabel_->raise();
    // The enlarged picture keeps its place in a box of another size; the bound follows the box.
    video_->setZoom(zoom_);
    if (zoom_.zoomed())
        refreshZoomedPixelSize();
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
    placeChildren();
}

void SingleView::dropPtz()
{
    if (ptz_)
        ptz_->shutDown();
    ptz_ = nullptr;
    ptzCamera_.reset();
    delete pad_;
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
    resetZoom();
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

enum class ZoomKey { in, out, reset };

// With Ctrl only: plain + and − belong to a moving camera's own zoom.
std::optional<ZoomKey> zoomKeyOf(const QKeyEvent& event)
{
    if (!(event.modifiers() & Qt::ControlModifier))
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return ZoomKey::in;
    case Qt::Key_Minus:
        return ZoomKey::out;
    case Qt::Key_0:
        return ZoomKey::reset;
    default:
        break;
    }
    if (event.text() == u"−")
        return ZoomKey::out;
    return std::nullopt;
}

} // namespace

bool SingleView::handleZoomKey(const QKeyEvent& event)
{
    const std::optional<ZoomKey> key = zoomKeyOf(event);
    if (!key)
        return false;
    if (event.type() != QEvent::KeyPress)
        return true;
    switch (*key) {
    case ZoomKey::in:
        setZoom(zoom() * PictureZoom::wheelStep);
        break;
    case ZoomKey::out:
        setZoom(zoom() / PictureZoom::wheelStep);
        break;
    case ZoomKey::reset:
        resetZoom();
        break;
    }
    return true;
}

void SingleView::keyPressEvent(QKeyEvent* event)
{
    if (handleZoomKey(*event)) {
        event->accept();
        return;
    }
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
    if (handleZoomKey(*event)) {
        event->accept();
        return;
    }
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

void SingleView::followCamera()
{
    const std::optional<CameraSource> camera = stream_ ? stream_->source() : std::nullopt;
    // A retry stops the stream for a moment: only another camera counts.
    if (!camera || camera->id == zoomedCamera_)
        return;
    zoomedCamera_ = camera->id;
    resetZoom();
}

QRectF SingleView::zoomArea() const
{
    return zoom_.area(QSizeF(pictureRect().size()));
}

void SingleView::setZoom(double zoom)
{
    const QRect box = pictureRect();
    zoomAt(zoom, QRectF(box).center());
}

void SingleView::zoomAt(double zoom, QPointF point)
{
    const QRect box = pictureRect();
    const double before = zoom_.zoom();
    zoom_.zoomAt(zoom, point - QPointF(box.topLeft()), QSizeF(box.size()));
    zoomMoved(before);
}

void SingleView::resetZoom()
{
    const double before = zoom_.zoom();
    zoom_.reset();
    dragFrom_.reset();
    zoomMoved(before);
}

void SingleView::zoomMoved(double before)
{
    video_->setZoom(zoom_);
    const bool zoomed = zoom_.zoomed();
    const QString label = PictureZoom::label(zoom_.zoom());
    zoomLabel_->setText(label);
    zoomLabel_->adjustSize();
    zoomLabel_->setVisible(zoomed);
    if (!zoomed)
        unsetCursor();
    else
        setCursor(dragFrom_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    if (zoom_.zoom() == before)
        return;
    refreshZoomedPixelSize();
    //: Screen reader's description of the large camera picture. %1: the zoom, e.g. 2×.
    setAccessibleDescription(tr("Zoom %1").arg(label));
    Q_EMIT zoomChanged(zoom_.zoom());
}

void SingleView::refreshZoomedPixelSize()
{
    if (!stream_)
        return;
    if (!zoom_.zoomed()) {
        stream_->setZoomedPixelSize(std::nullopt);
        return;
    }
    // The enlarged box in device pixels, but never more than the camera itself sends.
    const QRect box = pictureRect();
    const double longer = std::max(box.width(), box.height()) * devicePixelRatioF();
    int wanted = int(std::ceil(longer * zoom_.zoom() - 1e-6));
    const QSize own = stream_->ownSize();
    if (!own.isEmpty())
        wanted = std::min(wanted, std::max(own.width(), own.height()));
    stream_->setZoomedPixelSize(wanted);
}

bool SingleView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The value is the change of scale since the gesture's last event.
            zoomAt(zoom() * (1.0 + gesture->value()), gesture->position());
            event->accept();
            return true;
        }
    }
    return PreferredSizeWidget::event(event);
}

bool SingleView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == overlay_ && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWheelEvent mapped(overlay_->mapTo(this, wheel->position()), wheel->globalPosition(),
                           wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted());
        wheelEvent(&mapped);
        return mapped.isAccepted();
    }
    return PreferredSizeWidget::eventFilter(watched, event);
}

void SingleView::wheelEvent(QWheelEvent* event)
{
    // Touchpads send fractions of a notch.
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    zoomAt(zoom() * std::pow(PictureZoom::wheelStep, delta / 120.0), event->position());
    event->accept();
}

void SingleView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !zoom_.zoomed()) {
        PreferredSizeWidget::mousePressEvent(event);
        return;
    }
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void SingleView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragFrom_) {
        PreferredSizeWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF at = event->position();
    zoom_.pan(at - *std::exchange(dragFrom_, at), QSizeF(pictureRect().size()));
    zoomMoved(zoom_.zoom());
    event->accept();
}

void SingleView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragFrom_ || event->button() != Qt::LeftButton) {
        PreferredSizeWidget::mouseReleaseEvent(event);
        return;
    }
    dragFrom_.reset();
    zoomMoved(zoom_.zoom());
    event->accept();
}

void SingleView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        PreferredSizeWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (zoom_.zoomed())
        resetZoom();
    else
        zoomAt(PictureZoom::doubleClickZoom, event->position());
    event->accept();
}
