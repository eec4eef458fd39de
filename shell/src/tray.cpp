// Tray icons as StatusNotifierItems: one object per icon on the session connection, offered to
// the notification-area host (the StatusNotifierWatcher) whenever one owns its name.

#include "tvq/shell/tray.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

#include "app_impl.hpp"
#include "tvq/gobject.hpp"

namespace tvq::shell {

namespace {

// GDBus checks calls and property reads against this description. Each property named here needs a
// branch in Impl::property that returns the declared type. No method has an out argument, which is
// why on_method_call can answer them all with an empty reply.
constexpr char item_xml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

using NodeInfoPtr = Handle<GDBusNodeInfo, g_dbus_node_info_unref>;

// The XML is parsed on the first call and the node is kept until the program ends, because the
// returned pointer is borrowed from it. A failed parse is kept too, so later calls also return
// null.
GDBusInterfaceInfo* item_interface() {
    static const NodeInfoPtr node(g_dbus_node_info_new_for_xml(item_xml, nullptr));
    return node ? node->interfaces[0] : nullptr;
}

// Takes over the error and frees it on return, after the message has been copied into the string.
// The raw pointer must not be used afterwards; null gives the fallback text.
std::string error_text(GError* raw) {
    GErrorPtr error(raw);
    return error ? error->message : "no reason given";
}

}  // namespace

// Moves each pixel's alpha byte from last to first: 10 20 30 FF becomes FF 10 20 30. Working byte
// by byte gives the same order on any machine.
std::vector<unsigned char> argb32_network_order(const Icon& icon) {
    // The signs are tested first, so a negative side cannot turn into a huge size in the product.
    // An icon of 22 by 22 needs exactly 1936 bytes; any other length gives the empty vector, which
    // means no icon from here on.
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
        return {};
    }
    std::vector<unsigned char> argb(icon.rgba.size());
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        argb[i] = icon.rgba[i + 3];
        argb[i + 1] = icon.rgba[i];
        argb[i + 2] = icon.rgba[i + 1];
        argb[i + 3] = icon.rgba[i + 2];
    }
    return argb;
}

struct TrayIcon::Impl {
    std::string id;
    std::string title;
    std::string tooltip;
    std::vector<unsigned char> argb;
    int icon_width = 0;
    int icon_height = 0;

    GObjectPtr<GDBusConnection> connection;
    GObjectPtr<GCancellable> cancellable;  // the offers to hosts still on their way
    std::string bus_name;
    std::string path;
    // Zero means not set up, here and for the watch, so the destructor undoes only the steps that
    // create() reached.
    guint registration = 0;
    guint watch = 0;

    // The watch and the exported object both hold a bare pointer to this Impl, so both must go
    // before its members do. The connection is still alive here, since members are destroyed after
    // this body.
    ~Impl() {
        if (cancellable)
            g_cancellable_cancel(cancellable.get());
        if (watch)
            g_bus_unwatch_name(watch);
        if (registration)
            g_dbus_connection_unregister_object(connection.get(), registration);
    }

    // Builds a list with one picture or none. The builder is given the full type because an empty
    // array has no element to infer it from. The pixel bytes are copied into the variant.
    GVariant* pixmaps(bool with_icon) const {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
        if (with_icon && !argb.empty()) {
            g_variant_builder_add(
                &builder, "(ii@ay)", icon_width, icon_height,
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
        }
        return g_variant_builder_end(&builder);
    }

    GVariant* property(std::string_view name) const {
        if (name == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (name == "Id")
            return g_variant_new_string(id.c_str());
        if (name == "Title")
            return g_variant_new_string(title.c_str());
        if (name == "Status")
            return g_variant_new_string("Active");
        if (name == "WindowId")
            return g_variant_new_int32(0);
        if (name == "IconPixmap")
            return pixmaps(true);
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
            return pixmaps(false);
        if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
            name == "AttentionMovieName") {
            return g_variant_new_string("");
        }
        // The whole text is the tooltip's title: hosts show it as written, line feeds included.
        if (name == "ToolTip") {
            // The fields are icon name, icon pixmaps, title and text; the pixmap list is empty but
            // must be present for the type to match.
            return g_variant_new("(s@a(iiay)ss)", "", pixmaps(false), tooltip.c_str(), "");
        }
        if (name == "ItemIsMenu")
            return g_variant_new_boolean(FALSE);
        return nullptr;
    }

    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* name, GError** error, gpointer data) {
        GVariant* value = static_cast<const Impl*>(data)->property(name);
        // GDBus expects an error to be set whenever a getter returns null.
        if (value == nullptr) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        }
        return value;
    }

    // Clicks, menus and scrolling do nothing: the icon only shows its tooltip.
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant*, GDBusMethodInvocation* invocation,
                               gpointer) {
        // The reply is needed even though nothing is done: a host that waits for an answer would
        // otherwise hang until its timeout.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // A host owns the watcher's name (now, or again after it restarted): offer it the item.
    static void on_watcher_appeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                    gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The call goes to the owner's unique name, so it reaches the very host that appeared.
        // Only the object path is sent, which leaves the host to take the bus address from the
        // sender. The callback gets null instead of self because it can run after the icon is
        // gone: a cancelled call still completes, with an error.
        g_dbus_connection_call(
            connection, owner, tray_watcher_path.data(), tray_watcher_name.data(),
            "RegisterStatusNotifierItem", g_variant_new("(s)", self->path.c_str()), nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, self->cancellable.get(),
            [](GObject* source, GAsyncResult* result, gpointer) {
                // A host that refuses the item leaves it unshown; there is nothing to undo.
                GError* raw = nullptr;
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
                if (reply)
                    g_variant_unref(reply);
                GErrorPtr ignored(raw);
            },
            nullptr);
    }
};

TrayIcon::TrayIcon(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
TrayIcon::~TrayIcon() = default;

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(const TrayIconOptions& options) {
    auto fail = [&](std::string_view reason) {
        return tvq::unexpected(
            fmt::format("the tray icon {} cannot be created: {}", options.id, reason));
    };
    if (options.id.empty())
        return fail("it has no identifier");
    GDBusInterfaceInfo* interface = item_interface();
    if (interface == nullptr)
        return fail("the item's interface description does not parse");

    // GDBus is given this heap address as user data below. Moving the unique_ptr into the TrayIcon
    // at the end does not change it, and an early return destroys the Impl with whatever was set
    // up so far.
    auto impl = std::make_unique<Impl>();
    impl->id = options.id;
    impl->title = options.title;
    impl->tooltip = options.tooltip;
    impl->argb = argb32_network_order(options.icon);
    if (!impl->argb.empty()) {
        impl->icon_width = options.icon.width;
        impl->icon_height = options.icon.height;
    }

    GError* raw = nullptr;
    impl->connection =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!impl->connection)
        return fail(error_text(raw));
    impl->bus_name = g_dbus_connection_get_unique_name(impl->connection.get());
    // Path elements may hold only letters, digits and underscores, so other bytes are escaped:
    // my-app gives /StatusNotifierItem/my_2dapp.
    GCharPtr escaped(g_dbus_escape_object_path(options.id.c_str()));
    impl->path = fmt::format("/StatusNotifierItem/{}", escaped.get());

    static const GDBusInterfaceVTable vtable = {
        &Impl::on_method_call, &Impl::on_get_property, nullptr, {}};
    impl->registration = g_dbus_connection_register_object(
        impl->connection.get(), impl->path.c_str(), interface, &vtable, impl.get(), nullptr, &raw);
    if (impl->registration == 0)
        return fail(error_text(raw));

    // The object is already exported and the cancellable made before the watch starts, because the
    // callback uses the cancellable and a host may read the properties as soon as it gets the
    // offer. The callback also comes when the name already has an owner, so it does not matter
    // whether host or program starts first.
    impl->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    impl->watch = g_bus_watch_name_on_connection(
        impl->connection.get(), tray_watcher_name.data(), G_BUS_NAME_WATCHER_FLAGS_NONE,
        &Impl::on_watcher_appeared, nullptr, impl.get(), nullptr);
    return std::unique_ptr<TrayIcon>(new TrayIcon(std::move(impl)));
}

const std::string& TrayIcon::id() const {
    return m_impl->id;
}
const std::string& TrayIcon::tooltip() const {
    return m_impl->tooltip;
}
const std::string& TrayIcon::bus_name() const {
    return m_impl->bus_name;
}
const std::string& TrayIcon::object_path() const {
    return m_impl->path;
}

Result<void> TrayIcon::set_tooltip(std::string text) {
    // Stored before the signal goes out, so that a host reading ToolTip in response finds the new
    // text.
    m_impl->tooltip = std::move(text);
    // Hosts read the property again when told it changed.
    GError* raw = nullptr;
    if (!g_dbus_connection_emit_signal(m_impl->connection.get(), nullptr, m_impl->path.c_str(),
                                       tray_item_interface.data(), "NewToolTip", nullptr, &raw)) {
        return tvq::unexpected(fmt::format("the tooltip of the tray icon {} cannot be set: {}",
                                           m_impl->id, error_text(raw)));
    }
    return {};
}

// --- App ----------------------------------------------------------------------------------------

Result<TrayIcon*> App::create_tray_icon(TrayIconOptions options) {
    m_impl->assert_main_thread();
    if (tray_by_id(options.id) != nullptr) {
        return tvq::unexpected(fmt::format(
            "the tray icon {} cannot be created: the identifier is in use", options.id));
    }
    // An icon counts as left out only when it has no bytes. One whose length does not fit its size
    // is not replaced by the default and is exported with an empty pixmap list.
    if (options.title.empty())
        options.title = m_impl->context.product_name;
    if (options.icon.rgba.empty())
        options.icon = m_impl->context.default_icon;
    auto icon = TrayIcon::create(options);
    if (!icon)
        return tvq::unexpected(std::move(icon).error());
    // Taken before the unique_ptr moves into the map. The map owns the icon, so the caller must
    // not delete it, and the pointer lasts only as long as the entry.
    TrayIcon* made = icon->get();
    m_impl->tray_icons.emplace(options.id, std::move(*icon));
    return made;
}

TrayIcon* App::tray_by_id(std::string_view id) const {
    auto it = m_impl->tray_icons.find(id);
    return it == m_impl->tray_icons.end() ? nullptr : it->second.get();
}

}  // namespace tvq::shell
