/*
 * Keeps one frame producer per format, all owned by the pool and timed by its single clock. Asking
 * for a format other than the default also clears out producers without watchers.
 */
#include "channel_pool.h"

#include <cmath>

namespace {
// Enough for a smooth loop without holding hundreds of pictures at high rates.
constexpr int maxAutomaticRing = 120;
} // namespace

ChannelPool::ChannelPool(const FrameFormat& defaultFormat, int ringFrames, QObject* parent)
    : QObject(parent), ringFrames_(ringFrames)
{
    clock_.start();
    default_ = new FrameChannel(defaultFormat, ringFor(defaultFormat), clock_, this);
}

FrameChannel& ChannelPool::channel(const FrameFormat& format)
{
    if (format == default_->format())
        return *default_;
    // The walk goes on after a match so that the clean-up covers the whole list; the match itself
    // stays even when unwatched.
    FrameChannel* found = nullptr;
    for (auto it = others_.begin(); it != others_.end();) {
        if ((*it)->format() == format) {
            found = *it;
            ++it;
        } else if (!(*it)->watched()) {
            (*it)->deleteLater();
            it = others_.erase(it);
        } else {
            ++it;
        }
    }
    if (!found) {
        found = new FrameChannel(format, ringFor(format), clock_, this);
        others_.append(found);
    }
    return *found;
}

int ChannelPool::ringFor(const FrameFormat& format) const
{
    if (ringFrames_ > 0)
        return ringFrames_;
    // 10 fps gives 20 pictures, 100 fps is cut from 200 to 120, and 0.2 fps is raised to 1.
    return std::clamp(int(std::lround(2.0 * format.fps)), 1, maxAutomaticRing);
}
