// The desktop web-view shell: windows by label, the GTK event loop on the main thread, the
// embedded assets under the shell's own scheme, plug-ins and the setup hook.
//
// Everything here must be called on the main thread unless a comment says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tvq/result.hpp"
#include "tvq/shell/call.hpp"

namespace tvq::shell {

struct AssetTable;
struct CapabilityList;
class TrayIcon;
struct TrayIconOptions;

struct WindowConfig {
    std::string label;
    std::string url = "index.html";  // an asset path, relative to the asset origin
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;  // 0: no minimum
    int min_height = 0;
    bool center = false;
    bool maximized = false;
    bool decorations = true;
    bool resizable = true;
    bool visible = true;
    bool focus = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    // Closing this window ends the event loop even while other windows, hidden ones included,
    // remain.
    bool ends_loop_on_close = false;
};

struct Icon {
    std::span<const unsigned char> rgba;  // width * height * 4 bytes, row-major, not premultiplied
    int width = 0;
    int height = 0;
};

// The names the program's pages know the shell by.
struct PageNames {
    // The scheme the assets are served under; the pages' origin is SCHEME "://localhost".
    std::string scheme;
    // The script-message handler pages post their calls to (window.webkit.messageHandlers.NAME).
    std::string handler;
    // The page global whose event(name, payload) receives the shell's events.
    std::string channel_global;
    // The page global that holds the window's label before any page script runs.
    std::string label_global;

    [[nodiscard]] std::string origin() const { return scheme + "://localhost"; }
};

// The pages' web notifications (the Notification API): permission is granted only to pages of
// the asset origin, and only when they ask; each notification goes to the desktop's notification
// service.
struct NotificationOptions {
    bool enabled = false;
    std::string icon_asset;    // the asset whose image goes with every notification; "" none
    std::string focus_window;  // the window a click brings forward; "" the one that showed it
};

// Everything the shell needs from the application, fixed before the loop starts.
struct Context {
    PageNames page;
    std::string product_name;
    std::string version;
    std::string identifier;  // names the per-user data, cache and configuration directories
    std::vector<WindowConfig> windows;  // created when the loop is ready, in order
    std::string csp;                    // the policy of every HTML page, before script hashes
    nlohmann::ordered_json plugin_settings = nlohmann::ordered_json::object();
    const AssetTable* assets = nullptr;
    const CapabilityList* capabilities = nullptr;  // which plug-in commands each window may call
    Icon default_icon;
    NotificationOptions notifications;
};

struct Options {
    // Accept a WebDriver session (development and test builds only).
    bool automation = false;
    // Developer tools in the web view (development builds only).
    bool developer_extras = false;
};

class App;

// A plug-in: a name, an initialisation step run when the shell is built, in registration order,
// and the commands "plugin:NAME|COMMAND" that the capability list lets pages call.
class Plugin {
  public:
    virtual ~Plugin() = default;
    [[nodiscard]] virtual std::string_view name() const = 0;
    // Runs on the main thread before the loop; a failure stops the build.
    virtual Result<void> init(App& app, const nlohmann::ordered_json& settings) = 0;
    // Runs on the main thread for an admitted call. False: the plug-in has no such command.
    // Long work answers later through call.responder, from any thread.
    virtual bool handle(App& app, std::string_view command, Call& call) {
        static_cast<void>(app);
        static_cast<void>(command);
        static_cast<void>(call);
        return false;
    }
    // Runs on the main thread once the event loop has ended, in registration order, before the
    // program's own shutdown: a plug-in lets go of what another copy of the program would need.
    virtual void loop_ended(App& app) { static_cast<void>(app); }
};

// Runs once when the loop is ready, after the configured windows exist. A failure is written to
// standard error and the program runs on without whatever the hook could not set up.
using SetupHook = std::function<Result<void>(App&)>;

// The program's own commands (every name without the "plugin:" prefix). Runs on the main thread;
// answers false when it does not know the name, and the channel then rejects the call with
// "Command NAME not found".
using CommandHandler = std::function<bool(App&, Call&)>;

class Builder {
  public:
    Builder();
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // A plug-in with the name of one already registered replaces it, keeping its place.
    Builder& plugin(std::unique_ptr<Plugin> plugin);
    Builder& setup(SetupHook hook);
    Builder& invoke_handler(CommandHandler handler);
    Builder& options(Options options);

    // Initialises GTK and the web context, then the plug-ins in registration order.
    Result<std::unique_ptr<App>> build(Context context, std::vector<std::string> args);

  private:
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    SetupHook m_setup;
    CommandHandler m_handler;
    Options m_options;
};

class App {
  public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the event loop until the last window has been closed, then each plug-in's
    // loop_ended(); answers the exit code.
    int run();
    // Ends the loop and the process with `code` once control returns to the loop.
    void exit(int code);

    [[nodiscard]] const Context& context() const;
    [[nodiscard]] const std::vector<std::string>& args() const;
    // The application's per-user directories ($XDG_CONFIG_HOME/<identifier> and so on).
    [[nodiscard]] std::string config_dir() const;
    [[nodiscard]] std::string data_dir() const;
    [[nodiscard]] std::string cache_dir() const;

    // Windows by label.
    Result<void> create_window(const WindowConfig& config);
    [[nodiscard]] bool has_window(std::string_view label) const;
    Result<void> show(std::string_view label);
    Result<void> hide(std::string_view label);
    Result<void> close(std::string_view label);
    Result<void> set_focus(std::string_view label);
    Result<void> minimize(std::string_view label);
    Result<void> unminimize(std::string_view label);
    Result<void> toggle_maximize(std::string_view label);
    Result<void> start_dragging(std::string_view label);
    Result<void> center(std::string_view label);
    Result<bool> is_visible(std::string_view label) const;
    Result<bool> is_maximized(std::string_view label) const;
    Result<bool> is_minimized(std::string_view label) const;
    Result<bool> is_focused(std::string_view label) const;
    Result<bool> is_decorated(std::string_view label) const;
    Result<bool> is_resizable(std::string_view label) const;
    Result<std::string> title(std::string_view label) const;
    Result<bool> is_fullscreen(std::string_view label) const;
    Result<bool> is_always_on_top(std::string_view label) const;
    Result<bool> is_closable(std::string_view label) const;
    // Logical pixels of the window's content and of its frame, and the scale to device pixels.
    Result<std::pair<int, int>> inner_size(std::string_view label) const;
    Result<std::pair<int, int>> outer_size(std::string_view label) const;
    Result<double> scale_factor(std::string_view label) const;
    Result<void> set_size(std::string_view label, int width, int height);
    Result<void> set_position(std::string_view label, int x, int y);
    [[nodiscard]] std::vector<std::string> window_labels() const;

    // Tray icons by identifier (tray.hpp). An icon without a title gets the product name, one
    // without an image the default window icon. An identifier already in use is refused.
    Result<TrayIcon*> create_tray_icon(TrayIconOptions options);
    [[nodiscard]] TrayIcon* tray_by_id(std::string_view id) const;

    // Thread-safe: runs `task` on the main loop.
    void dispatch(std::function<void()> task);

    // Thread-safe: `payload` reaches the listeners of `event` in every window, or in the window
    // `label` only.
    void emit(std::string event, nlohmann::json payload);
    void emit_to(std::string label, std::string event, nlohmann::json payload);

    struct Impl;

  private:
    friend class Builder;
    friend Impl& impl_of(App& app);
    explicit App(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tvq::shell
