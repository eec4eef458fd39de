// Desktop integration on a real shell, inside scripts/session (display, window manager and
// session bus): the setup hook's tray icon read back over the bus as a notification area reads
// it, Alt+T pressed through XTest toggling the quick-chat window, the window's settings, the
// tray-tooltip and screenshot commands through the dispatcher. The toggle's failure paths run
// on a stand-in for the window verbs, as a real window build does not fail on demand.
//
// The shell's per-user directories point into a scratch directory (set in main before GLib reads
// them). Outside scripts/session the tests that need it skip.

#include "desktop.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "command_table.hpp"
#include "commands.hpp"
#include "support/desktop_testing.hpp"
#include "tvq/gobject.hpp"
#include "tvq/shell/assets.hpp"
#include "tvq/shell/plugins.hpp"
#include "tvq/shell/tray.hpp"

// Xlib's macros (None, Bool, Status...) last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace tvq::host {
namespace {

using testing::drain;
using testing::wait_until;
using testing::x_display;

namespace fs = std::filesystem;

// ---- Main loop, bus and keys --------------------------------------------------------------------

void send_keys(std::initializer_list<std::pair<KeySym, bool>> keys) {
    // Events go out in list order, so a modifier has to be listed before the key it modifies.
    // XTest takes keycodes, hence the translation from keysym through the current keyboard map.
    for (const auto& [sym, down] : keys) {
        XTestFakeKeyEvent(x_display(), XKeysymToKeycode(x_display(), sym), down ? True : False, 0);
    }
    drain();
}

// The window manager's own window (_NET_SUPPORTING_WM_CHECK), which it gives the keyboard focus
// when no window has it.
Window wm_window() {
    Display* display = x_display();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window window = 0;
    // XGetWindowProperty also returns Success when the property is missing or has another type, so
    // the data, count and format are checked before anything is read.
    if (XGetWindowProperty(display, DefaultRootWindow(display),
                           XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        // Xlib hands format 32 items back as longs, whatever the width of a long, and Window has
        // that same size, so one Window can be read directly.
        window = *reinterpret_cast<Window*>(data);
    }
    if (data != nullptr)
        XFree(data);
    // Stays 0 when the property could not be read; callers must not take that for a window.
    return window;
}

// A key press reaches the grab on the root window only while the focus is on some window. When
// a window goes away the window manager moves the focus, and for that moment it is nowhere (a
// person is never that quick): wait until it has come to rest on the window manager's own window.
bool focus_on_the_desktop() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x_display(), &focus, &revert);
    // The test for 0 matters: with no focus at all and no window manager window, both sides would
    // be 0 and compare equal.
    return focus == PointerRoot || (focus != 0 && focus == wm_window());
}

// Leaves both keys held down so that a test can look at the state between press and release;
// release_alt_t must follow before the next press.
void press_alt_t() {
    send_keys({{XK_Alt_L, true}, {XK_t, true}});
}
// Lets go in the reverse order, T first while Alt is still down.
void release_alt_t() {
    send_keys({{XK_t, false}, {XK_Alt_L, false}});
}


// The item's tooltip as a notification area reads it: over the bus, from a peer of its own,
// answered on the main loop.
std::string tooltip_over_the_bus(const shell::TrayIcon& icon) {
    // Only the bus address is fetched here. Connecting to it separately gives a private
    // connection, where g_bus_get_sync would return the one shared within the process.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The message bus flag makes GLib send the Hello call that gives the peer its own unique name
    // on the bus.
    Handle<GDBusConnection, g_object_unref> peer(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    g_free(address);
    if (!peer)
        return "(no bus)";
    struct Reply {
        bool done = false;
        GVariantPtr value;
    };
    // Owned jointly by this function and the callback: if the wait below gives up first, the late
    // callback still has a live Reply to write to.
    auto reply = std::make_shared<Reply>();
    // The icon lives in this same process and answers on this main loop, so a synchronous call
    // would block the very loop that has to produce the answer.
    g_dbus_connection_call(
        peer.get(), icon.bus_name().c_str(), icon.object_path().c_str(),
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", shell::tray_item_interface.data(), "ToolTip"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the heap-allocated shared_ptr that was passed as user data, so it is
            // deleted when the callback returns. A failed call stores a null value but still sets
            // done, which ends the wait early.
            std::unique_ptr<std::shared_ptr<Reply>> owner(
                static_cast<std::shared_ptr<Reply>*>(data));
            (*owner)->value.reset(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
            (*owner)->done = true;
        },
        new std::shared_ptr<Reply>(reply));
    // Covers both a wait that ran out and a call that finished with an error.
    if (!wait_until([&] { return reply->done; }) || !reply->value)
        return "(no answer)";
    GVariant* boxed = nullptr;
    // Properties.Get wraps the property in a variant. Unpacking it yields a new reference, which
    // tooltip then owns.
    g_variant_get(reply->value.get(), "(v)", &boxed);
    GVariantPtr tooltip(boxed);
    const gchar* title = nullptr;
    // The title is child 2 of the ToolTip structure, after the icon name and the pixmaps. "&s"
    // only borrows the characters from tooltip, so the conversion to std::string on return copies
    // them before tooltip is released.
    g_variant_get_child(tooltip.get(), 2, "&s", &title);
    return title;
}

// ---- A shell of our own -------------------------------------------------------------------------

const shell::AssetTable& test_assets() {
    // Built on first use and kept until the process ends, because every fixture's context holds a
    // plain pointer to this table.
    static const auto table = [] {
        const std::string page = "<!doctype html><title>t</title><p>desktop test</p>";
        std::vector<shell::AssetSource> files;
        files.push_back({"/index.html", std::vector<unsigned char>(page.begin(), page.end())});
        auto made = shell::OwnedAssetTable::create(std::move(files), {.quality = 1});
        if (!made)
            std::abort();
        return std::move(*made);
    }();
    return table.table();
}

// Builds a fresh app for each test but does not call setup_app, so a test decides when the tray
// and shortcut appear, or leaves them out.
class DesktopOnAShell : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping returns from SetUp with m_app still null. The test body does not run then, but
        // TearDown does.
        if (std::getenv("TVQ_TEST_SESSION") == nullptr) {
            GTEST_SKIP() << "needs the display, window manager and session bus of scripts/session "
                            "(run: scripts/session -- ctest --test-dir <build> -L session)";
        }
        shell::Builder builder;
        builder.plugin(shell::make_global_shortcut_plugin());
        shell::Context context;
        context.page = {.scheme = "app",
                        .handler = "app",
                        .channel_global = "__APP_CHANNEL__",
                        .label_global = "__APP_WINDOW_LABEL__"};
        context.product_name = "Desktop Test";
        context.version = "1.0.0";
        context.identifier = "org.tvq.DesktopTest";
        context.csp = "default-src 'self'";
        context.assets = &test_assets();
        auto app = builder.build(std::move(context), {"host_desktop_tests"});
        // A failed build is fatal, which keeps the test body from running and dereferencing a null
        // m_app.
        ASSERT_TRUE(app) << app.error().message;
        m_app = std::move(*app);
    }

    void TearDown() override {
        // The app goes first, so the drain can handle events left over from its destruction before
        // the next test starts. On a skipped run GTK was never initialised and there is no default
        // display, hence the check.
        m_app.reset();
        if (gdk_display_get_default() != nullptr)
            drain();
    }

    shell::App& app() { return *m_app; }

    // An error counts as not visible, so this can be polled while the window is still to be built.
    bool quick_chat_visible() {
        auto visible = m_app->is_visible(quick_chat_label);
        return visible && *visible;
    }
    bool quick_chat_focused() {
        auto focused = m_app->is_focused(quick_chat_label);
        return focused && *focused;
    }

  private:
    std::unique_ptr<shell::App> m_app;
};

// Three presses take the window through its states: absent to built, visible to hidden, hidden to
// shown again.
TEST_F(DesktopOnAShell, SetupPublishesTheTrayAndAltTTogglesTheQuickChatWindow) {
    auto ready = setup_app(app());
    ASSERT_TRUE(ready) << ready.error().message;  // no notification area here: still success
    shell::TrayIcon* tray = app().tray_by_id("main-tray");
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tooltip_over_the_bus(*tray), "Tarvoline\nSavings: $0.00");

    EXPECT_FALSE(app().has_window(quick_chat_label));
    // The first and third presses wait for the focus to settle. The second needs no such wait, as
    // the quick-chat window itself holds the focus by then.
    ASSERT_TRUE(wait_until(focus_on_the_desktop, 10000, 10));
    press_alt_t();
    // Fatal, because the remaining steps make no sense without a window.
    ASSERT_TRUE(wait_until([&] { return quick_chat_visible(); })) << "the first press builds it";
    release_alt_t();  // the release does nothing
    // Would fail if the release toggled the window as well, since the press has just shown it.
    EXPECT_TRUE(quick_chat_visible());
    EXPECT_TRUE(wait_until([&] { return quick_chat_focused(); })) << "the first press focuses it";

    press_alt_t();
    release_alt_t();
    EXPECT_TRUE(wait_until([&] { return !quick_chat_visible(); })) << "the second press hides it";

    ASSERT_TRUE(wait_until(focus_on_the_desktop, 10000, 10));
    press_alt_t();
    release_alt_t();
    EXPECT_TRUE(wait_until([&] { return quick_chat_visible() && quick_chat_focused(); }))
        << "the third press shows and focuses it";
    // One label after three presses shows that the third brought the hidden window back and did
    // not add another.
    EXPECT_EQ(app().window_labels(), std::vector<std::string>{"quickchat"});
}

TEST_F(DesktopOnAShell, SetupAnswersTheShortcutFailureAfterTheTrayIconIsUp) {
    // A second connection counts as a different client to the X server, which refuses a key grab
    // that another client already holds on the same window with the same modifiers.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_t), Mod1Mask, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    // Waits until the server has processed the grab; otherwise it could still sit in the output
    // buffer when setup_app asks for the same key.
    XSync(other, False);

    auto ready = setup_app(app());
    // Closing the connection drops the grab for later tests. It comes before the assertions so
    // that a failing one cannot leave the key taken.
    XCloseDisplay(other);
    ASSERT_FALSE(ready);
    EXPECT_EQ(ready.error().message, "the shortcut Alt+T is already in use by another application");
    EXPECT_NE(app().tray_by_id("main-tray"), nullptr);
}

TEST_F(DesktopOnAShell, QuickChatWindowIsBuiltOnceWithItsSettingsAndThenHiddenAndShown) {
    // Calls the toggle directly instead of pressing keys, so the focus does not have to settle
    // first.
    toggle_quick_chat(app());
    ASSERT_TRUE(app().has_window(quick_chat_label));
    EXPECT_TRUE(quick_chat_visible());
    EXPECT_EQ(app().title(quick_chat_label).value_or(""), "QuickChat");
    // Each fallback is the opposite of the expected value, so a query that fails cannot pass as
    // the right setting.
    EXPECT_FALSE(app().is_decorated(quick_chat_label).value_or(true));
    EXPECT_TRUE(app().is_resizable(quick_chat_label).value_or(false));
    // Size, stacking and focus are settled together with the window manager, so they are polled
    // instead of read once.
    EXPECT_TRUE(wait_until([&] {
        auto size = app().inner_size(quick_chat_label);
        return size && *size == std::pair(400, 280);
    }));
    EXPECT_TRUE(
        wait_until([&] { return app().is_always_on_top(quick_chat_label).value_or(false); }));
    EXPECT_TRUE(wait_until([&] { return quick_chat_focused(); }));

    toggle_quick_chat(app());
    EXPECT_FALSE(quick_chat_visible());
    // Hiding must keep the window; the next toggle then shows it without building it again.
    EXPECT_TRUE(app().has_window(quick_chat_label));

    toggle_quick_chat(app());
    EXPECT_TRUE(quick_chat_visible());
    EXPECT_TRUE(wait_until([&] { return quick_chat_focused(); }));
    EXPECT_EQ(app().window_labels(), std::vector<std::string>{"quickchat"});
}

// ---- The toggle's decisions, on a stand-in for the window verbs ---------------------------------

// Records each verb; `fail` names the verbs that fail.
struct ScriptedWindows {
    // The modelled window state. It changes only when a verb succeeds, so a failing verb leaves it
    // as it was.
    bool exists = false;
    bool visible = false;
    std::vector<std::string> fail{};
    std::vector<std::string> calls{};
    std::optional<shell::WindowConfig> built{};

    bool fails(const char* verb) const {
        return std::find(fail.begin(), fail.end(), verb) != fail.end();
    }
    // The verb is logged before the failure is decided, so attempts that fail appear in calls too.
    Result<void> outcome(const char* verb) {
        calls.emplace_back(verb);
        if (fails(verb))
            return tvq::unexpected(std::string(verb) + " failed");
        return {};
    }

    // Not logged, which is why the expected call lists start with "create" or "is_visible".
    bool has_window(std::string_view) const { return exists; }
    Result<void> create_window(const shell::WindowConfig& config) {
        auto result = outcome("create");
        if (result) {
            exists = true;
            // Taken from the config, so the row for an absent window also checks that
            // quick_chat_window() asks to be visible from the start.
            visible = config.visible;
            built = config;
        }
        return result;
    }
    // Written out separately from outcome because its result carries a bool.
    Result<bool> is_visible(std::string_view) {
        calls.emplace_back("is_visible");
        if (fails("is_visible"))
            return tvq::unexpected("is_visible failed");
        return visible;
    }
    Result<void> hide(std::string_view) {
        auto result = outcome("hide");
        if (result)
            visible = false;
        return result;
    }
    Result<void> show(std::string_view) {
        auto result = outcome("show");
        if (result)
            visible = true;
        return result;
    }
    // Focus has no modelled state; a test sees it only through calls.
    Result<void> set_focus(std::string_view) { return outcome("set_focus"); }
};

TEST(QuickChatToggle, DecidesByWhetherTheWindowExistsAndIsVisible) {
    // The exists and visible pair is the state before the toggle, and the pair ending in _after is
    // the state it must leave. The calls are compared in order. For example, a visible window
    // whose is_visible fails must go on to show and set_focus, never hide, and so ends visible.
    struct Case {
        const char* name;
        bool exists;
        bool visible;
        std::vector<std::string> fail;
        std::vector<std::string> calls;
        bool exists_after;
        bool visible_after;
    };
    const Case cases[] = {
        {"absent: built", false, false, {}, {"create"}, true, true},
        {"absent and the build fails: nothing left",
         false,
         false,
         {"create"},
         {"create"},
         false,
         false},
        {"visible: hidden", true, true, {}, {"is_visible", "hide"}, true, false},
        {"hidden: shown, then focused",
         true,
         false,
         {},
         {"is_visible", "show", "set_focus"},
         true,
         true},
        {"the question fails: shown and focused",
         true,
         true,
         {"is_visible"},
         {"is_visible", "show", "set_focus"},
         true,
         true},
        {"show fails: focus is still tried",
         true,
         false,
         {"show"},
         {"is_visible", "show", "set_focus"},
         true,
         false},
        {"hide fails: nothing more", true, true, {"hide"}, {"is_visible", "hide"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWindows windows{.exists = c.exists, .visible = c.visible, .fail = c.fail};
        // toggle_window receives the object with the verbs as a parameter, which lets the scripted
        // one take the place of the shell.
        toggle_window(windows, quick_chat_window());
        EXPECT_EQ(windows.calls, c.calls);
        EXPECT_EQ(windows.exists, c.exists_after);
        EXPECT_EQ(windows.visible, c.visible_after);
    }
}

TEST(QuickChatToggle, AFailedBuildIsTriedAgainOnTheNextPress) {
    ScriptedWindows windows{.fail = {"create"}};
    toggle_window(windows, quick_chat_window());
    EXPECT_FALSE(windows.exists);
    windows.fail.clear();
    toggle_window(windows, quick_chat_window());
    // The second entry is "create" and not "is_visible": the failed build left exists false, so
    // the next press starts over.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"create", "create"}));
    ASSERT_TRUE(windows.built);
    EXPECT_EQ(windows.built->url, "/quickchat");
    EXPECT_EQ(windows.built->label, "quickchat");
}

// ---- The commands through the dispatcher -------------------------------------------------------

class DesktopCommands : public DesktopOnAShell {
  protected:
    void SetUp() override {
        DesktopOnAShell::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked again here.
        if (IsSkipped() || HasFatalFailure())
            return;
        install_command_bodies(m_dispatcher, m_events, m_link);
    }
    void TearDown() override {
        // The dispatcher is shut down while the app still exists; the base TearDown destroys the
        // app afterwards.
        m_dispatcher.shutdown();
        DesktopOnAShell::TearDown();
    }

    // Sends one command as the main window and returns its answer. The responder writes to a local
    // by reference, so the commands used here have to answer before dispatch returns.
    shell::Answer invoke(const char* command, nlohmann::json args) {
        std::optional<shell::Answer> answer;
        shell::Call call{.window_label = "main",
                         .origin = "tvq://localhost",
                         .command = command,
                         .args = std::move(args),
                         .responder = shell::Responder([&](shell::Answer a) { answer = a; })};
        EXPECT_TRUE(m_dispatcher.dispatch(call));
        EXPECT_TRUE(answer) << command << " was not answered at once";
        // The placeholder lets the caller's comparison fail normally instead of reading an empty
        // optional.
        return answer ? *answer : shell::Answer(std::string("(no answer)"));
    }

    ShellLink& link() { return m_link; }

  private:
    gateway::EventSink m_events;
    ShellLink m_link;
    // Declared after the sink and the link, so it is destroyed before them; the installed command
    // bodies were given both.
    CommandDispatcher m_dispatcher{{.workers = 1}};
};

// Built from nullptr, so it holds JSON null. An Answer holding a string instead is how a command
// reports an error.
const nlohmann::ordered_json null_answer = nullptr;

TEST_F(DesktopCommands, UpdateTrayTooltipReplacesTheWholeTooltip) {
    // Before a shell is linked, and on a shell without the icon: nothing to change, null.
    EXPECT_EQ(invoke("update_tray_tooltip", {{"text", "x"}}), shell::Answer(null_answer));
    // Now there is a shell but no tray icon, as setup_app has not run yet.
    link().connect(app());
    EXPECT_EQ(invoke("update_tray_tooltip", {{"text", "x"}}), shell::Answer(null_answer));

    ASSERT_TRUE(setup_app(app()));
    shell::TrayIcon* tray = app().tray_by_id("main-tray");
    ASSERT_NE(tray, nullptr);
    // Covers two lines, empty, a single line and multi-byte UTF-8. The empty text straight after a
    // full one shows that nothing of the old tooltip is kept.
    const char* texts[] = {"Tarvoline\nSavings: $12.34", "", "one line",
                           "\xc3\xa6\xc3\xb8\xc3\xa5\n\xe2\x82\xac 1,00"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(invoke("update_tray_tooltip", {{"text", text}}), shell::Answer(null_answer));
        EXPECT_EQ(tooltip_over_the_bus(*tray), text);
    }
    // Unlinks the shell before TearDown destroys the app it refers to.
    link().disconnect();
}

TEST_F(DesktopCommands, TakeScreenshotAnswersAPngOfTheWholeScreenInBase64) {
    // The link is not connected in this test, so the command has to answer without a shell.
    const shell::Answer answer = invoke("take_screenshot", nlohmann::json::object());
    ASSERT_TRUE(std::holds_alternative<nlohmann::ordered_json>(answer))
        << std::get<std::string>(answer);
    const auto& value = std::get<nlohmann::ordered_json>(answer);
    ASSERT_TRUE(value.is_string());
    const std::string text = value.get<std::string>();
    // Checked before decoding because GLib's decoder skips characters outside the alphabet and
    // would hide them.
    ASSERT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos)
        << "standard Base64 only";

    gsize size = 0;
    const Handle<guchar, g_free> png(g_base64_decode(text.c_str(), &size));
    // The reads below need 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk type, then 4
    // each for width and height.
    ASSERT_GE(size, 24u);
    EXPECT_EQ(std::memcmp(png.get(), "\x89PNG\r\n\x1a\n", 8), 0);
    // The first chunk's type follows the 8-byte signature and the 4-byte length, hence offset 12.
    EXPECT_EQ(std::memcmp(png.get() + 12, "IHDR", 4), 0);
    // PNG stores integers with the high byte first: bytes 00 00 05 00 give 5 << 8 = 1280. The top
    // byte is made unsigned before the shift, as moving it up 24 bits could overflow an int.
    auto be32 = [&](std::size_t at) {
        const guchar* p = png.get() + at;
        return (static_cast<unsigned>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    };
    // The session's display is one screen, its only (and so primary) monitor.
    const int screen = DefaultScreen(x_display());
    EXPECT_EQ(be32(16), static_cast<unsigned>(DisplayWidth(x_display(), screen)));
    EXPECT_EQ(be32(20), static_cast<unsigned>(DisplayHeight(x_display(), screen)));
}

}  // namespace
}  // namespace tvq::host

int main(int argc, char** argv) {
    // The shell's per-user directories, before GLib first reads them.
    std::string scratch =
        (std::filesystem::temp_directory_path() / "tvq-desktop-test-XXXXXX").string();
    // mkdtemp creates the directory and replaces the X's inside the string's own buffer, so
    // scratch holds the real path from here on.
    if (::mkdtemp(scratch.data()) == nullptr)
        return 1;
    // The final 1 overwrites values already in the environment, keeping the user's own directories
    // out of the tests.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        ::setenv(var, scratch.c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    // GTK needs a display, so it is started only inside a session. The QuickChatToggle tests use
    // no display and run either way.
    if (std::getenv("TVQ_TEST_SESSION") != nullptr)
        gtk_init_check(&argc, &argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ec;
    // The error_code overload does not throw, so a failed cleanup leaves the test status
    // unchanged.
    std::filesystem::remove_all(scratch, ec);
    return status;
}
