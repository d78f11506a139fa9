#pragma once

#include <functional>

// The one serial queue, "varno.capture", on which capture sessions are started, stopped and
// destroyed. One for the whole process rather than one per controller, which is the only global
// state here and is forced by the devices: a V4L2 camera is busy while it is open, so when a
// controller restarts a camera, or another controller takes it over, the old session must be
// closed before the new one opens, and only a single queue orders the jobs of different
// controllers. Its thread also keeps the media library's objects, which belong to the thread that
// made them, away from the GUI thread: opening a device may block.
//
// Threads: any thread may post; jobs run on the queue's thread, one at a time, in the order they
// were posted, and each job is destroyed there after it ran. The queue starts on first use and
// ends when the application object is destroyed, after the jobs already posted.
namespace CaptureQueue {

void post(std::function<void()> job);

} // namespace CaptureQueue
