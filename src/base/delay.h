#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A cancellable wait on a monotonic clock. Destroying the handle cancels the wait: the callback
// never runs afterwards.
class PendingDelay
{
public:
    virtual ~PendingDelay() = default;
};

// Starts a wait that calls `done` once on the calling thread's event loop after `duration`.
// The controller takes this as a dependency so tests can run back-off and polling without waiting.
using DelayFactory = std::function<std::unique_ptr<PendingDelay>(std::chrono::milliseconds duration,
                                                                 std::function<void()> done)>;

// How long to wait before trying again after `failures` failures in a row (at least 1): 2, 4, 8
// and 16 seconds, then every 30 seconds. Pure; any thread.
std::chrono::seconds backOffDelay(int failures);

// Waits with a precise single-shot QTimer. GUI thread (or any thread with an event loop).
DelayFactory realDelays();
