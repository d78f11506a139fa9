#include "app/camera_window.h"

#include "app/popup_placement.h"
#include "popover/picture_fit.h"
#include "popover/single_view.h"
#include "popover/status_dot.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int cornerMargin = 16;
constexpr int dotInset = 8;

double aspectOf(const StreamController* stream)
{
    const double aspect = stream ? stream->aspect() : StreamController::defaultAspect;
    return std::isfinite(aspect) && aspect > 0.05 ? aspect : StreamController::defaultAspect;
}

} // namespace

CameraWindow::Kind CameraWindow::platformKind()
{
    return compositorPlacesWindows() ? Kind::plain : Kind::onTop;
}

CameraWindow::CameraWindow(StreamController* stream, const PictureMemory* memory, Kind kind,
                           QWidget* parent)
    : QWidget(parent, kind == Kind::onTop
                          ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          : Qt::Window),
      stream_(stream), kind_(kind), view_(new SingleView(stream, this)),
      dot_(new StatusDot(stream, this)), closeButton_(new QToolButton(this)),
      //: Context menu of a camera's own window (kept on top of other windows): closes that window.
      menu_(new QMenu(this)), closeAction_(menu_->addAction(tr("Close"))),
      //: Context menu of a camera's own window: shows the camera in the tray's popup instead.
      popupAction_(menu_->addAction(tr("Show in Popup"))),
      //: Context menu of a camera's own window.
      fullScreenAction_(menu_->addAction(tr("Full Screen")))
{
    const QString name = stream && stream->source() ? stream->source()->name : QString();
    if (name.isEmpty())
        //: Title of a camera's own window whose camera has no name: the program's name.
        setWindowTitle(tr("Varno"));
    else
        //: Title of a camera's own window. %1: the camera's name.
        setWindowTitle(tr("%1 — Varno").arg(name));
    //: What a screen reader calls a camera's own window, which stays above other windows. %1: the
    //: camera's name.
    setAccessibleName(tr("%1, kept on top").arg(name));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(minimumWidth / 2, minimumWidth / 2);
    view_->setPictureMemory(memory);
    view_->installEventFilter(this);
    view_->setMouseTracking(true);

    closeButton_->setText(QStringLiteral("×"));
    //: Tool tip of the × button in the corner of a camera's own window.
    closeButton_->setToolTip(tr("Close"));
    //: What a screen reader calls the × button in the corner of a camera's own window.
    closeButton_->setAccessibleName(tr("Close"));
    closeButton_->setAutoRaise(true);
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; background: rgba(0, 0, 0, 150); border: none;"
        " border-radius: 10px; font-size: 15px; min-width: 20px; max-width: 20px;"
        " min-height: 20px; max-height: 20px; padding: 0; }"
        "QToolButton:hover { background: rgba(0, 0, 0, 210); }"));
    closeButton_->hide();
    connect(closeButton_, &QToolButton::clicked, this, &QWidget::close);

    closeAction_->setShortcut(QKeySequence(Qt::Key_Escape));
    popupAction_->setShortcut(QKeySequence(Qt::Key_Return));
    fullScreenAction_->setShortcut(QKeySequence(Qt::Key_F11));
    // The window handles the keys itself; the menu shows them.
    for (QAction* action : menu_->actions())
        action->setShortcutContext(Qt::WidgetShortcut);
    connect(closeAction_, &QAction::triggered, this, &QWidget::close);
    connect(popupAction_, &QAction::triggered, this, &CameraWindow::showInPopupRequested);
    connect(fullScreenAction_, &QAction::triggered, this, &CameraWindow::fullScreenRequested);

    if (stream)
        connect(stream, &StreamController::aspectChanged, this, &CameraWindow::followAspect);
    resize(sizeFor(initialWidth));
}

CameraWindow::~CameraWindow() = default;

QSize CameraWindow::sizeFor(int width) const
{
    return {width, std::max(1, int(std::lround(width / aspectOf(stream_))))};
}

QRect CameraWindow::initialGeometry(QRect available) const
{
    const QSize size = sizeFor(initialWidth);
    return {available.right() + 1 - cornerMargin - size.width(),
            available.bottom() + 1 - cornerMargin - size.height(), size.width(), size.height()};
}

void CameraWindow::followAspect()
{
    // The window stays exactly the picture: the height follows, the width and the corner stay.
    if (kind_ != Kind::onTop || dragFrom_)
        return;
    const QSize size = sizeFor(width());
    if (size == this->size())
        return;
    QRect next(pos(), size);
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        if (next.bottom() > available.bottom())
            next.moveBottom(available.bottom());
        if (next.top() < available.top())
            next.moveTop(available.top());
    }
    setGeometry(next);
}

void CameraWindow::placeChildren()
{
    view_->setGeometry(rect());
    view_->setViewWidth(PictureFit::singleViewWidth(size(), aspectOf(stream_)));
    dot_->move(dotInset, dotInset);
    dot_->raise();
    closeButton_->adjustSize();
    closeButton_->move(width() - closeButton_->width() - 6, 6);
    closeButton_->raise();
}

void CameraWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
    if (isVisible())
        Q_EMIT placeChanged();
}

void CameraWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        Q_EMIT placeChanged();
}

void CameraWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && !std::exchange(closedOnce_, true))
        Q_EMIT closed();
}

void CameraWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_F11:
        Q_EMIT fullScreenRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT showInPopupRequested();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CameraWindow::contextMenuEvent(QContextMenuEvent* event)
{
    menu_->popup(event->globalPos());
    event->accept();
}

void CameraWindow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    closeButton_->show();
}

void CameraWindow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    closeButton_->hide();
}

Qt::Edges CameraWindow::edgesAt(QPoint point) const
{
    Qt::Edges edges;
    if (point.x() < edge)
        edges |= Qt::LeftEdge;
    if (point.x() >= width() - edge)
        edges |= Qt::RightEdge;
    if (point.y() < edge)
        edges |= Qt::TopEdge;
    if (point.y() >= height() - edge)
        edges |= Qt::BottomEdge;
    return edges;
}

QRect CameraWindow::resized(QPoint globalNow) const
{
    const QPoint delta = globalNow - *dragFrom_;
    const double aspect = aspectOf(stream_);
    const bool horizontal = dragEdges_ & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = dragEdges_ & (Qt::TopEdge | Qt::BottomEdge);
    double fromWidth = dragStart_.width();
    if (dragEdges_ & Qt::RightEdge)
        fromWidth += delta.x();
    if (dragEdges_ & Qt::LeftEdge)
        fromWidth -= delta.x();
    double fromHeight = dragStart_.height();
    if (dragEdges_ & Qt::BottomEdge)
        fromHeight += delta.y();
    if (dragEdges_ & Qt::TopEdge)
        fromHeight -= delta.y();
    // A corner follows whichever side moved further; the other side follows the aspect.
    double width = fromWidth;
    if (vertical && (!horizontal || fromHeight * aspect > fromWidth))
        width = fromHeight * aspect;
    const QSize size = sizeFor(std::max(minimumWidth, int(std::lround(width))));
    QRect next(dragStart_.topLeft(), size);
    if (dragEdges_ & Qt::LeftEdge)
        next.moveRight(dragStart_.right());
    if (dragEdges_ & Qt::TopEdge)
        next.moveBottom(dragStart_.bottom());
    return next;
}

bool CameraWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_ || kind_ != Kind::onTop)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const Qt::Edges edges = edgesAt(view_->mapTo(this, mouse->position().toPoint()));
        // A zoomed picture pans under a drag inside it; its borders still resize.
        if (!edges && view_->zoom() > 1.0)
            break;
        dragFrom_ = mouse->globalPosition().toPoint();
        dragStart_ = geometry();
        dragEdges_ = edges;
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!dragFrom_) {
            const Qt::Edges edges = edgesAt(view_->mapTo(this, mouse->position().toPoint()));
            if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) ||
                (edges & Qt::RightEdge && edges & Qt::BottomEdge))
                setCursor(Qt::SizeFDiagCursor);
            else if ((edges & Qt::RightEdge && edges & Qt::TopEdge) ||
                     (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
                setCursor(Qt::SizeBDiagCursor);
            else if (edges & (Qt::LeftEdge | Qt::RightEdge))
                setCursor(Qt::SizeHorCursor);
            else if (edges)
                setCursor(Qt::SizeVerCursor);
            else
                unsetCursor();
            break;
        }
        const QPoint now = mouse->globalPosition().toPoint();
        if (dragEdges_)
            setGeometry(resized(now));
        else
            move(dragStart_.topLeft() + now - *dragFrom_);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!dragFrom_ || mouse->button() != Qt::LeftButton)
            break;
        dragFrom_.reset();
        Q_EMIT placeChanged();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
