#include "app/popup_window.h"

#include "app/popup_placement.h"
#include "popover/popover_view.h"

#include <QApplication>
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

PopupWindow::Placement PopupWindow::platformPlacement()
{
    return compositorPlacesWindows() ? Placement::byCompositor : Placement::byItself;
}

PopupWindow::PopupWindow(PopoverView* content, Placement placement, QWidget* parent)
    // The title is unseen in a popup, but it names the window for the desktop's tools. Qt makes a
    // Wayland popup without a parent window an ordinary window anyway, one that tiles.
    //: Title of the popup under the tray icon (seen only in the desktop's tools): the program's
    //: name.
    : ContentWindow(tr("Varno"),
                    (placement == Placement::byItself ? Qt::Popup : Qt::Window) |
                        Qt::FramelessWindowHint,
                    parent),
      content_(content), placement_(placement)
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
    opened_.start();
}

bool PopupWindow::justClosedFromOutside() const
{
    return closedFromOutside_.isValid() && closedFromOutside_.elapsed() < activationAfterCloseMs;
}

void PopupWindow::changeEvent(QEvent* event)
{
    ContentWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && placement_ == Placement::byCompositor &&
        isVisible() && !isActiveWindow()) {
        closedFromOutside_.start();
        close();
    }
}

void PopupWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    ContentWindow::keyPressEvent(event);
}

void PopupWindow::mousePressEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint())) {
        if (isSecondClickOnIcon(event->globalPosition().toPoint())) {
            event->accept();
            return;
        }
        closedFromOutside_.start();
    }
    QWidget::mousePressEvent(event); // closes a popup on a press outside it
}

bool PopupWindow::justOpened() const
{
    return isVisible() && opened_.isValid() &&
           opened_.elapsed() < QApplication::doubleClickInterval();
}

bool PopupWindow::isSecondClickOnIcon(QPoint globalPosition) const
{
    if (!justOpened())
        return false;
    // Trays that do not tell the icon's place: where the pointer was when the popup opened.
    const QRect icon =
        icon_ && icon_->isValid() ? *icon_ : QRect(pointer_ - QPoint(4, 4), QSize(9, 9));
    return icon.contains(globalPosition);
}

void PopupWindow::fitContent()
{
    if (placement_ == Placement::byCompositor) {
        // The screen the compositor will pick is unknown; the pointer's, as far as Qt knows it,
        // stands in.
        content_->setAvailableSize(screenOf(QCursor::pos())->availableGeometry().size());
        const QSize size = content_->sizeHint();
        if (size == minimumSize() && size == maximumSize())
            return;
        setFixedSize(size);
        if (isVisible())
            repaint();
        return;
    }
    const QPoint anchor = icon_ && icon_->isValid() ? icon_->center() : pointer_;
    const QRect available = screenOf(anchor)->availableGeometry();
    content_->setAvailableSize(available.size());
    const QSize size = content_->sizeHint();
    const QRect placed(popupPosition(size, icon_, pointer_, available), size);
    if (placed == geometry())
        return;
    setGeometry(placed);
    // Painted at once in the new size: otherwise the window shows a moment of the old content's
    // corner (the grid's, when it turns into the smaller single view) until the next paint.
    if (isVisible())
        repaint();
}
