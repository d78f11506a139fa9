#include "app/fallback_window.h"

#include "popover/popover_view.h"

#include <QCloseEvent>

FallbackWindow::FallbackWindow(PopoverView* content, QWidget* parent)
    //: Title of the window that shows the cameras where the desktop has no tray: the program's
    //: name.
    : ContentWindow(tr("Varno"), Qt::Window, parent), content_(content)
{
    setContent(content_);
    resize(content_->sizeHint());
    centreOnScreen();
    // The grid is wider than the single view: follow the content when the mode changes.
    connect(content_, &PopoverView::preferredSizeChanged, this,
            [this] { resize(content_->sizeHint()); });
}

FallbackWindow::~FallbackWindow() = default;

void FallbackWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
