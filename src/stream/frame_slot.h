#pragma once

#include <QImage>

#include <cstdint>
#include <mutex>
#include <optional>

// One-picture mailbox between a pipeline's background thread and the GUI thread: a newer picture
// replaces a waiting one, so a GUI thread that falls behind drops pictures instead of queueing them.
// Any thread. The lock is held only to swap the picture in or out.
class FrameSlot
{
public:
    struct Entry
    {
        QImage image;
        int64_t gen = 0;
    };

    // Stores the picture; true when the slot was empty before (the caller then schedules a take).
    bool put(QImage image, int64_t gen);
    // Empties the slot; none when nothing was waiting.
    std::optional<Entry> take();

private:
    std::mutex lock_;
    std::optional<Entry> waiting_;
};
