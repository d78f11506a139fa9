// Linked into the program and the tests of sanitized builds only (VARNO_SANITIZE).
//
// What the media libraries leave behind at exit once Qt Multimedia has listed the cameras, none of
// it Varno's to free: GStreamer's device monitor keeps its providers (PulseAudio among them)
// running for the life of the process, and GLib allocates while the libraries load. Those
// libraries have no frame pointers, so the stacks end inside them and whole libraries are named.
// Likewise Qt's StatusNotifierItem tray keeps some of its D-Bus objects to the end, Qt's Wayland
// plugin some of the Wayland client library's, and Mesa's EGL, which that plugin starts with the
// first window, leaves an allocation of the driver it unloads again (the stack shows it only when
// unwound slowly: see the Wayland end-to-end test).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:libQt6DBus.so\n"
           "leak:libwayland-client.so\n"
           "leak:libEGL_mesa.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libgstvulkan-1.0.so\n"
           "leak:gst_device_provider_get_devices\n"
           "leak:gst_device_provider_start\n"
           "leak:gst_device_monitor_start\n"
           "leak:_dl_init\n"
           "leak:__vasprintf_internal\n";
}
