// A desktop notification service for the end-to-end runs: owns org.freedesktop.Notifications on
// the test session's bus, writes every Notify it receives as one JSON line to the file named by
// its argument, and prints "ready" once the name is its own. The test clicks a notification with
// the method Click(id) of its interface test.NotificationRecorder, which sends ActionInvoked and
// NotificationClosed as a desktop does.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// GDBus checks each incoming call against this XML before on_method runs, so the g_variant_get
// formats below can rely on the argument types. Change a signature here and its format string
// there together, or the two fall out of step.
constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="test.NotificationRecorder">
    <method name="Click"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

constexpr const char* path = "/org/freedesktop/Notifications";

// Set by main before the loop starts. The callbacks run in the loop's thread, so neither global
// needs a lock.
std::string g_file;
// Holds the last id given out, not the next one.
guint32 g_next_id = 0;

// Opening and closing the file on each call flushes the line at once, so a reader sees it while
// the recorder still runs. dump() without an indent escapes newlines inside strings, which keeps
// one event to one line.
void record(const nlohmann::json& line) {
    std::ofstream out(g_file, std::ios::app);
    out << line.dump() << '\n';
}

nlohmann::json notify_record(guint32 id, GVariant* params) {
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 expire = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    // The & strings are borrowed from params and must not be freed. "as" allocates an iterator and
    // "@a{sv}" takes a new reference, and both are released below.
    g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                  &hints, &expire);
    // The arrays are created here so that a Notify without actions or hints still writes [] for
    // each.
    nlohmann::json line{{"event", "notify"}, {"id", id}, {"app_name", app}, {"app_icon", icon},
                        {"summary", summary}, {"body", body}, {"replaces_id", replaces},
                        {"expire_timeout", expire}, {"actions", nlohmann::json::array()},
                        {"hints", nlohmann::json::array()}};
    // Actions stay in the flat order of the call, key then label: "default", "Open" is written as
    // ["default","Open"].
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) line["actions"].push_back(action);
    g_variant_iter_free(actions);
    GVariantIter iter;
    g_variant_iter_init(&iter, hints);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // g_variant_iter_next hands over a new reference in value on each pass, hence the unref at the
    // end of the body; key is borrowed.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        // Every hint leaves its name; only the two below also leave content.
        line["hints"].push_back(key);
        // The type is tested first because g_variant_get needs a matching format. An image-data
        // hint of another type is recorded by name alone.
        if (std::string(key) == "image-data" && g_variant_is_of_type(value, G_VARIANT_TYPE("(iiibiiay)"))) {
            gint32 w = 0, h = 0, stride = 0, bits = 0, channels = 0;
            gboolean alpha = FALSE;
            GVariant* data = nullptr;
            g_variant_get(value, "(iiibii@ay)", &w, &h, &stride, &alpha, &bits, &channels, &data);
            // Only the size of the pixel data is kept. A 2 by 2 image with 4 channels of 8 bits
            // and a rowstride of 8 gives bytes 16.
            line["image"] = {{"width", w}, {"height", h}, {"rowstride", stride}, {"has_alpha", alpha != FALSE},
                             {"bits_per_sample", bits}, {"channels", channels},
                             {"bytes", g_variant_get_size(data)}};
            g_variant_unref(data);
        } else if (std::string(key) == "desktop-entry" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            // The JSON value copies the string, so it outlives the unref of value.
            line["desktop_entry"] = g_variant_get_string(value, nullptr);
        }
        g_variant_unref(value);
    }
    g_variant_unref(hints);
    return line;
}

void on_method(GDBusConnection* connection, const gchar*, const gchar*, const gchar* interface,
               const gchar* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
    const std::string name(method);
    if (name == "Notify") {
        // Incrementing first makes the first id 1. replaces_id has no influence on it and is only
        // recorded.
        const guint32 id = ++g_next_id;
        // Written before the reply goes out, so a caller that has its id can already find the line
        // in the file.
        record(notify_record(id, params));
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "CloseNotification") {
        guint32 id = 0;
        g_variant_get(params, "(u)", &id);
        record({{"event", "close"}, {"id", id}});
        // Reason 3 means closed by a CloseNotification call. No list of open notifications is
        // kept, so the signal goes out for whatever id was passed.
        g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.Notifications",
                                      "NotificationClosed", g_variant_new("(uu)", id, 3u), nullptr);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "GetCapabilities") {
        // The ^as format reads the array up to its closing nullptr.
        const gchar* caps[] = {"actions", "body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "notification-recorder", "tests", "1", "1.2"));
    } else if (name == "Click" && std::string(interface) == "test.NotificationRecorder") {
        guint32 id = 0;
        g_variant_get(params, "(u)", &id);
        record({{"event", "click"}, {"id", id}});
        // The key is always "default", whether or not the Notify listed it. ActionInvoked goes
        // before NotificationClosed, since a client may forget the notification once it is closed.
        g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.Notifications",
                                      "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
        // Reason 2 means dismissed by the user.
        g_dbus_connection_emit_signal(connection, nullptr, path, "org.freedesktop.Notifications",
                                      "NotificationClosed", g_variant_new("(uu)", id, 2u), nullptr);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        // GDBus itself refuses methods missing from the XML, so this answers one that is declared
        // there but has no branch here. Without a reply the caller would wait until its timeout.
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "no method %s", method);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RECORD_FILE\n", argv[0]);
        return 2;
    }
    g_file = argv[1];
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
    if (node == nullptr) return 1;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Being static lets the lambdas below use it without a capture, which they need to convert to
    // C callbacks. The null entries are the property handlers; neither interface declares
    // properties.
    static const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};
    // The first callback runs once the bus is connected but before the name is requested, so the
    // objects are in place when the first call to the name arrives.
    g_bus_own_name(
        G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
        [](GDBusConnection* connection, const gchar*, gpointer data) {
            auto* info = static_cast<GDBusNodeInfo*>(data);
            // One registration covers one interface, so the null-terminated list takes two rounds,
            // both on the same path.
            for (GDBusInterfaceInfo** it = info->interfaces; *it != nullptr; ++it) {
                g_dbus_connection_register_object(connection, path, *it, &vtable, nullptr, nullptr, nullptr);
            }
        },
        [](GDBusConnection*, const gchar*, gpointer) {
            std::printf("ready\n");
            // Stdout is block-buffered when it is a pipe, so without the flush a waiting parent
            // would not see the line.
            std::fflush(stdout);
        },
        [](GDBusConnection*, const gchar*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); },
        node, nullptr);
    // The name is lost when another service takes it or the bus goes: the recorder ends then.
    g_main_loop_run(loop);
    return 0;
}
