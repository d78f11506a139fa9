/*
 * Opens libmpv at run time and fills a table of function pointers from it, once per process. Both
 * public functions go through loaded(), whose first call does the work and whose result, success
 * or failure, is kept; a failed load is not tried again. The table is handed out only when
 * complete.
 */
#include "stream/mpv_library.h"

#include <QLibrary>

namespace {

struct Loaded
{
    MpvLibrary functions;
    bool complete = false;
    QString error;
};

// Function is deduced from the table's member, so the cast takes its type from mpv's headers. The
// compiler cannot check that name belongs to that member.
template <typename Function> bool resolve(QLibrary& library, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

Loaded load()
{
    Loaded loaded;
    // The soname the headers were built for: another major version has another ABI.
    QLibrary library(QStringLiteral("mpv"), MPV_CLIENT_API_VERSION >> 16);
    if (!library.load()) {
        loaded.error = library.errorString();
        return loaded;
    }
    MpvLibrary& f = loaded.functions;
    // The chain stops at the first missing symbol: later pointers stay null, and the error text
    // read below concerns that symbol.
    loaded.complete = resolve(library, f.create, "mpv_create") &&
                      resolve(library, f.initialize, "mpv_initialize") &&
                      resolve(library, f.terminate_destroy, "mpv_terminate_destroy") &&
                      resolve(library, f.set_option, "mpv_set_option") &&
                      resolve(library, f.set_option_string, "mpv_set_option_string") &&
                      resolve(library, f.set_property_async, "mpv_set_property_async") &&
                      resolve(library, f.observe_property, "mpv_observe_property") &&
                      resolve(library, f.command, "mpv_command") &&
                      resolve(library, f.wait_event, "mpv_wait_event") &&
                      resolve(library, f.set_wakeup_callback, "mpv_set_wakeup_callback") &&
                      resolve(library, f.error_string, "mpv_error_string") &&
                      resolve(library, f.render_context_create, "mpv_render_context_create") &&
                      resolve(library, f.render_context_set_update_callback,
                              "mpv_render_context_set_update_callback") &&
                      resolve(library, f.render_context_update, "mpv_render_context_update") &&
                      resolve(library, f.render_context_render, "mpv_render_context_render") &&
                      resolve(library, f.render_context_free, "mpv_render_context_free");
    if (!loaded.complete)
        loaded.error = library.errorString();
    // QLibrary's destructor leaves the library loaded; nothing ever unloads it.
    return loaded;
}

const Loaded& loaded()
{
    // Initialisation of a local static runs once; threads arriving meanwhile wait for it.
    static const Loaded instance = load();
    return instance;
}

} // namespace

const MpvLibrary* MpvLibrary::get()
{
    return loaded().complete ? &loaded().functions : nullptr;
}

QString MpvLibrary::loadError()
{
    // Empty after a complete load; called before get(), this triggers the load itself.
    return loaded().error;
}
