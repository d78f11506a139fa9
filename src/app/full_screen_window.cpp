#include "app/full_screen_window.h"

#include "popover/bottom_bar.h"
#include "popover/full_screen_view.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

FullScreenWindow::FullScreenWindow(FullScreenView* content, QScreen* screen, QWidget* parent)
    //: Title of the full-screen window (seen in the desktop's window list): the program's name.
    : ContentWindow(tr("Varno"), Qt::Window | Qt::FramelessWindowHint, parent), content_(content),
      screen_(screen)
{
    setContent(content_);
    //: What a screen reader calls the full-screen window.
    setAccessibleName(tr("Varno, full screen"));
    connect(content_->bottomBar(), &BottomBar::fullScreenPicked, this, &QWidget::close);
    // Every move of the pointer passes the window's own QWindow, over whichever child it is.
    create();
    windowHandle()->installEventFilter(this);
    if (screen_) {
        windowHandle()->setScreen(screen_);
        setGeometry(screen_->geometry());
    }
}

FullScreenWindow::~FullScreenWindow() = default;

void FullScreenWindow::presentFullScreen()
{
    showFullScreen();
    raise();
    activateWindow();
}

bool FullScreenWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::MouseMove) {
        content_->pointerMoved();
    }
    return ContentWindow::eventFilter(watched, event);
}

void FullScreenWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F11:
        close();
        return;
    case Qt::Key_C:
        if (event->modifiers() == Qt::NoModifier) {
            content_->toggleCycling();
            return;
        }
        break;
    default:
        break;
    }
    ContentWindow::keyPressEvent(event);
}

void FullScreenWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}
