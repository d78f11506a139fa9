#include "stream/frame_slot.h"

bool FrameSlot::put(QImage image, int64_t gen)
{
    Entry entry{std::move(image), gen};
    std::optional<Entry> released; // a replaced picture is freed after the lock is let go
    std::lock_guard guard(lock_);
    const bool wasEmpty = !waiting_.has_value();
    released = std::exchange(waiting_, std::move(entry));
    return wasEmpty;
}

std::optional<FrameSlot::Entry> FrameSlot::take()
{
    std::lock_guard guard(lock_);
    return std::exchange(waiting_, std::nullopt);
}
