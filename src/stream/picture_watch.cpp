/*
 * Two single-shot timers run side by side from the latest picture, and picture() restarts both, so
 * they fire only when pictures stay away. With the default timings, silence makes the stream stale
 * after 5 seconds and emits stalled() once after 20.
 */
#include "stream/picture_watch.h"

PictureWatch::PictureWatch(QObject* parent) : QObject(parent)
{
    for (QTimer* timer : {&staleTimer_, &stallTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::CoarseTimer);
    }
    setTimings({});
    connect(&staleTimer_, &QTimer::timeout, this, [this] { setStale(true); });
    connect(&stallTimer_, &QTimer::timeout, this, &PictureWatch::stalled);
}

void PictureWatch::setTimings(Timings timings)
{
    staleTimer_.setInterval(timings.stale);
    stallTimer_.setInterval(timings.stalled);
}

void PictureWatch::picture()
{
    setStale(false);
    staleTimer_.start();
    stallTimer_.start();
}

void PictureWatch::stop()
{
    staleTimer_.stop();
    stallTimer_.stop();
    setStale(false);
}

void PictureWatch::setStale(bool stale)
{
    // Only a change is signalled, so picture() can call this for every frame without waking the
    // listeners.
    if (stale == stale_)
        return;
    stale_ = stale;
    Q_EMIT staleChanged();
}
