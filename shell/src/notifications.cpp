/*
 * Sends web notifications to the desktop's service and leads its answers back to them by the id it
 * assigned. show connects on first use, builds the Notify arguments and sends them without
 * waiting; the reply reaches on_shown, which files the notification in m_shown under that id. From
 * then on m_shown links both sides: on_signal finds a click or a closing there, and forget removes
 * the entry whichever side closed it. Callbacks hold a raw pointer to the object, so the
 * destructor must cancel, disconnect and unsubscribe while its members still exist.
 */
#include "notifications.hpp"

#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "app_impl.hpp"
#include "tvq/shell/assets.hpp"
#include "tvq/shell/capabilities.hpp"

namespace tvq::shell {

namespace {

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* service_path = "/org/freedesktop/Notifications";
constexpr const char* service_interface = "org.freedesktop.Notifications";

}  // namespace

bool image_is_complete(const NotificationImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.rowstride < image.width * 4) return false;
    // The last row need not be padded to the full rowstride: a 3x2 image with rowstride 16 needs
    // 16 * 1 + 12 = 28 bytes, not 32. The checks above keep the factors from being negative before
    // they become unsigned.
    const auto needed = static_cast<std::size_t>(image.rowstride) * (image.height - 1) +
                        static_cast<std::size_t>(image.width) * 4;
    return image.rgba.size() >= needed;
}

GVariant* notify_parameters(const NotifyContent& content) {
    // Actions travel as a flat list of pairs, a key and then its label, so the two adds make one
    // action. The key must stay the text that on_signal tests for.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", content.app_name.c_str());

    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!content.desktop_entry.empty()) {
        g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                              g_variant_new_string(content.desktop_entry.c_str()));
    }
    // An incomplete image costs just the hint; the text is still sent. The test has to come before
    // the array below, which reads size bytes from rgba.
    if (content.image != nullptr && image_is_complete(*content.image)) {
        const NotificationImage& image = *content.image;
        const auto size = static_cast<std::size_t>(image.rowstride) * (image.height - 1) +
                          static_cast<std::size_t>(image.width) * 4;
        GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.rgba.data(), size, 1);
        g_variant_builder_add(&hints, "{sv}", "image-data",
                              g_variant_new("(iiibii@ay)", image.width, image.height,
                                            image.rowstride, TRUE, 8, 4, data));
    }
    // Id 0 asks for a new notification instead of replacing one, the empty text names no icon, and
    // -1 leaves the display time to the service. g_variant_new ends both builders, so neither is
    // cleared here.
    return g_variant_new("(susssasa{sv}i)", content.app_name.c_str(), 0u, "",
                         content.summary.c_str(), content.body.c_str(), &actions, &hints, -1);
}

NotificationImage notification_icon(const AssetTable* assets, std::string_view path) {
    if (assets == nullptr || path.empty()) return {};
    const AssetEntry* entry = assets->find(path);
    if (entry == nullptr) return {};
    auto bytes = decompress(*entry);
    if (!bytes) return {};
    GObjectPtr<GdkPixbufLoader> loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    GError* raw = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), bytes->data(), bytes->size(), &raw) &&
                         gdk_pixbuf_loader_close(loader.get(), &raw);
    GErrorPtr error(raw);
    // The loader keeps ownership of decoded, so the pointer is good while loader lives and is not
    // released here.
    GdkPixbuf* decoded = written ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (decoded == nullptr || gdk_pixbuf_get_bits_per_sample(decoded) != 8) return {};
    GObjectPtr<GdkPixbuf> rgba = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    if (!rgba || gdk_pixbuf_get_n_channels(rgba.get()) != 4) return {};
    NotificationImage image;
    image.width = gdk_pixbuf_get_width(rgba.get());
    image.height = gdk_pixbuf_get_height(rgba.get());
    image.rowstride = gdk_pixbuf_get_rowstride(rgba.get());
    gsize length = 0;
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    // The byte length leaves out padding after the last row, the same count image_is_complete
    // expects. The bytes are copied because the pixbuf goes with its handle on return.
    length = gdk_pixbuf_get_byte_length(rgba.get());
    image.rgba.assign(pixels, pixels + length);
    return image;
}

bool may_notify(bool enabled, std::string_view own_origin, const char* view_uri) {
    return enabled && is_own_origin(own_origin, view_uri);
}

// One Notify call on its way: what to keep once the service has answered with the id.
struct DesktopNotifications::Pending {
    // Not owned, and to be used after a successful reply only: a cancelled call can come back when
    // the object is gone.
    DesktopNotifications* self;
    GObjectPtr<WebKitNotification> notification;
    std::string window_label;
};

DesktopNotifications::DesktopNotifications(App& app, std::string app_name,
                                           std::string desktop_entry, NotificationImage icon,
                                           std::string focus_window)
    : m_app(app),
      m_app_name(std::move(app_name)),
      m_desktop_entry(std::move(desktop_entry)),
      m_icon(std::move(icon)),
      m_focus_window(std::move(focus_window)),
      m_cancellable(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

DesktopNotifications::~DesktopNotifications() {
    // Calls still on their way end as cancelled and touch nothing of ours.
    g_cancellable_cancel(m_cancellable.get());
    // WebKit may keep a notification longer than this object lives, and a closed handler left
    // connected would then run with a dangling pointer.
    for (auto& [id, shown] : m_shown) {
        if (shown.closed_handler) g_signal_handler_disconnect(shown.notification.get(), shown.closed_handler);
    }
    if (m_connection) {
        if (m_action_subscription) g_dbus_connection_signal_unsubscribe(m_connection.get(), m_action_subscription);
        if (m_closed_subscription) g_dbus_connection_signal_unsubscribe(m_connection.get(), m_closed_subscription);
    }
}

// Once m_connection is set, later calls return early; subscribing again would deliver each signal
// twice. After a failure it stays null, so the next show tries again.
bool DesktopNotifications::connect() {
    if (m_connection) return true;
    GError* raw = nullptr;
    m_connection = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    if (!m_connection) return false;
    auto on_signal = +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                         GVariant* parameters, gpointer data) {
        static_cast<DesktopNotifications*>(data)->on_signal(signal, parameters);
    };
    m_action_subscription = g_dbus_connection_signal_subscribe(
        m_connection.get(), nullptr, service_interface, "ActionInvoked", service_path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    m_closed_subscription = g_dbus_connection_signal_subscribe(
        m_connection.get(), nullptr, service_interface, "NotificationClosed", service_path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    return true;
}

void DesktopNotifications::show(WebKitNotification* notification, const std::string& window_label) {
    if (!connect()) return;
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    NotifyContent content{
        .app_name = m_app_name,
        .summary = title ? title : "",
        .body = body ? body : "",
        .desktop_entry = m_desktop_entry,
        .image = m_icon.rgba.empty() ? nullptr : &m_icon,
    };
    // The notification is borrowed from the caller, so retain keeps it alive until the answer
    // comes. The reply callback takes over pending and frees it on each path, a cancelled call
    // included.
    auto* pending = new Pending{this, GObjectPtr<WebKitNotification>::retain(notification), window_label};
    g_dbus_connection_call(
        m_connection.get(), service_name, service_path, service_interface, "Notify",
        notify_parameters(content), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        m_cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> call(static_cast<Pending*>(data));
            GError* raw = nullptr;
            GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
            GErrorPtr error(raw);
            // No service, a refusal or our own teardown: the notification is simply not shown.
            if (!reply) return;
            guint32 id = 0;
            g_variant_get(reply.get(), "(u)", &id);
            call->self->on_shown(id, std::move(call->notification), std::move(call->window_label));
        },
        pending);
}

void DesktopNotifications::on_shown(guint32 id, GObjectPtr<WebKitNotification> notification,
                                    std::string label) {
    struct Closing {
        DesktopNotifications* self;
        guint32 id;
    };
    // The page closed it: take it off the desktop too.
    gulong handler = g_signal_connect_data(
        notification.get(), "closed", G_CALLBACK(+[](WebKitNotification*, gpointer data) {
            // Both values are copied out first, because forget disconnects the handler that owns
            // closing.
            auto* closing = static_cast<Closing*>(data);
            DesktopNotifications* self = closing->self;
            const guint32 id = closing->id;
            if (!self->m_shown.contains(id)) return;
            // No callback is given, so the outcome is ignored and the entry goes at once. A
            // NotificationClosed that follows for this id finds nothing to forget.
            g_dbus_connection_call(self->m_connection.get(), service_name, service_path,
                                   service_interface, "CloseNotification", g_variant_new("(u)", id),
                                   nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
            self->forget(id);
        }),
        new Closing{this, id}, [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); },
        G_CONNECT_DEFAULT);
    // If the service reuses an id, the old entry has to go first: emplace does not overwrite, and
    // the old handler would stay connected.
    forget(id);
    m_shown.emplace(id, Shown{std::move(notification), std::move(label), handler});
}

void DesktopNotifications::forget(guint32 id) {
    auto it = m_shown.find(id);
    if (it == m_shown.end()) return;
    // Moved out before the erase so that the reference lasts until the handler is disconnected; it
    // is released when shown goes out of scope.
    Shown shown = std::move(it->second);
    m_shown.erase(it);
    if (shown.closed_handler) g_signal_handler_disconnect(shown.notification.get(), shown.closed_handler);
}

void DesktopNotifications::on_signal(const gchar* signal, GVariant* parameters) {
    const std::string_view name(signal);
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* action = nullptr;
        // The & borrows the text from parameters, so action is not freed.
        g_variant_get(parameters, "(u&s)", &id, &action);
        auto it = m_shown.find(id);
        if (it == m_shown.end() || std::string_view(action) != "default") return;
        const std::string& label = m_focus_window.empty() ? it->second.window_label : m_focus_window;
        // Each step is tried whatever the one before it did.
        static_cast<void>(m_app.show(label));
        static_cast<void>(m_app.unminimize(label));
        static_cast<void>(m_app.set_focus(label));
        // A click does not remove the entry; that waits for NotificationClosed or for the page to
        // close it.
        webkit_notification_clicked(it->second.notification.get());
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        forget(id);
    }
}

}  // namespace tvq::shell
