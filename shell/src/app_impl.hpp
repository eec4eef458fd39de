// The shell's private state. GTK and WebKit types stay behind this header.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tvq/gobject.hpp"
#include "tvq/shell/shell.hpp"
#include "tvq/shell/tray.hpp"
#include "event_queue.hpp"
#include "notifications.hpp"

namespace tvq::shell {

struct WindowState {
    std::string label;
    GtkWindow* window = nullptr;  // owned by GTK: destroyed when closed
    WebKitWebView* view = nullptr;  // child of window
    GObjectPtr<WebKitUserContentManager> content_manager;
    // The last button press on the view, for dragging the undecorated window.
    GdkEvent* last_press = nullptr;
    std::vector<gulong> view_handlers;
    gulong destroy_handler = 0;
    gulong channel_handler = 0;
    bool ends_loop_on_close = false;

    ~WindowState();
};

struct App::Impl {
    App* owner = nullptr;
    Context context;
    Options options;
    std::vector<std::string> args;
    std::vector<std::unique_ptr<Plugin>> plugins;       // registered by the program, in order
    std::vector<std::unique_ptr<Plugin>> core_plugins;  // the shell's own command groups
    SetupHook setup;
    CommandHandler handler;

    GObjectPtr<WebKitWebContext> web_context;
    std::map<std::string, std::unique_ptr<WindowState>, std::less<>> windows;
    std::map<std::string, std::unique_ptr<TrayIcon>, std::less<>> tray_icons;
    std::unique_ptr<DesktopNotifications> notifications;  // set when notifications are enabled
    std::thread::id main_thread;
    int exit_code = 0;
    bool running = false;

    std::string config_dir;
    std::string data_dir;
    std::string cache_dir;

    WindowState* find(std::string_view label) const;
    void assert_main_thread() const;

    // Web context and asset scheme (scheme.cpp).
    Result<void> create_web_context();

    // Command channel and events (channel.cpp).
    void attach_channel(WindowState& state);
    void on_message(WindowState& state, JSCValue* message, WebKitScriptMessageReply* reply);
    void route(Call& call);
    void evaluate_in(WindowState& state, const std::string& script);
    // Events emitted and not yet handed to the pages (see event_queue.hpp).
    EventQueue events;
    void queue_event(std::optional<std::string> target, std::string_view event,
                     const nlohmann::json& payload);
    // Hands every queued event to the windows, one script per window. Main thread.
    void flush_events();

    // Windows (window.cpp).
    Result<void> create_window(const WindowConfig& config);
    WebKitWebView* create_view(WindowState& state, WebKitWebView* related);
    void on_window_destroyed(const std::string& label);
};

// The shell's own parts (its plug-ins) reach the platform side through this.
inline App::Impl& impl_of(App& app) {
    return *app.m_impl;
}

}  // namespace tvq::shell
