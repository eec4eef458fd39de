// Key grabs on the display of scripts/session, fired by synthetic key events (XTest) as the X
// server delivers real ones. Outside scripts/session these tests skip.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "plugins/global_shortcut.hpp"
#include "support/desktop_testing.hpp"

// Xlib's macros (None, Bool, Status...) last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace tvq::shell {

// Registers shortcuts with a real KeyGrabber, sends fake key strokes through the X server and
// compares the pressed and released states that reach the handler. The fixture builds a new
// grabber for each test and collects its events in lists that grow until the test ends. Tests call
// grab() first, then send(), and read seen() afterwards. Keys, locks and the repeat rate belong to
// the server and outlast a test, so each sequence lets go of its keys and each changed setting is
// put back.
void PrintTo(ShortcutState state, std::ostream* out) {
    *out << (state == ShortcutState::pressed ? "pressed" : "released");
}

namespace {

using testing::drain;
using testing::wait_until;
using testing::x_display;

// One step of a sequence: `down` is true for a press and false for a release.
struct Key {
    KeySym sym;
    bool down;
};

// Plays the steps in the order given. Callers read seen() as soon as this returns, so they depend
// on the drain() at the end.
void send(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        // XTest works on keycodes, so the symbol is first looked up in the current keyboard
        // mapping, where 0 means that no key carries it. The assertion ends this function but not
        // the test that called it.
        const KeyCode code = XKeysymToKeycode(x_display(), key.sym);
        ASSERT_NE(code, 0) << XKeysymToString(key.sym) << " is not on the keyboard";
        XTestFakeKeyEvent(x_display(), code, key.down ? True : False, 0);
    }
    drain();
}

// A lock key toggles with each full tap, so a second tap of the same key restores the earlier
// state.
void tap(KeySym sym) {
    send({{sym, true}, {sym, false}});
}

class KeyGrabs : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping or failing in SetUp keeps the test body from running, so grabber() is not
        // reached while m_grabber is still null.
        if (std::getenv("TVQ_TEST_SESSION") == nullptr) {
            GTEST_SKIP() << "needs the display of scripts/session "
                            "(run: scripts/session -- ctest --test-dir <build> -L session)";
        }
        // gtk_init_check reports a missing display by its result, where gtk_init would end the
        // whole test program.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        auto grabber = KeyGrabber::create();
        ASSERT_TRUE(grabber) << grabber.error().message;
        m_grabber = std::move(*grabber);
    }

    // Registers `accelerator`, recording what its handler sees.
    void grab(const char* accelerator) {
        // The handler keeps a pointer to the fixture and adds to both lists at once, so entry i of
        // each comes from the same event.
        auto added = m_grabber->add(accelerator, [this](const ShortcutEvent& event) {
            m_seen.push_back(event.state);
            m_names.push_back(event.accelerator);
        });
        ASSERT_TRUE(added) << added.error().message;
    }

    KeyGrabber& grabber() { return *m_grabber; }
    const std::vector<ShortcutState>& seen() const { return m_seen; }
    const std::vector<std::string>& names() const { return m_names; }

  private:
    std::unique_ptr<KeyGrabber> m_grabber;
    std::vector<ShortcutState> m_seen;
    std::vector<std::string> m_names;
};

constexpr auto P = ShortcutState::pressed;
constexpr auto R = ShortcutState::released;

TEST_F(KeyGrabs, FireOncePerPressAndOncePerRelease) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<ShortcutState> seen;
    };
    // Each row releases all that it presses, since a modifier left down would turn the next row
    // into another combination. Letting go of Alt before T must still give exactly one release.
    const Case cases[] = {
        {"press and release",
         {{XK_Alt_L, true}, {XK_t, true}, {XK_t, false}, {XK_Alt_L, false}},
         {P, R}},
        {"pressed twice while Alt stays down",
         {{XK_Alt_L, true},
          {XK_t, true},
          {XK_t, false},
          {XK_t, true},
          {XK_t, false},
          {XK_Alt_L, false}},
         {P, R, P, R}},
        {"Alt let go before T",
         {{XK_Alt_L, true}, {XK_t, true}, {XK_Alt_L, false}, {XK_t, false}},
         {P, R}},
        {"T alone", {{XK_t, true}, {XK_t, false}}, {}},
        {"Shift+Alt+T is another combination",
         {{XK_Shift_L, true},
          {XK_Alt_L, true},
          {XK_t, true},
          {XK_t, false},
          {XK_Alt_L, false},
          {XK_Shift_L, false}},
         {}},
    };
    grab("Alt+T");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list keeps growing over the rows, so only its new tail is compared: the first row
        // leaves 2 entries, and the second is read from index 2 on.
        const std::size_t before = seen().size();
        send(c.keys);
        std::vector<ShortcutState> now(seen().begin() + static_cast<long>(before), seen().end());
        EXPECT_EQ(now, c.seen);
    }
    for (const auto& name : names())
        EXPECT_EQ(name, "Alt+T");
}

// Counts the presses of one key that reach the root window, the server's repeats included.
struct PressCounter {
    KeyCode keycode = 0;
    int presses = 0;

    // GDK passes the native X event along with the pointer given at registration, here the counter
    // itself. Returning GDK_FILTER_CONTINUE leaves the event for the grab's own filter;
    // GDK_FILTER_REMOVE would swallow it.
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<PressCounter*>(data);
        const auto* event = static_cast<XEvent*>(native);
        if (event->type == KeyPress && event->xkey.keycode == self->keycode)
            ++self->presses;
        return GDK_FILTER_CONTINUE;
    }
};

TEST_F(KeyGrabs, FireOnceWhileTheCombinationIsHeldDown) {
    // The server repeats a held key once its repeat delay has passed: a short one for this test.
    Display* display = x_display();
    unsigned delay = 0;
    unsigned interval = 0;
    // The old rate is read before anything changes, because it is needed to restore the server at
    // the end.
    ASSERT_TRUE(XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval));
    // The first repeat comes after 30 ms and the next ones every 10 ms.
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 30, 10);
    XAutoRepeatOn(display);

    // Filters run in the order they were added: this one sees every press before the grab's.
    PressCounter counter{.keycode = XKeysymToKeycode(display, XK_t)};
    GdkWindow* root = gdk_get_default_root_window();
    gdk_window_add_filter(root, &PressCounter::filter, &counter);
    grab("Alt+T");
    send({{XK_Alt_L, true}, {XK_t, true}});
    // Four presses are the real one and three repeats. The outcome is stored and asserted only
    // after the cleanup, since a failed assertion here would leave the key down, the rate changed
    // and the filter in place.
    const bool repeated = wait_until([&] { return counter.presses >= 4; });
    send({{XK_t, false}, {XK_Alt_L, false}});
    // The filter points to a local variable, so it must go before the test returns. GDK finds it
    // by function and data together.
    gdk_window_remove_filter(root, &PressCounter::filter, &counter);
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval);
    XSync(display, False);

    ASSERT_TRUE(repeated) << "the server did not repeat the held key";
    EXPECT_EQ(seen(), (std::vector<ShortcutState>{P, R}));
}

// X counts active locks among the modifiers, and a grab matches one exact set of them. Alt+T with
// Num Lock on is therefore a different combination to the server, as is each mix of locks.
TEST_F(KeyGrabs, FireWhateverLockKeyIsOn) {
    grab("Alt+T");
    for (const KeySym lock : {XK_Num_Lock, XK_Caps_Lock, XK_Scroll_Lock}) {
        SCOPED_TRACE(XKeysymToString(lock));
        const std::size_t before = seen().size();
        tap(lock);  // on
        send({{XK_Alt_L, true}, {XK_t, true}, {XK_t, false}, {XK_Alt_L, false}});
        tap(lock);  // off again
        EXPECT_EQ(seen().size(), before + 2);
    }
    // Two locks at once.
    tap(XK_Num_Lock);
    tap(XK_Caps_Lock);
    const std::size_t before = seen().size();
    send({{XK_Alt_L, true}, {XK_t, true}, {XK_t, false}, {XK_Alt_L, false}});
    tap(XK_Caps_Lock);
    tap(XK_Num_Lock);
    EXPECT_EQ(seen().size(), before + 2);
}

TEST_F(KeyGrabs, RefuseACombinationThatIsAlreadyHeld) {
    grab("Alt+T");
    // The other spelling names the same combination, and the error repeats the text as the caller
    // wrote it.
    auto again = grabber().add("alt+t", nullptr);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "the shortcut alt+t is already registered");

    // Another client holds Ctrl+Alt+F7.
    Display* other = XOpenDisplay(nullptr);
    // A second connection counts as another client, and the server refuses a key and modifier pair
    // that another client has grabbed.
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_F7), ControlMask | Mod1Mask,
             DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    // Xlib buffers requests, so this waits until the server has handled the grab; otherwise the
    // grabber's request could get there first.
    XSync(other, False);
    auto taken = grabber().add("Ctrl+Alt+F7", nullptr);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message,
              "the shortcut Ctrl+Alt+F7 is already in use by another application");
    EXPECT_FALSE(grabber().contains("Ctrl+Alt+F7"));
    // Closing the connection releases its grabs. The earlier refusal must have left nothing
    // behind, or the same accelerator could not be added below.
    XCloseDisplay(other);

    // Once the other client has let go, the combination is free.
    drain();
    auto free = grabber().add("Ctrl+Alt+F7", nullptr);
    EXPECT_TRUE(free) << free.error().message;
}

TEST_F(KeyGrabs, StopFiringOnceRemoved) {
    grab("Alt+T");
    ASSERT_TRUE(grabber().remove("Alt+T"));
    send({{XK_Alt_L, true}, {XK_t, true}, {XK_t, false}, {XK_Alt_L, false}});
    EXPECT_TRUE(seen().empty());
    auto gone = grabber().remove("Alt+T");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "the shortcut Alt+T is not registered");
}

}  // namespace
}  // namespace tvq::shell
