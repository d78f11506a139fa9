#include "homeassistant/playlist_wait.h"

#include "homeassistant/session.h"
#include "net/camera_policy.h"
#include "net/camera_request.h"

#include <cmath>
#include <limits>

namespace HomeAssistant::detail {

namespace {
QDeadlineTimer deadlineAfter(std::chrono::duration<double> timeout)
{
    // Not a number, or below zero, gives a limit that has already passed.
    if (!(timeout.count() > 0))
        return QDeadlineTimer(0);
    const auto limit = std::chrono::duration<double, std::milli>(timeout).count();
    if (limit >= double(std::numeric_limits<qint64>::max() / 2))
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(qint64(std::ceil(limit)), Qt::PreciseTimer);
}
} // namespace

PlaylistWait::PlaylistWait(QUrl playlist, std::chrono::duration<double> timeout,
                           std::chrono::milliseconds interval, std::function<void(bool)> done,
                           std::shared_ptr<CertificateTrust> trust)
    : playlist_(std::move(playlist)), deadline_(deadlineAfter(timeout)), interval_(interval),
      done_(std::move(done)), trust_(std::move(trust))
{
    pause_.setSingleShot(true);
    pause_.setTimerType(Qt::PreciseTimer);
    connect(&pause_, &QTimer::timeout, this, &PlaylistWait::tryOnce);
    // The first try waits for the event loop, so the caller holds the handle before any report.
    pause_.start(0);
}

PlaylistWait::~PlaylistWait()
{
    pause_.stop();
}

void PlaylistWait::tryOnce()
{
    if (deadline_.hasExpired()) {
        finish(false);
        return;
    }
    fetch_ = std::make_unique<HttpFetch>(serverRequest(playlist_, trust_), answerCeiling,
                                         [this](HttpOutcome outcome) { tried(outcome); });
}

void PlaylistWait::tried(const HttpOutcome& outcome)
{
    if (!outcome.transportError && outcome.status == 200) {
        finish(true);
        return;
    }
    pause_.start(interval_);
}

void PlaylistWait::finish(bool ready)
{
    // Reported from a call of its own, so the caller may drop the handle in the callback.
    QMetaObject::invokeMethod(
        this,
        [this, ready] {
            auto done = std::move(done_);
            done(ready);
        },
        Qt::QueuedConnection);
}

} // namespace HomeAssistant::detail
