#include "stream/delay.h"

#include <QTimer>

namespace {

class TimerDelay final : public PendingDelay
{
public:
    TimerDelay(std::chrono::milliseconds duration, std::function<void()> done)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(done));
        timer_.start(duration);
    }

private:
    QTimer timer_;
};

} // namespace

DelayFactory realDelays()
{
    return [](std::chrono::milliseconds duration, std::function<void()> done) {
        return std::make_unique<TimerDelay>(duration, std::move(done));
    };
}
