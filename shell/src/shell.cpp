/*
 * Assembles an application from the parts a builder collects and runs it on the GTK main loop.
 * build() checks the context, moves the parts into App::Impl, makes the web context and then
 * initialises the builder's plug-ins, so an App is handed out only when these steps succeed.
 * App::run() leaves the windows and the setup hook to an idle callback inside the loop, and tells
 * the plug-ins once the loop has ended. The exit code is shared state: exit() or a failed window
 * sets it, and run() returns it.
 */
#include "tvq/shell/shell.hpp"

#include <glib.h>
#include <gtk/gtk.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "app_impl.hpp"
#include "plugins/core_plugins.hpp"

namespace tvq::shell {

namespace {

// Only joins the text, as in "/base" and "app" to "/base/app"; no directory is created here.
std::string user_dir(const char* base, std::string_view identifier) {
    std::string dir = base;
    dir += '/';
    dir += identifier;
    return dir;
}

}  // namespace

// --- Builder ------------------------------------------------------------------------------------

Builder::Builder() = default;
Builder::~Builder() = default;

// A plug-in whose name is already taken replaces the earlier one in its slot, so the order of
// initialisation holds: A, B and then a new A leaves new A, B. The pointer must not be null, since
// its name is read.
Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    for (auto& existing : m_plugins) {
        if (existing->name() == plugin->name()) {
            existing = std::move(plugin);
            return *this;
        }
    }
    m_plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    m_handler = std::move(handler);
    return *this;
}

Builder& Builder::options(Options options) {
    m_options = options;
    return *this;
}

Result<std::unique_ptr<App>> Builder::build(Context context, std::vector<std::string> args) {
    if (context.assets == nullptr) return tvq::unexpected("the context carries no asset table");
    // This reference points into the parameter and is meant for the checks only; the context is
    // moved away below.
    const PageNames& page = context.page;
    if (page.scheme.empty() || page.handler.empty() || page.channel_global.empty() ||
        page.label_global.empty()) {
        return tvq::unexpected("the context does not name the page's scheme, handler and globals");
    }
    // Unlike gtk_init, this call reports a missing display instead of ending the process.
    if (!gtk_init_check(nullptr, nullptr)) return tvq::unexpected("cannot open the display");

    auto impl = std::make_unique<App::Impl>();
    impl->context = std::move(context);
    impl->options = m_options;
    impl->args = std::move(args);
    // The plug-ins, the hook and the handler leave the builder here, so a later build() would not
    // find them again. The checks above return before anything is taken.
    impl->plugins = std::move(m_plugins);
    impl->core_plugins = make_core_plugins();
    impl->setup = std::move(m_setup);
    impl->handler = std::move(m_handler);
    // The thread that calls build() becomes the main thread, and run() asserts that it is called
    // on the same one.
    impl->main_thread = std::this_thread::get_id();
    impl->config_dir = user_dir(g_get_user_config_dir(), impl->context.identifier);
    impl->data_dir = user_dir(g_get_user_data_dir(), impl->context.identifier);
    impl->cache_dir = user_dir(g_get_user_cache_dir(), impl->context.identifier);

    std::unique_ptr<App> app(new App(std::move(impl)));
    // `impl` is empty after the move, so the rest goes through `self`. From here a failure
    // destroys the App, which clears its plug-ins in the destructor's order.
    App::Impl& self = *app->m_impl;
    self.owner = app.get();

    g_set_prgname(self.context.identifier.c_str());
    g_set_application_name(self.context.product_name.c_str());
    const Icon& icon = self.context.default_icon;
    // Four bytes per pixel: a 32 by 32 icon must hold exactly 4096 bytes, or it is skipped. The
    // pixbuf reads the context's bytes in place without copying them, so they must outlive it.
    if (!icon.rgba.empty() &&
        icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
        GObjectPtr<GdkPixbuf> pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
            icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
            icon.width * 4, nullptr, nullptr));
        gtk_window_set_default_icon(pixbuf.get());
    }

    if (auto made = self.create_web_context(); !made) return tvq::unexpected(std::move(made).error());

    if (self.context.notifications.enabled) {
        // WebKit lets a page prompt for the permission only from a user gesture, and an alert
        // about the balance comes without one: our own origin is granted from the start, and
        // every other origin keeps asking, which the permission handler refuses.
        g_signal_connect(self.web_context.get(), "initialize-notification-permissions",
                         G_CALLBACK(+[](WebKitWebContext* ctx, gpointer data) {
                             const auto* impl = static_cast<const App::Impl*>(data);
                             const std::string own = impl->context.page.origin() + "/";
                             WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(own.c_str());
                             GList* allowed = g_list_append(nullptr, origin);
                             webkit_web_context_initialize_notification_permissions(ctx, allowed, nullptr);
                             // g_list_free releases only the list's links, so the origin needs its
                             // own unref.
                             g_list_free(allowed);
                             webkit_security_origin_unref(origin);
                         }),
                         &self);
        self.notifications = std::make_unique<DesktopNotifications>(
            *app, self.context.product_name, self.context.identifier,
            notification_icon(self.context.assets, self.context.notifications.icon_asset),
            self.context.notifications.focus_window);
    }

    for (auto& plugin : self.plugins) {
        const auto& all = self.context.plugin_settings;
        auto it = all.find(std::string(plugin->name()));
        // Static, so that a plug-in without settings can be given a reference to an empty object
        // rather than null.
        static const nlohmann::ordered_json none = nlohmann::ordered_json::object();
        // The first failure ends the build, with the plug-in's name put before its message.
        // Plug-ins later in the list are then never initialised.
        if (auto ok = plugin->init(*app, it == all.end() ? none : *it); !ok) {
            Error error = std::move(ok).error();
            error.message = "plug-in " + std::string(plugin->name()) + ": " + error.message;
            return tvq::unexpected(std::move(error));
        }
    }
    return app;
}

// --- App ----------------------------------------------------------------------------------------

App::App(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

App::~App() {
    // Windows go first: their views belong to the web context the plug-ins may still use.
    m_impl->windows.clear();
    // Cleared by hand while the rest of Impl, the web context included, still exists; the other
    // members go only after this body.
    m_impl->plugins.clear();
    m_impl->core_plugins.clear();
}

// With NDEBUG defined the assert vanishes, and a call from the wrong thread goes unnoticed.
void App::Impl::assert_main_thread() const { assert(std::this_thread::get_id() == main_thread); }

// The pointer is borrowed and lasts only as long as the window's entry in the map; an unknown
// label gives null.
WindowState* App::Impl::find(std::string_view label) const {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
}

int App::run() {
    m_impl->assert_main_thread();
    m_impl->running = true;
    // "Ready": the loop is turning. Create the configured windows, then run the setup hook.
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<App::Impl*>(data);
            for (const auto& config : self->context.windows) {
                if (auto made = self->create_window(config); !made) {
                    std::fprintf(stderr, "cannot create window %s: %s\n", config.label.c_str(),
                                 made.error().message.c_str());
                    // Skips the remaining windows and the setup hook, and makes run() return 101.
                    self->exit_code = 101;
                    gtk_main_quit();
                    return G_SOURCE_REMOVE;
                }
            }
            if (self->setup) {
                // A failed hook is only reported: the loop goes on and the exit code stays as it
                // was.
                if (auto ready = self->setup(*self->owner); !ready) {
                    std::fprintf(stderr, "setup failed: %s\n", ready.error().message.c_str());
                }
            }
            // Checked after the hook, which may open windows itself. With none at all the loop is
            // told to stop.
            if (self->windows.empty()) gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        m_impl.get(), nullptr);
    gtk_main();
    // Reset before the plug-ins are told, so an exit() from loop_ended changes the code without
    // calling gtk_main_quit outside a loop. The code is read last and includes such a change.
    m_impl->running = false;
    for (auto& plugin : m_impl->plugins) plugin->loop_ended(*this);
    return m_impl->exit_code;
}

void App::exit(int code) {
    m_impl->exit_code = code;
    if (m_impl->running) gtk_main_quit();
}

const Context& App::context() const { return m_impl->context; }
const std::vector<std::string>& App::args() const { return m_impl->args; }
std::string App::config_dir() const { return m_impl->config_dir; }
std::string App::data_dir() const { return m_impl->data_dir; }
std::string App::cache_dir() const { return m_impl->cache_dir; }

// Called on the main thread inside a loop callback, this runs the task before it returns, because
// that thread owns the default context. From another thread, while the loop turns, the task is
// queued for the main thread.
void App::dispatch(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));  // released by the destroy notify
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removes the source, so a queued task runs once.
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tvq::shell
