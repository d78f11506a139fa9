#include "settings/video_inputs.h"

#include <QCameraDevice>
#include <QMediaDevices>

QList<VideoInput> systemVideoInputs()
{
    QList<VideoInput> inputs;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        inputs.append({QString::fromUtf8(device.id()), device.description()});
    return inputs;
}

#if defined(__SANITIZE_ADDRESS__)
// Qt Multimedia's GStreamer back end starts device providers (PulseAudio, Vulkan) that keep their
// allocations to the end of the process, and loading GStreamer leaves glib's start-up buffers
// unreferenced; none of it is ours, and LeakSanitizer would fail every sanitized run that listed
// the devices.
extern "C" const char* __lsan_default_suppressions()
{
    // Function names need full stacks; the library names also match the short stacks of the
    // default fast unwinder.
    return "leak:libpulse.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libgstvulkan-1.0.so\n"
           "leak:gst_device_provider_get_devices\n"
           "leak:gst_device_provider_start\n"
           "leak:gst_device_monitor_start\n"
           "leak:_dl_init\n";
}
#endif
