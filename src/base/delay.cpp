#include "base/delay.h"

#include <QTimer>

#include <algorithm>

#include <memory>

namespace {

class TimerDelay final : public PendingDelay
{
public:
    TimerDelay(std::chrono::milliseconds duration, std::function<void()> done)
        : timer_(new QTimer), done_(std::move(done))
    {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, [this] { fire(); });
        timer_->start(duration);
    }

    // The callback commonly drops this wait (a retry restarts the stream, which cancels its
    // pending retry), so it may run while the timer is still inside its own timeout signal: the
    // timer is then deleted once that signal has returned.
    ~TimerDelay() override
    {
        timer_->disconnect();
        if (firing_)
            timer_->deleteLater();
        else
            delete timer_;
    }

private:
    void fire()
    {
        const std::weak_ptr<bool> alive = alive_;
        firing_ = true;
        const std::function<void()> done = std::move(done_);
        done(); // may destroy this object
        if (!alive.expired())
            firing_ = false;
    }

    QTimer* timer_;
    std::function<void()> done_;
    bool firing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

DelayFactory realDelays()
{
    return [](std::chrono::milliseconds duration, std::function<void()> done) {
        return std::make_unique<TimerDelay>(duration, std::move(done));
    };
}

std::chrono::seconds backOffDelay(int failures)
{
    return std::chrono::seconds(failures >= 5 ? 30 : 1 << std::max(failures, 1));
}
