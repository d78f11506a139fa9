#pragma once

#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

// libmpv, loaded the first time a stream is played rather than when Varno starts: with it come
// FFmpeg's libraries and their codecs, speech synthesis and disc readers, about 30 MB of memory
// that a tray program showing only MJPEG and snapshot cameras would otherwise carry all day.
// Once loaded it stays: FFmpeg's libraries do not unload cleanly.
class MpvLibrary
{
public:
    // The library, loaded on first call from any thread; null when it cannot be loaded, and
    // loadError() says why.
    static const MpvLibrary* get();
    static QString loadError();

    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option) set_option = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback =
        nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
};
