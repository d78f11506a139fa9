#include "app/popup_window.h"

#include "app/popup_placement.h"
#include "popover/popover_view.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace {

constexpr qint64 activationAfterCloseMs = 300;

QScreen* screenOf(QPoint point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

PopupWindow::PopupWindow(PopoverView* content, QWidget* parent)
    // The title is unseen in a popup, but it names the window for the desktop's tools.
    : ContentWindow(tr("Varno"), Qt::Popup | Qt::FramelessWindowHint, parent), content_(content)
{
    setContent(content_);
    connect(content_, &PopoverView::preferredSizeChanged, this, &PopupWindow::fitContent);
}

PopupWindow::~PopupWindow() = default;

void PopupWindow::popup(std::optional<QRect> iconGeometry)
{
    icon_ = iconGeometry;
    pointer_ = QCursor::pos();
    fitContent();
    present();
}

bool PopupWindow::justClosedByClickOutside() const
{
    return closedByClickOutside_.isValid() &&
           closedByClickOutside_.elapsed() < activationAfterCloseMs;
}

void PopupWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopupWindow::mousePressEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint()))
        closedByClickOutside_.start();
    QWidget::mousePressEvent(event); // closes a popup on a press outside it
}

void PopupWindow::fitContent()
{
    const QSize size = content_->sizeHint();
    resize(size);
    const QPoint anchor = icon_ && icon_->isValid() ? icon_->center() : pointer_;
    const QRect available = screenOf(anchor)->availableGeometry();
    move(popupPosition(size, icon_, pointer_, available));
}
