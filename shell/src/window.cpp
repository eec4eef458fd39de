// Windows addressed by label, each holding one web view of the shared web context.

#include <fmt/format.h>

#include "app_impl.hpp"
#include "tvq/shell/capabilities.hpp"

namespace tvq::shell {

namespace {

// Passes not_found as the code, so that callers can tell an unknown label from an operation that
// was refused.
Unexpected no_window(std::string_view label) {
    return tvq::unexpected(fmt::format("window not found: {}", label), Errc::not_found);
}

// Keeps the newest press for start_dragging, which has to hand GTK the button, position and time
// of a real press. The event is only valid during this handler, hence the copy; the state owns it
// until the next press or its own destruction.
gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    if (state->last_press) gdk_event_free(state->last_press);
    state->last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    return FALSE;  // the page still gets the press
}

// Our windows only ever show our own origin. Anything else is refused here; opening links in
// the system browser is the shell-open plug-in's business.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    const auto* self = static_cast<const App::Impl*>(data);
    // Response decisions are of another class, so they must leave before the cast below. FALSE
    // hands them to WebKit's default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A request for a new window is refused whatever its address, even on our own origin. TRUE
    // tells WebKit that the decision has been made here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_own_origin(self->context.page.origin(), uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// Only the notification permission is ever granted, and only to our own pages; every other
// request (camera, location, ...) is left to WebKit, which denies it.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    const auto* self = static_cast<const App::Impl*>(data);
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
    // The view's address is read at the time of the request, so the answer depends on the page
    // shown now and not on what the window first loaded. Without a notifications object the
    // request is denied outright.
    if (self->notifications &&
        may_notify(true, self->context.page.origin(), webkit_web_view_get_uri(view))) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return TRUE;
}

// The signal brings no label, so the window is found by comparing view pointers. Every path
// returns TRUE, which keeps WebKit from showing a notification of its own, also when this one is
// dropped because no window matches.
gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer data) {
    auto* self = static_cast<App::Impl*>(data);
    if (!self->notifications) return TRUE;
    for (const auto& [label, state] : self->windows) {
        if (state->view == view) {
            self->notifications->show(notification, label);
            break;
        }
    }
    return TRUE;
}

}  // namespace

// Handlers go first because some of them hold a pointer to this state. The destroy handler must be
// off before gtk_widget_destroy, or it would call on_window_destroyed and look the window up in
// the map while its entry is being removed. When GTK itself destroyed the window,
// on_window_destroyed has already nulled window and view, and those parts are skipped.
WindowState::~WindowState() {
    if (content_manager && channel_handler) {
        g_signal_handler_disconnect(content_manager.get(), channel_handler);
    }
    if (view) {
        for (gulong id : view_handlers) g_signal_handler_disconnect(view, id);
    }
    if (last_press) gdk_event_free(last_press);
    if (window) {
        if (destroy_handler) g_signal_handler_disconnect(window, destroy_handler);
        gtk_widget_destroy(GTK_WIDGET(window));
    }
}

WebKitWebView* App::Impl::create_view(WindowState& state, WebKitWebView* related) {
    // The content manager can only be given to a view at construction, so it is made and has its
    // channel attached before the view exists.
    state.content_manager =
        GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    attach_channel(state);
    // Views share one web process through `related-view`; the first is made on the context. A
    // related view takes the automation mark from the view it is related to.
    GObject* obj = related ? G_OBJECT(g_object_new(
                                 WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                 "user-content-manager", state.content_manager.get(), nullptr))
                           : G_OBJECT(g_object_new(
                                 WEBKIT_TYPE_WEB_VIEW, "web-context", web_context.get(),
                                 "user-content-manager", state.content_manager.get(),
                                 "is-controlled-by-automation", options.automation, nullptr));
    auto* view = WEBKIT_WEB_VIEW(obj);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, options.developer_extras);
    // With the developer extras, the page's console also reaches the program's standard output,
    // where test runs keep it.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.developer_extras);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    // Handlers that get &state rely on its address staying put: create_window allocates the state
    // on the heap and later moves only the unique_ptr into the map. The ids are kept for the
    // destructor to disconnect.
    state.view_handlers.push_back(
        g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this));
    state.view_handlers.push_back(
        g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &state));
    state.view_handlers.push_back(
        g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this));
    state.view_handlers.push_back(
        g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), this));
    // A WebDriver session closing its top-level browsing context closes the window.
    state.view_handlers.push_back(g_signal_connect(
        view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
            auto* ws = static_cast<WindowState*>(data);
            // Asks for the close as the title bar button would, so the usual destroy handler does
            // the cleanup.
            if (ws->window) gtk_window_close(ws->window);
        }),
        &state));
    return view;
}

// The label is checked before any widget is made, so a refused call leaves nothing behind. The
// window, its view and their handlers are then set up on a state outside the map, which is added
// near the end.
Result<void> App::Impl::create_window(const WindowConfig& config) {
    assert_main_thread();
    if (config.label.empty()) return tvq::unexpected("a window needs a label");
    if (find(config.label)) {
        return tvq::unexpected(fmt::format("a window with the label {} already exists",
                                           config.label));
    }
    auto state = std::make_unique<WindowState>();
    state->label = config.label;
    state->ends_loop_on_close = config.ends_loop_on_close;

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(widget);
    state->window = window;
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    // One positive minimum is enough to set the hint, and the other is then passed on as it
    // stands.
    if (config.min_width > 0 || config.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = config.min_width;
        hints.min_height = config.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    gtk_window_set_accept_focus(window, config.focus);
    // The dialog hint is set only when both are off; a window that allows either one keeps the
    // normal type. Window managers expect the hint before the window is shown.
    if (!config.minimizable && !config.maximizable) {
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    }
    if (config.maximized) gtk_window_maximize(window);

    WebKitWebView* related = nullptr;
    // Any existing view will do, so the first one found is taken. The new state is not in the map
    // yet and cannot be picked; for the first window related stays null.
    for (const auto& [label, other] : windows) {
        if (other->view) {
            related = other->view;
            break;
        }
    }
    WebKitWebView* view = create_view(*state, related);
    state->view = view;
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    // Carries its own copy of the label because on_window_destroyed erases the state and the map
    // key while still holding a reference to the label. GLib deletes it through the closure's
    // notify function once the handler is gone.
    struct Closing {
        App::Impl* self;
        std::string label;
    };
    state->destroy_handler = g_signal_connect_data(
        window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* closing = static_cast<Closing*>(data);
            closing->self->on_window_destroyed(closing->label);
        }),
        new Closing{this, config.label},
        [](gpointer data, GClosure*) { delete static_cast<Closing*>(data); }, G_CONNECT_DEFAULT);

    // Drops one leading slash, since starts_with gives 1 or 0 as the offset: "/settings" and
    // "settings" both load origin/settings, and an empty url loads the origin with a slash.
    std::string uri = fmt::format("{}/{}", context.page.origin(),
                                  std::string_view(config.url).substr(config.url.starts_with('/')));
    webkit_web_view_load_uri(view, uri.c_str());
    // The view is shown by itself because presenting a window does not show its children. A window
    // configured as invisible still loads its page and has its view ready for a later show().
    gtk_widget_show(GTK_WIDGET(view));
    windows.emplace(config.label, std::move(state));
    if (config.visible) gtk_window_present(window);
    return {};
}

// Reached from the destroy signal, for instance after a click on the close button. An unknown
// label is ignored.
void App::Impl::on_window_destroyed(const std::string& label) {
    auto it = windows.find(label);
    if (it == windows.end()) return;
    // GTK is already tearing the window down: forget it without destroying it again.
    it->second->window = nullptr;
    it->second->view = nullptr;
    // Read before the erase, which destroys the state. With windows main (ends_loop_on_close set)
    // and help, closing help keeps the loop running, while closing main ends it even if help is
    // still open. The running flag matters because gtk_main_quit must not be called outside a main
    // loop.
    const bool ends_loop = it->second->ends_loop_on_close;
    windows.erase(it);
    if ((ends_loop || windows.empty()) && running) gtk_main_quit();
}

Result<void> App::create_window(const WindowConfig& config) { return m_impl->create_window(config); }

bool App::has_window(std::string_view label) const { return m_impl->find(label) != nullptr; }

std::vector<std::string> App::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, state] : m_impl->windows) labels.push_back(label);
    return labels;
}

// Defines an App method that finds the window, or returns not_found, and then runs body with state
// and window in scope. A body may return an error of its own. Commas in a body must stand inside
// parentheses, as braces do not keep the preprocessor from splitting the argument there.
#define TVQ_WINDOW_OP(name, body)                                \
    Result<void> App::name(std::string_view label) {             \
        m_impl->assert_main_thread();                            \
        WindowState* state = m_impl->find(label);                \
        if (!state || !state->window) return no_window(label);   \
        GtkWindow* window = state->window;                       \
        body;                                                    \
        return {};                                               \
    }

TVQ_WINDOW_OP(show, gtk_widget_show(GTK_WIDGET(window)))
TVQ_WINDOW_OP(hide, gtk_widget_hide(GTK_WIDGET(window)))
TVQ_WINDOW_OP(close, gtk_window_close(window))
TVQ_WINDOW_OP(set_focus, gtk_window_present(window))
TVQ_WINDOW_OP(minimize, gtk_window_iconify(window))
TVQ_WINDOW_OP(unminimize, gtk_window_deiconify(window))
TVQ_WINDOW_OP(toggle_maximize, {
    if (gtk_window_is_maximized(window)) {
        // The window manager carries out both requests later, so the state tested above may lag
        // behind a call made just before.
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
})
TVQ_WINDOW_OP(start_dragging, {
    GdkEvent* press = state->last_press;
    if (press == nullptr || press->type != GDK_BUTTON_PRESS) {
        // Double and triple clicks reach on_button_press too and replace the stored press with an
        // event of another type, so a drag asked for right after one ends here.
        return tvq::unexpected("no mouse button is pressed on the window");
    }
    const GdkEventButton& button = press->button;
    gtk_window_begin_move_drag(window, static_cast<gint>(button.button),
                               static_cast<gint>(button.x_root), static_cast<gint>(button.y_root),
                               button.time);
})

TVQ_WINDOW_OP(center, gtk_window_set_position(window, GTK_WIN_POS_CENTER_ALWAYS);
              gtk_window_set_position(window, GTK_WIN_POS_NONE))

#undef TVQ_WINDOW_OP

#define TVQ_WINDOW_QUERY(name, type, expr)                        \
    Result<type> App::name(std::string_view label) const {        \
        WindowState* state = m_impl->find(label);                 \
        if (!state || !state->window) return no_window(label);    \
        GtkWindow* window = state->window;                        \
        return expr;                                              \
    }

namespace {
// The GDK window exists only once the widget is realized. Before that the answer is false for any
// flag, so a window that was never shown counts as neither minimized nor fullscreen.
bool window_state_has(GtkWindow* window, GdkWindowState flag) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk != nullptr && (gdk_window_get_state(gdk) & flag) != 0;
}
}  // namespace

// Reads GTK's own show and hide flag, so a minimized window still counts as visible.
TVQ_WINDOW_QUERY(is_visible, bool, static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window))))
TVQ_WINDOW_QUERY(is_maximized, bool, static_cast<bool>(gtk_window_is_maximized(window)))
TVQ_WINDOW_QUERY(is_minimized, bool, window_state_has(window, GDK_WINDOW_STATE_ICONIFIED))
TVQ_WINDOW_QUERY(is_focused, bool, static_cast<bool>(gtk_window_is_active(window)))
TVQ_WINDOW_QUERY(is_decorated, bool, static_cast<bool>(gtk_window_get_decorated(window)))
TVQ_WINDOW_QUERY(is_resizable, bool, static_cast<bool>(gtk_window_get_resizable(window)))
TVQ_WINDOW_QUERY(title, std::string, std::string(gtk_window_get_title(window) ? gtk_window_get_title(window) : ""))

TVQ_WINDOW_QUERY(is_fullscreen, bool, window_state_has(window, GDK_WINDOW_STATE_FULLSCREEN))
TVQ_WINDOW_QUERY(is_always_on_top, bool, window_state_has(window, GDK_WINDOW_STATE_ABOVE))
TVQ_WINDOW_QUERY(is_closable, bool, static_cast<bool>(gtk_window_get_deletable(window)))
TVQ_WINDOW_QUERY(scale_factor, double,
                 static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window))))

namespace {
// With frame set, the size includes the window manager's decorations. A window that is not
// realized has no frame to measure, so it falls through to the plain size and both queries give
// the same numbers.
std::pair<int, int> size_of(GtkWindow* window, bool frame) {
    int width = 0;
    int height = 0;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (frame && gdk != nullptr) {
        GdkRectangle extents{};
        gdk_window_get_frame_extents(gdk, &extents);
        return {extents.width, extents.height};
    }
    gtk_window_get_size(window, &width, &height);
    return {width, height};
}
}  // namespace

using WindowSize = std::pair<int, int>;
// The alias is needed because the comma in std::pair<int, int> would split the macro argument in
// two.
TVQ_WINDOW_QUERY(inner_size, WindowSize, size_of(window, false))
TVQ_WINDOW_QUERY(outer_size, WindowSize, size_of(window, true))

#undef TVQ_WINDOW_QUERY

Result<void> App::set_size(std::string_view label, int width, int height) {
    WindowState* state = m_impl->find(label);
    if (!state || !state->window) return no_window(label);
    // GTK accepts only positive sizes here, so 800 by 0 is refused. The label is looked up first,
    // and an unknown window is reported as such even when the size is bad too.
    if (width <= 0 || height <= 0) return tvq::unexpected("a window size must be positive");
    gtk_window_resize(state->window, width, height);
    return {};
}

// Negative coordinates are passed on, as a monitor may lie left of or above the origin. The move
// is only a request: success means that it was made, not that the window manager followed it.
Result<void> App::set_position(std::string_view label, int x, int y) {
    WindowState* state = m_impl->find(label);
    if (!state || !state->window) return no_window(label);
    gtk_window_move(state->window, x, y);
    return {};
}

}  // namespace tvq::shell
