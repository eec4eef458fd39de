// For tests that run inside a headless desktop session: turning the main loop until something
// holds, and the X display with its round trip.
#pragma once

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib.h>

#include <functional>

namespace tvq::testing {

// Turns the main loop until `done` holds or `bound_ms` has passed; answers `done()`. A condition
// that no event of ours announces (another client's doing) is looked at again every `poll_ms`.
inline bool wait_until(const std::function<bool()>& done, guint bound_ms = 10000,
                       guint poll_ms = 0) {
    bool expired = false;
    const guint timer = g_timeout_add(
        bound_ms,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    const guint poll =
        poll_ms == 0
            ? 0
            : g_timeout_add(
                  poll_ms, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && !expired)
        g_main_context_iteration(nullptr, TRUE);
    if (poll != 0)
        g_source_remove(poll);
    if (!expired)
        g_source_remove(timer);
    return done();
}

inline Display* x_display() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// Everything the server has generated so far is queued after a round trip; the loop handles it.
inline void drain() {
    XSync(x_display(), False);
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}

}  // namespace tvq::testing
