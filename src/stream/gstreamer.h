#pragma once

// GStreamer, started once for the program; Qt Multimedia may have started it already, which is
// fine: a second start does nothing.
namespace Gstreamer {

// Whether GStreamer runs. Any thread.
bool initialise();

} // namespace Gstreamer
