#include "app/fallback_window.h"

#include "popover/popover_view.h"

#include <QCloseEvent>
#include <QVBoxLayout>

FallbackWindow::FallbackWindow(PopoverView* content, QWidget* parent)
    : QWidget(parent, Qt::Window), content_(content)
{
    setWindowTitle(QStringLiteral("Varno"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content_);
    resize(content_->sizeHint());
    // The grid is wider than the single view: follow the content when the mode changes.
    connect(content_, &PopoverView::preferredSizeChanged, this,
            [this] { resize(content_->sizeHint()); });
}

FallbackWindow::~FallbackWindow() = default;

void FallbackWindow::present()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void FallbackWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
