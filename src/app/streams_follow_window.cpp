#include "app/streams_follow_window.h"

#include "platform/memory_tuning.h"
#include "viewer/viewer.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

StreamsFollowWindow::StreamsFollowWindow(Viewer& viewer, QWidget& window)
    : QObject(&window), viewer_(viewer), window_(window)
{
    window.installEventFilter(this);
}

bool StreamsFollowWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Spontaneous events count too: a minimised window shows nothing, so it streams nothing.
    if (watched != &window_)
        return false;
    if (event->type() == QEvent::Show) {
        const QScreen* screen = window_.screen();
        viewer_.setPixelRatio(screen ? int(std::ceil(screen->devicePixelRatio())) : 1);
        viewer_.setWindowShowing(&window_, true);
        viewer_.sync();
    } else if (event->type() == QEvent::Hide) {
        viewer_.setWindowShowing(&window_, false);
        viewer_.sync();
        // The streams' threads finish their teardown on their own; what they free is handed back
        // once they are done, unless the cameras are on show again by then.
        QTimer::singleShot(releaseDelay, this, [this] {
            if (!viewer_.visible())
                releaseFreeMemory();
        });
    }
    return false;
}
