#pragma once

#include <QMetaObject>

#include <functional>
#include <mutex>

// Carries calls from other threads to an object on the GUI thread, as queued calls. The object's
// destructor cuts it under the lock, so a call is either queued while the object exists (and
// dropped with the object's pending events if it goes first) or not queued at all. Shared by the
// object and the threads that call it. Any thread.
template <typename Target> class QueuedCalls
{
public:
    explicit QueuedCalls(Target* target) : target_(target) {}

    void post(std::function<void(Target&)> call)
    {
        std::lock_guard guard(lock_);
        if (target_)
            QMetaObject::invokeMethod(
                target_, [target = target_, call = std::move(call)] { call(*target); },
                Qt::QueuedConnection);
    }

    void cut()
    {
        std::lock_guard guard(lock_);
        target_ = nullptr;
    }

private:
    std::mutex lock_;
    Target* target_;
};
