// The global-shortcut plug-in: passive grabs of key combinations on the X11 root window, seen
// through a GDK filter on that window.
//
// A grab only matches the exact modifier state it names, so each combination is grabbed once for
// every state of the lock keys (Caps Lock, Num Lock, Scroll Lock). Holding a key makes the server
// repeat it; with detectable auto-repeat that arrives as further presses without releases, which
// are dropped while the combination is held.

#include "plugins/global_shortcut.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "app_impl.hpp"
#include "plugins/accelerator.hpp"
#include "tvq/shell/plugins.hpp"

// Xlib defines macros (None, Bool, Status, KeyPress...): included after everything else.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace tvq::shell {

namespace {

// An event's state also carries pointer button and keyboard group bits. Masking with these eight
// keeps them from spoiling the comparison in on_press.
constexpr unsigned all_modifiers =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// The modifier bit a key is mapped to (Mod1Mask for Alt_L on most keyboards), or 0.
unsigned modifier_mask_of(Display* display, const XModifierKeymap* map, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display, sym);
    // Unused slots of the modifier map hold keycode 0, so a key the keyboard lacks must leave here
    // or it would match an empty slot.
    if (code == 0 || map == nullptr)
        return 0;
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            // The map is eight rows of max_keypermod keycodes, and the row number is the bit
            // number: a hit in row 3 gives 1 << 3, which is Mod1Mask.
            if (map->modifiermap[mod * map->max_keypermod + k] == code)
                return 1U << mod;
        }
    }
    return 0;
}

// Alt and Super fall back to their customary bits when the map does not list their left key. A
// lock key that is not mapped stays 0 and adds no grab variants.
struct ModifierMasks {
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    unsigned num_lock = 0;
    unsigned scroll_lock = 0;
};

ModifierMasks read_modifier_masks(Display* display) {
    ModifierMasks masks;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (unsigned alt = modifier_mask_of(display, map, XK_Alt_L))
        masks.alt = alt;
    if (unsigned super = modifier_mask_of(display, map, XK_Super_L))
        masks.super = super;
    masks.num_lock = modifier_mask_of(display, map, XK_Num_Lock);
    masks.scroll_lock = modifier_mask_of(display, map, XK_Scroll_Lock);
    // XGetModifierMapping hands the map over to its caller, who must release it.
    if (map)
        XFreeModifiermap(map);
    return masks;
}

// One registered combination. Keycode and modifiers together identify it; the other masks only
// serve to grab it and to match its events.
struct Grab {
    std::string accelerator;         // as registered
    unsigned modifiers = 0;          // X modifier mask the combination names
    unsigned ignored = 0;            // the lock-key masks
    std::vector<unsigned> variants;  // modifiers | each combination of the lock masks
    KeyCode keycode = 0;
    KeyGrabber::Handler handler;
    // Set by the first press and cleared by the release, so the handler hears one of each however
    // long the key is down.
    bool held = false;
};

}  // namespace

// The state behind KeyGrabber. GDK keeps its address as the filter's data, so it must not move
// while the filter is installed.
struct KeyGrabber::Impl {
    GdkDisplay* display = nullptr;
    Display* xdisplay = nullptr;
    Window root = 0;
    GdkWindow* root_window = nullptr;
    bool filtering = false;
    bool detectable_repeat = false;
    std::vector<std::unique_ptr<Grab>> grabs;

    // The filter goes first, so that no event can reach an object being torn down. The flush sends
    // the buffered ungrab requests without waiting for the event loop to do it.
    ~Impl() {
        if (filtering)
            gdk_window_remove_filter(root_window, &Impl::filter, this);
        gdk_x11_display_error_trap_push(display);
        for (const auto& grab : grabs)
            ungrab(*grab);
        gdk_x11_display_error_trap_pop_ignored(display);
        XFlush(xdisplay);
    }

    // Releases every variant, whether or not the server granted it. Callers hold an error trap
    // around this.
    void ungrab(const Grab& grab) const {
        for (unsigned variant : grab.variants)
            XUngrabKey(xdisplay, grab.keycode, variant, root);
    }

    // Compares what the text resolved to and not the text, so two spellings of one combination
    // count as the same grab.
    Grab* find(KeyCode keycode, unsigned modifiers) const {
        for (const auto& grab : grabs) {
            if (grab->keycode == keycode && grab->modifiers == modifiers)
                return grab.get();
        }
        return nullptr;
    }

    // The grab an accelerator text names, or the reason there is none.
    struct Resolved {
        unsigned modifiers = 0;
        unsigned ignored = 0;
        KeyCode keycode = 0;
    };
    // Goes from text to key name to keysym to keycode, then maps the named modifiers to this
    // keyboard's bits. The modifier map is read anew on each call.
    Result<Resolved> resolve(std::string_view text) const {
        auto accelerator = shortcut::parse_accelerator(text);
        if (!accelerator)
            return tvq::unexpected(std::move(accelerator).error());
        const KeySym sym = XStringToKeysym(accelerator->key.c_str());
        const KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay, sym);
        if (keycode == 0) {
            return tvq::unexpected(
                fmt::format("the shortcut {} names a key this keyboard does not have", text));
        }
        const ModifierMasks masks = read_modifier_masks(xdisplay);
        Resolved resolved;
        resolved.keycode = keycode;
        if (accelerator->modifiers & shortcut::shift)
            resolved.modifiers |= ShiftMask;
        if (accelerator->modifiers & shortcut::control)
            resolved.modifiers |= ControlMask;
        if (accelerator->modifiers & shortcut::alt)
            resolved.modifiers |= masks.alt;
        if (accelerator->modifiers & shortcut::super)
            resolved.modifiers |= masks.super;
        // With Num Lock on Mod2 and Scroll Lock unmapped this is 0x02 | 0x10 = 0x12. A bit the
        // combination itself names is taken out, since it must then be matched and not ignored.
        resolved.ignored = (LockMask | masks.num_lock | masks.scroll_lock) & ~resolved.modifiers;
        return resolved;
    }

    // The press is the user's doing: it counts as the latest interaction with this
    // application, as a key press on one of its windows would. Window managers weigh a focus
    // request against that time.
    void note_user_time(Time time) const {
        GList* toplevels = gdk_screen_get_toplevel_windows(gdk_display_get_default_screen(display));
        for (GList* it = toplevels; it != nullptr; it = it->next) {
            auto* window = static_cast<GdkWindow*>(it->data);
            if (GDK_IS_X11_WINDOW(window) &&
                gdk_window_get_window_type(window) == GDK_WINDOW_TOPLEVEL) {
                gdk_x11_window_set_user_time(window, static_cast<guint32>(time));
            }
        }
        // Only the list cells belong to the caller; the windows in it do not.
        g_list_free(toplevels);
    }

    // GDK_FILTER_REMOVE ends GDK's handling of a press that matched; others continue on their
    // normal way.
    GdkFilterReturn on_press(const XKeyEvent& event) {
        for (const auto& grab : grabs) {
            // Ctrl+Shift with Num Lock on arrives as 0x15; without the ignored 0x12 that leaves
            // 0x05, which is Ctrl+Shift.
            const unsigned state = event.state & all_modifiers & ~grab->ignored;
            if (grab->keycode != event.keycode || state != grab->modifiers)
                continue;
            if (grab->held)
                return GDK_FILTER_REMOVE;  // the server repeating a held key
            // Both this and the user time are set before the handler runs: the grab may be gone
            // afterwards, and a focus request made by the handler should already count as the
            // user's.
            grab->held = true;
            note_user_time(event.time);
            // The handler may remove this very grab: it runs on copies.
            const Handler handler = grab->handler;
            const ShortcutEvent pressed{grab->accelerator, ShortcutState::pressed};
            if (handler)
                handler(pressed);
            // Leaving at once is required: the handler may have added or removed grabs, which
            // invalidates the loop's iterators.
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    GdkFilterReturn on_release(const XKeyEvent& event) {
        for (const auto& grab : grabs) {
            // The modifiers may have come up first: the held key alone decides.
            if (grab->keycode != event.keycode || !grab->held)
                continue;
            // The grab stays held here, so the press that follows is dropped in on_press as a
            // repeat.
            if (!detectable_repeat && is_repeat(event))
                return GDK_FILTER_REMOVE;
            grab->held = false;
            const Handler handler = grab->handler;
            const ShortcutEvent released{grab->accelerator, ShortcutState::released};
            if (handler)
                handler(released);
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    // Without detectable auto-repeat a repeat is a release followed at once by a press of the
    // same key at the same time.
    bool is_repeat(const XKeyEvent& release) const {
        // XPeekEvent blocks on an empty queue, so the count is checked first. QueuedAfterReading
        // also takes in what has already arrived on the connection.
        if (XEventsQueued(xdisplay, QueuedAfterReading) == 0)
            return false;
        XEvent next;
        // Peeking leaves the press in the queue, to come through the filter in its turn.
        XPeekEvent(xdisplay, &next);
        return next.type == KeyPress && next.xkey.keycode == release.keycode &&
               next.xkey.time == release.time;
    }

    // The C entry point GDK calls for events on the root window. On X11 the native event is an
    // XEvent, and `data` is the Impl given to gdk_window_add_filter.
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const auto* event = static_cast<XEvent*>(native);
        if (event->type == KeyPress)
            return self->on_press(event->xkey);
        if (event->type == KeyRelease)
            return self->on_release(event->xkey);
        return GDK_FILTER_CONTINUE;
    }
};

KeyGrabber::KeyGrabber(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here, where Impl is complete, because destroying the unique_ptr needs its full type.
KeyGrabber::~KeyGrabber() = default;

Result<std::unique_ptr<KeyGrabber>> KeyGrabber::create() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return tvq::unexpected("global shortcuts need an open display");
    // The gdk_x11 calls below work only on an X11 display, so other backends must be turned away
    // before them.
    if (!GDK_IS_X11_DISPLAY(display)) {
        return tvq::unexpected(
            "global shortcuts need an X11 display, and this session's display is not X11");
    }
    auto impl = std::make_unique<Impl>();
    impl->display = display;
    impl->xdisplay = gdk_x11_display_get_xdisplay(display);
    impl->root_window = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
    impl->root = gdk_x11_window_get_xid(impl->root_window);
    Bool supported = False;
    // The call's result and `supported` must both be true; otherwise on_release falls back to
    // is_repeat. The setting applies to the whole X connection, not only to grabbed keys.
    impl->detectable_repeat =
        XkbSetDetectableAutoRepeat(impl->xdisplay, True, &supported) && supported;
    return std::unique_ptr<KeyGrabber>(new KeyGrabber(std::move(impl)));
}

// Resolves the text, rules out a duplicate, grabs all lock variants and only then stores the grab,
// so a failure leaves the list unchanged.
Result<void> KeyGrabber::add(std::string_view accelerator, Handler handler) {
    auto resolved = m_impl->resolve(accelerator);
    if (!resolved)
        return tvq::unexpected(std::move(resolved).error());
    // The server lets a client grab its own combination again without an error, so a duplicate has
    // to be caught here.
    if (m_impl->find(resolved->keycode, resolved->modifiers) != nullptr) {
        return tvq::unexpected(fmt::format("the shortcut {} is already registered", accelerator));
    }

    auto grab = std::make_unique<Grab>();
    grab->accelerator = std::string(accelerator);
    grab->modifiers = resolved->modifiers;
    grab->ignored = resolved->ignored;
    grab->keycode = resolved->keycode;
    grab->handler = std::move(handler);
    std::vector<unsigned> locks;
    // Splits the mask into single bits: 0x12 gives 0x02 and 0x10. The test for 0 ends the loop
    // should the bit be shifted out at the top.
    for (unsigned bit = 1; bit != 0 && bit <= grab->ignored; bit <<= 1) {
        if (grab->ignored & bit)
            locks.push_back(bit);
    }
    // Each bit of `subset` switches one lock on or off. Ctrl (0x04) with locks 0x02 and 0x10 gives
    // 0x04, 0x06, 0x14 and 0x16; three locks give eight variants, the most there can be.
    for (unsigned subset = 0; subset < (1U << locks.size()); ++subset) {
        unsigned variant = grab->modifiers;
        for (std::size_t i = 0; i < locks.size(); ++i) {
            if (subset & (1U << i))
                variant |= locks[i];
        }
        grab->variants.push_back(variant);
    }

    // A combination another client holds answers BadAccess; the trap collects it after a sync.
    gdk_x11_display_error_trap_push(m_impl->display);
    for (unsigned variant : grab->variants) {
        // Asynchronous modes keep keyboard and pointer events flowing while the grab is active.
        // With owner_events False the events are reported on the root window, where the filter
        // listens.
        XGrabKey(m_impl->xdisplay, grab->keycode, variant, m_impl->root, False, GrabModeAsync,
                 GrabModeAsync);
    }
    const int error = gdk_x11_display_error_trap_pop(m_impl->display);
    if (error != 0) {
        // Some variants may have been granted before another failed. All are released, so that no
        // half of the combination stays taken.
        gdk_x11_display_error_trap_push(m_impl->display);
        m_impl->ungrab(*grab);
        gdk_x11_display_error_trap_pop_ignored(m_impl->display);
        if (error == BadAccess) {
            return tvq::unexpected(fmt::format(
                "the shortcut {} is already in use by another application", accelerator));
        }
        return tvq::unexpected(
            fmt::format("the shortcut {} cannot be registered (X error {})", accelerator, error));
    }

    // Installed once, with the first successful grab, and kept until the destructor even when no
    // grabs remain.
    if (!m_impl->filtering) {
        gdk_window_add_filter(m_impl->root_window, &Impl::filter, m_impl.get());
        m_impl->filtering = true;
    }
    m_impl->grabs.push_back(std::move(grab));
    return {};
}

Result<void> KeyGrabber::remove(std::string_view accelerator) {
    auto resolved = m_impl->resolve(accelerator);
    if (!resolved)
        return tvq::unexpected(std::move(resolved).error());
    auto& grabs = m_impl->grabs;
    for (auto it = grabs.begin(); it != grabs.end(); ++it) {
        if ((*it)->keycode == resolved->keycode && (*it)->modifiers == resolved->modifiers) {
            gdk_x11_display_error_trap_push(m_impl->display);
            // Must come before the erase, which destroys the list of variants to release.
            m_impl->ungrab(**it);
            gdk_x11_display_error_trap_pop_ignored(m_impl->display);
            grabs.erase(it);
            return {};
        }
    }
    return tvq::unexpected(fmt::format("the shortcut {} is not registered", accelerator),
                           Errc::not_found);
}

// A text that cannot be resolved answers false, not an error.
bool KeyGrabber::contains(std::string_view accelerator) const {
    auto resolved = m_impl->resolve(accelerator);
    return resolved && m_impl->find(resolved->keycode, resolved->modifiers) != nullptr;
}

// --- The plug-in --------------------------------------------------------------------------------

namespace {

// Ties the grabber to the application: it creates the grabber on first use and passes the App to
// the handlers.
class GlobalShortcutPlugin final : public Plugin {
  public:
    [[nodiscard]] std::string_view name() const override { return "global-shortcut"; }

    // Nothing is grabbed until a shortcut is registered, so a display without grabs still
    // builds.
    Result<void> init(App& app, const nlohmann::ordered_json&) override {
        m_app = &app;
        return {};
    }

    Result<void> add(std::string_view accelerator, ShortcutHandler handler) {
        if (!m_grabber) {
            // A failed creation leaves m_grabber empty, so the next registration tries again.
            auto grabber = KeyGrabber::create();
            if (!grabber)
                return tvq::unexpected(std::move(grabber).error());
            m_grabber = std::move(*grabber);
        }
        // The lambda captures the App pointer that init stored, so init must have run before a
        // shortcut is added.
        App* app = m_app;
        return m_grabber->add(accelerator,
                              [app, handler = std::move(handler)](const ShortcutEvent& event) {
                                  if (handler)
                                      handler(*app, event);
                              });
    }

    Result<void> remove(std::string_view accelerator) {
        // Without a grabber nothing was ever registered, so this answers as KeyGrabber::remove
        // does for an unknown combination.
        if (!m_grabber) {
            return tvq::unexpected(fmt::format("the shortcut {} is not registered", accelerator),
                                   Errc::not_found);
        }
        return m_grabber->remove(accelerator);
    }

  private:
    App* m_app = nullptr;
    std::unique_ptr<KeyGrabber> m_grabber;
};

// Finds the plug-in by its type, not its name; null when the application does not carry it.
GlobalShortcutPlugin* global_shortcuts(App& app) {
    for (const auto& plugin : impl_of(app).plugins) {
        if (auto* shortcuts = dynamic_cast<GlobalShortcutPlugin*>(plugin.get()))
            return shortcuts;
    }
    return nullptr;
}

Unexpected no_plugin() {
    return tvq::unexpected("global shortcuts need the global-shortcut plug-in", Errc::not_found);
}

}  // namespace

std::unique_ptr<Plugin> make_global_shortcut_plugin() {
    return std::make_unique<GlobalShortcutPlugin>();
}

Result<void> register_global_shortcut(App& app, std::string_view accelerator,
                                      ShortcutHandler handler) {
    // The grab list has no lock and GDK is called directly, so registering and unregistering
    // belong on the main thread.
    impl_of(app).assert_main_thread();
    GlobalShortcutPlugin* shortcuts = global_shortcuts(app);
    if (shortcuts == nullptr)
        return no_plugin();
    return shortcuts->add(accelerator, std::move(handler));
}

Result<void> unregister_global_shortcut(App& app, std::string_view accelerator) {
    impl_of(app).assert_main_thread();
    GlobalShortcutPlugin* shortcuts = global_shortcuts(app);
    if (shortcuts == nullptr)
        return no_plugin();
    return shortcuts->remove(accelerator);
}

}  // namespace tvq::shell
