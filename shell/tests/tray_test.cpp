// Tray icons on the real session bus of scripts/session, seen from a peer of their own: the
// tooltip read back as a host reads it, the change signal, the icon's pixels, and the offer to a
// notification-area host that is on the bus before the icon or comes later. Outside
// scripts/session these tests skip.

#include "tvq/shell/tray.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/desktop_testing.hpp"

namespace tvq::shell {
namespace {

using testing::drain;
using testing::wait_until;
using testing::x_display;

// Runs the item, the peer that reads it and the fake host on one thread's main loop, so a request
// to the item must not block. call() sends it asynchronously and turns the loop with wait_until()
// until the reply is in; item_property() and tooltip_title() build on that, and FakeWatcher
// receives its offers on the same loop. The deleters here let unique_ptr own the references that
// GLib hands out. The fixture opens a new peer for each test and skips when TVQ_TEST_SESSION is
// not set.
struct GObjectUnref {
    void operator()(gpointer p) const noexcept { g_object_unref(p); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
// unique_ptr runs its deleter only on a non-null pointer, so these unref and free functions, which
// do not take null, are not handed one.
struct VariantUnref {
    void operator()(GVariant* v) const noexcept { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
struct ErrorFree {
    void operator()(GError* e) const noexcept { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* n) const noexcept { g_dbus_node_info_unref(n); }
};

// A connection of its own to the session bus: a peer apart from the shell's.
ConnectionPtr open_peer() {
    GError* raw = nullptr;
    // Asks for the address and connects by hand because g_bus_get would return the connection
    // shared by the whole process, and the test would then not be a separate peer.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    if (address == nullptr) {
        // The temporary ErrorPtr lives until the end of the full expression, so the message is
        // streamed before the error is freed.
        ADD_FAILURE() << "no session bus address: " << ErrorPtr(raw)->message;
        return nullptr;
    }
    // The second flag makes GLib say Hello to the bus, which gives this connection its own unique
    // name; without one it could neither call the item nor own a name.
    ConnectionPtr peer(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw));
    g_free(address);
    if (!peer)
        ADD_FAILURE() << "cannot connect to the session bus: " << ErrorPtr(raw)->message;
    return peer;
}

// A method call answered on the main loop (the item answers there too, so a blocking call would
// never see its reply). Null when it failed; the error text goes to `error`.
VariantPtr call(GDBusConnection* peer, const std::string& name, const std::string& path,
                const char* interface, const char* method, GVariant* args,
                std::string* error = nullptr) {
    struct Reply {
        bool done = false;
        VariantPtr value;
        std::string error;
    };
    // Shared with the callback, because call() can give up and return while the request is still
    // pending; a late answer then writes to memory that is still alive.
    auto reply = std::make_shared<Reply>();
    g_dbus_connection_call(
        peer, name.c_str(), path.c_str(), interface, method, args, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the heap-allocated shared_ptr passed as user data and deletes it when the
            // callback ends, whether the call succeeded or failed.
            std::unique_ptr<std::shared_ptr<Reply>> owner(
                static_cast<std::shared_ptr<Reply>*>(data));
            GError* raw = nullptr;
            (*owner)->value.reset(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
            if (raw)
                (*owner)->error = ErrorPtr(raw)->message;
            (*owner)->done = true;
        },
        new std::shared_ptr<Reply>(reply));
    // The call itself times out after 5 seconds and wait_until after 10, so an unanswered request
    // normally ends as an error text and not as a failed wait.
    EXPECT_TRUE(wait_until([&] { return reply->done; })) << method << " got no answer";
    if (error)
        *error = reply->error;
    return std::move(reply->value);
}

// One property of the item, unwrapped.
VariantPtr item_property(GDBusConnection* peer, const std::string& name, const std::string& path,
                         const char* property) {
    std::string error;
    VariantPtr reply = call(peer, name, path, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", tray_item_interface.data(), property), &error);
    if (!reply) {
        ADD_FAILURE() << "Get " << property << ": " << error;
        return nullptr;
    }
    GVariant* boxed = nullptr;
    // Get answers a variant inside a tuple. The "v" format hands out a new reference to the inner
    // value, so it outlives the reply and the caller owns it.
    g_variant_get(reply.get(), "(v)", &boxed);
    return VariantPtr(boxed);
}

std::string tooltip_title(GDBusConnection* peer, const TrayIcon& icon) {
    VariantPtr tooltip = item_property(peer, icon.bus_name(), icon.object_path(), "ToolTip");
    if (!tooltip)
        return "(none)";
    EXPECT_STREQ(g_variant_get_type_string(tooltip.get()), "(sa(iiay)ss)");
    const gchar* title = nullptr;
    // Child 2 of the structure is the title, and the whole tooltip text is expected there. "&s"
    // only borrows the characters from the variant; the returned std::string copies them before
    // the variant is released.
    g_variant_get_child(tooltip.get(), 2, "&s", &title);
    return title;
}

// A notification-area host: owns the watcher's name and records the items offered to it.
class FakeWatcher {
  public:
    explicit FakeWatcher(GDBusConnection* peer) : m_peer(peer) {
        // GDBus checks incoming calls against this description, so on_call sees only this method
        // with a single string argument and can unpack it without checks of its own.
        static const char xml[] = R"(<node>
          <interface name="org.kde.StatusNotifierWatcher">
            <method name="RegisterStatusNotifierItem">
              <arg name="service" type="s" direction="in"/>
            </method>
          </interface>
        </node>)";
        m_node.reset(g_dbus_node_info_new_for_xml(xml, nullptr));
        static const GDBusInterfaceVTable vtable = {&FakeWatcher::on_call, nullptr, nullptr, {}};
        // Exported before the name is requested: an icon may call as soon as it sees the name, and
        // the object has to be there by then.
        m_object = g_dbus_connection_register_object(
            peer, tray_watcher_path.data(), m_node->interfaces[0], &vtable, this, nullptr, nullptr);
        m_name = g_bus_own_name_on_connection(
            peer, tray_watcher_name.data(), G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<FakeWatcher*>(data)->m_owned = true;
            },
            nullptr, this, nullptr);
        // The name is granted through a callback on the main loop, so the loop must turn before
        // the host counts as present. The callbacks hold this, so the object must stay at its
        // address while registered.
        EXPECT_TRUE(wait_until([this] { return m_owned; })) << "the watcher's name is not ours";
    }
    ~FakeWatcher() {
        // The name goes first, so no new offers are drawn to an object that is about to disappear.
        // Both must be gone before the members, since GLib holds a pointer to this object.
        g_bus_unown_name(m_name);
        g_dbus_connection_unregister_object(m_peer, m_object);
    }

    struct Offer {
        // The caller's unique bus name, filled in by the bus and not by the caller.
        std::string sender;
        std::string service;
    };
    const std::vector<Offer>& offers() const { return m_offers; }

  private:
    static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar*, GVariant* args, GDBusMethodInvocation* invocation,
                        gpointer data) {
        const gchar* service = nullptr;
        g_variant_get(args, "(&s)", &service);
        // The strings belong to the message and end with it; Offer copies them.
        static_cast<FakeWatcher*>(data)->m_offers.push_back({sender, service});
        // The method returns nothing, but it still needs an empty reply, or the caller would wait
        // until its timeout.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Borrowed: the fixture owns the connection and must outlive the watcher, whose destructor
    // still uses it.
    GDBusConnection* m_peer;
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> m_node;
    guint m_object = 0;
    guint m_name = 0;
    bool m_owned = false;
    std::vector<Offer> m_offers;
};

class TrayOnTheSessionBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("TVQ_TEST_SESSION") == nullptr) {
            // Skipping in SetUp also keeps the test body from running, so m_peer may stay null
            // here.
            GTEST_SKIP() << "needs the session bus of scripts/session "
                            "(run: scripts/session -- ctest --test-dir <build> -L session)";
        }
        m_peer = open_peer();
        ASSERT_TRUE(m_peer);
    }

    std::unique_ptr<TrayIcon> make_icon(TrayIconOptions options) {
        auto icon = TrayIcon::create(options);
        EXPECT_TRUE(icon) << icon.error().message;
        // A failed creation is recorded above and answered with null, which the ASSERT_TRUE(icon)
        // in each test turns into an early end.
        return icon ? std::move(*icon) : nullptr;
    }

    GDBusConnection* peer() const { return m_peer.get(); }

  private:
    ConnectionPtr m_peer;
};

TEST_F(TrayOnTheSessionBus, PublishesTheTooltipAsWrittenAndAnnouncesEachChange) {
    // Texts that a well-meaning conversion would alter: line feeds inside and at the end, an empty
    // text, markup characters and UTF-8 beyond ASCII.
    const char* texts[] = {
        "Tarvoline\nSavings: $0.00",
        "",
        "two\nline feeds\n",
        "<b>not markup</b> & \"quotes\" \xc3\xa6\xc3\xb8\xc3\xa5 \xe2\x9c\x93",
    };
    auto icon = make_icon({.id = "test-tray", .tooltip = "first", .title = "Test"});
    ASSERT_TRUE(icon);
    EXPECT_EQ(tooltip_title(peer(), *icon), "first");

    int announced = 0;
    const guint subscription = g_dbus_connection_signal_subscribe(
        peer(), icon->bus_name().c_str(), tray_item_interface.data(), "NewToolTip",
        icon->object_path().c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer data) { ++*static_cast<int*>(data); },
        &announced, nullptr);
    // The bus takes the match rule before it answers a later call of the same peer.
    ASSERT_TRUE(call(peer(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                     "org.freedesktop.DBus", "GetId", nullptr));

    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Taken before the change, so a signal that arrives early still counts.
        const int before = announced;
        auto set = icon->set_tooltip(text);
        ASSERT_TRUE(set) << set.error().message;
        EXPECT_TRUE(wait_until([&] { return announced == before + 1; }));
        // Read only after the signal, as a host would: by then the property must already hold the
        // new text.
        EXPECT_EQ(tooltip_title(peer(), *icon), text);
        EXPECT_EQ(icon->tooltip(), text);
    }
    // The subscription holds the address of the local counter, so it must end before the function
    // returns.
    g_dbus_connection_signal_unsubscribe(peer(), subscription);
}

TEST_F(TrayOnTheSessionBus, DescribesItselfAsAnActiveItemWithTheIconInNetworkOrderArgb) {
    // Two pixels, RGBA: opaque-ish red-ish and a translucent one.
    const unsigned char rgba[] = {0x11, 0x22, 0x33, 0xff, 0x44, 0x55, 0x66, 0x80};
    auto icon = make_icon({.id = "test-tray-icon",
                           .tooltip = "t",
                           .title = "Test Title",
                           .icon = Icon{.rgba = rgba, .width = 2, .height = 1}});
    ASSERT_TRUE(icon);

    struct Text {
        const char* property;
        const char* value;
    };
    // IconName is empty because this icon is given as pixels, which a host finds in IconPixmap.
    const Text texts[] = {
        {"Id", "test-tray-icon"},          {"Title", "Test Title"}, {"Status", "Active"},
        {"Category", "ApplicationStatus"}, {"IconName", ""},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.property);
        VariantPtr value = item_property(peer(), icon->bus_name(), icon->object_path(), t.property);
        ASSERT_TRUE(value);
        EXPECT_STREQ(g_variant_get_string(value.get(), nullptr), t.value);
    }

    VariantPtr pixmaps = item_property(peer(), icon->bus_name(), icon->object_path(), "IconPixmap");
    ASSERT_TRUE(pixmaps);
    ASSERT_EQ(g_variant_n_children(pixmaps.get()), 1u);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* raw_bytes = nullptr;
    // "@ay" returns the byte array as a variant with its own reference, which bytes takes over;
    // the data pointer read below stays valid only as long as bytes does.
    g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &width, &height, &raw_bytes);
    VariantPtr bytes(raw_bytes);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    gsize size = 0;
    const auto* data =
        static_cast<const unsigned char*>(g_variant_get_fixed_array(bytes.get(), &size, 1));
    const std::vector<unsigned char> argb(data, data + size);
    // Alpha moves from the last byte of each pixel to the first: 11 22 33 ff becomes ff 11 22 33.
    // The second pixel keeps 44 55 66 beside its alpha of 80, so the colours are not multiplied by
    // it.
    EXPECT_EQ(argb, (std::vector<unsigned char>{0xff, 0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66}));
}

TEST_F(TrayOnTheSessionBus, OffersItselfToTheNotificationAreaWhetherItCameFirstOrLater) {
    for (const bool host_first : {true, false}) {
        SCOPED_TRACE(host_first ? "the host was there first" : "the host came later");
        // Declared inside the loop, so the first round's host gives up its name before the second
        // round, which must begin with no host on the bus.
        std::unique_ptr<FakeWatcher> host;
        if (host_first)
            host = std::make_unique<FakeWatcher>(peer());
        auto icon = make_icon({.id = "test-tray-offer", .tooltip = "offered", .title = "Test"});
        ASSERT_TRUE(icon);
        if (!host_first)
            host = std::make_unique<FakeWatcher>(peer());

        // The offer arrives as a call on the main loop, in the second round only after the icon
        // has noticed the new name, so it has to be waited for.
        ASSERT_TRUE(wait_until([&] { return !host->offers().empty(); }))
            << "the item was not offered to the host";
        const FakeWatcher::Offer offer = host->offers().front();
        // The bus name comes from the call's sender and the argument carries only the object path;
        // a host needs both to reach the item.
        EXPECT_EQ(offer.sender, icon->bus_name());
        EXPECT_EQ(offer.service, icon->object_path());
        // What the host reads next, at the address the offer gave.
        EXPECT_EQ(tooltip_title(peer(), *icon), "offered");
    }
}

}  // namespace
}  // namespace tvq::shell
