#pragma once

#include <functional>

// Whether this user may capture video. The answer comes once, later, on a worker thread: never
// inside the call, never on the caller's thread. Linux has no prompt: access is refused when
// capture device nodes exist but this user can open none of them for reading and writing (the
// usual cause: not in the "video" group), and granted otherwise.
void requestCameraPermission(std::function<void(bool granted)> answer);
