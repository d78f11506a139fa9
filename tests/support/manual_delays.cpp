/*
 * Replaces timed waits with entries that a test fires by hand, with no real time passing. The
 * factory records an entry for each wait and hands back a handle; destroying the handle or firing
 * the entry marks it dead. Entries stay in the list afterwards, which keeps requested() complete.
 */
#include "support/manual_delays.h"

#include <algorithm>

namespace {

class ManualDelay final : public PendingDelay
{
public:
    explicit ManualDelay(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
    ~ManualDelay() override { onCancel_(); }

private:
    std::function<void()> onCancel_;
};

} // namespace

ManualDelays::ManualDelays() : state_(std::make_shared<State>()) {}

DelayFactory ManualDelays::factory() const
{
    // The factory may outlive this object: it holds the state weakly, and a wait asked for later
    // is not recorded and so never fires.
    const std::weak_ptr<State> weakState = state_;
    return [weakState](std::chrono::milliseconds duration, std::function<void()> done) {
        auto entry = std::make_shared<Entry>(Entry{duration, std::move(done)});
        if (const auto state = weakState.lock())
            state->entries.push_back(entry);
        const std::weak_ptr<Entry> weakEntry = entry;
        return std::make_unique<ManualDelay>([weakEntry] {
            if (const auto e = weakEntry.lock())
                e->alive = false;
        });
    };
}

QList<std::chrono::milliseconds> ManualDelays::requested() const
{
    QList<std::chrono::milliseconds> durations;
    for (const auto& entry : state_->entries)
        durations.append(entry->duration);
    return durations;
}

int ManualDelays::pending() const
{
    return int(std::count_if(state_->entries.begin(), state_->entries.end(),
                             [](const auto& entry) { return entry->alive; }));
}

bool ManualDelays::fireNext()
{
    return fireNext(std::nullopt);
}

bool ManualDelays::fireNext(std::optional<std::chrono::milliseconds> duration)
{
    for (const auto& entry : state_->entries) {
        if (!entry->alive || (duration && entry->duration != *duration))
            continue;
        // Marked dead before the callback, so a nested fireNext() moves on to another entry.
        entry->alive = false;
        // Keep the callback alive while it runs: it may cancel (destroy) its own handle.
        const std::function<void()> done = entry->done;
        // The callback may ask for a new wait and so reallocate the list; the loop must return
        // without touching entry again.
        done();
        return true;
    }
    return false;
}
