#include "settings/video_inputs.h"

#include <QCameraDevice>
#include <QMediaDevices>

#include <atomic>

namespace {

// Whether this process has loaded the system's media stack; see the leak suppressions below.
std::atomic<bool> mediaStackLoaded{false};

} // namespace

QList<VideoInput> systemVideoInputs()
{
    mediaStackLoaded = true;
    QList<VideoInput> inputs;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        inputs.append({QString::fromUtf8(device.id()), device.description()});
    return inputs;
}

#if defined(__SANITIZE_ADDRESS__)
// Qt Multimedia's GStreamer back end starts device providers (PulseAudio, Vulkan) that keep their
// allocations to the end of the process, and once GStreamer is loaded glib's quark table (made by
// glib's own start-up code) counts as unreferenced. None of it is ours, and LeakSanitizer would
// fail every sanitized run that listed the devices. The default fast unwinder stops at the first
// frame of these libraries, so they are matched by library name (vasprintf: libc's, called by
// GStreamer's Vulkan probe), and only in a process that loaded the media stack: LeakSanitizer
// asks for this text when it checks, at exit.
extern "C" const char* __lsan_default_suppressions()
{
    if (!mediaStackLoaded)
        return "";
    return "leak:libpulse.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libgstvulkan-1.0.so\n"
           "leak:libglib-2.0.so\n"
           "leak:__vasprintf_internal\n";
}
#endif
