#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// Notices a live stream whose pictures stopped coming. A picture older than the stale time marks
// the stream stale (the view dims it, so a frozen picture never passes for live); one older than
// the stall time means the stream is stuck although its connection looks alive.
// GUI thread only.
class PictureWatch : public QObject
{
    Q_OBJECT

public:
    struct Timings
    {
        std::chrono::milliseconds stale{5000};
        std::chrono::milliseconds stalled{20000};
    };

    explicit PictureWatch(QObject* parent = nullptr);

    void setTimings(Timings timings);

    // A new picture: fresh again, and the clocks start over.
    void picture();
    // Nothing to watch any more.
    void stop();

    bool stale() const { return stale_; }

Q_SIGNALS:
    void staleChanged();
    void stalled();

private:
    void setStale(bool stale);

    QTimer staleTimer_;
    QTimer stallTimer_;
    bool stale_ = false;
};
