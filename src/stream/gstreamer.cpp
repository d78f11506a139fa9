#include "stream/gstreamer.h"

#include <gst/gst.h>

namespace Gstreamer {

bool initialise()
{
    static const bool running = [] {
        GError* error = nullptr;
        const bool started = gst_init_check(nullptr, nullptr, &error);
        g_clear_error(&error);
        return started;
    }();
    return running;
}

} // namespace Gstreamer
