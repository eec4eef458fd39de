// The screenshot through GDK: the root window's pixels within the primary monitor's geometry,
// saved as PNG by gdk-pixbuf and encoded by GLib.

#include "screenshot.hpp"

#include <gdk/gdk.h>

#include <memory>
#include <string_view>

#include "tvq/gobject.hpp"

namespace tvq::host {

namespace {

Unexpected failed(std::string_view reason) {
    return tvq::unexpected("Screenshot failed: " + std::string(reason), Errc::io);
}

}  // namespace

Result<std::string> capture_primary_monitor_png_base64() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return failed("no display is open");
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr)
        return failed("the display has no monitor");
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    if (root == nullptr || area.width <= 0 || area.height <= 0) {
        return failed("the monitor has no area to capture");
    }

    // Logical coordinates in; the pixbuf comes back at the monitor's scale in device pixels.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_get_from_window(root, area.x, area.y, area.width, area.height));
    if (!pixbuf)
        return failed("the screen's pixels cannot be read");

    gchar* png = nullptr;
    gsize png_size = 0;
    GError* raw = nullptr;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &png_size, "png", &raw, nullptr)) {
        const GErrorPtr error(raw);
        return failed(error ? error->message : "the picture cannot be encoded as PNG");
    }
    const GCharPtr png_owner(png);
    const GCharPtr text(
        g_base64_encode(reinterpret_cast<const guchar*>(png), png_size));
    return std::string(text.get());
}

}  // namespace tvq::host
