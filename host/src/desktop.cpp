/*
 * Builds the tray icon and the quick-chat window's settings, and turns shortcut presses and later
 * starts into calls on the shell. Setup creates the icon before it registers the shortcut, and the
 * icon's id is what later tooltip updates look it up by. Each press goes through the handler to
 * toggle_window, which decides from the window's present state, so no flag is kept here.
 */
#include "desktop.hpp"

#include "deep_link.hpp"
#include "screenshot.hpp"
#include "tvq/build_values.hpp"
#include "tvq/shell/tray.hpp"

namespace tvq::host {

std::string initial_tray_tooltip() {
    return std::string(tvq::build::product_name) + "\nSavings: $0.00";
}

shell::WindowConfig quick_chat_window() {
    return shell::WindowConfig{
        .label = std::string(quick_chat_label),
        // The route of the interface under the asset origin: tvq://localhost/quickchat.
        .url = "/quickchat",
        .title = "QuickChat",
        .width = 400,
        .height = 280,
        .min_width = 320,
        .min_height = 200,
        .center = true,
        .decorations = false,
        .resizable = true,
        .visible = true,
        .focus = true,
        .always_on_top = true,
        .skip_taskbar = true,
        .minimizable = false,
        .maximizable = false,
    };
}

void relay_second_instance(shell::App& app, std::vector<std::string> args, std::string) {
    if (app.has_window("main")) {
        // Each step is tried whatever the one before it did.
        static_cast<void>(app.show("main"));
        static_cast<void>(app.unminimize("main"));
        static_cast<void>(app.set_focus("main"));
    }
    // The views point into args, which this function owns, so they stay valid until it returns.
    // The link is passed on even when there is no main window.
    std::vector<std::string_view> views(args.begin(), args.end());
    if (auto link = find_deep_link(views))
        app.emit("deeplink-received", *link);
}

Result<void> setup_app(shell::App& app) {
    // No image, menu or click action of our own: the shell shows its default icon.
    auto tray = app.create_tray_icon(shell::TrayIconOptions{
        .id = std::string(main_tray_id),
        .tooltip = initial_tray_tooltip(),
    });
    if (!tray)
        return tvq::unexpected(std::move(tray).error());
    return shell::register_global_shortcut(app, quick_chat_shortcut, quick_chat_shortcut_handler);
}

void quick_chat_shortcut_handler(shell::App& app, const shell::ShortcutEvent& event) {
    // A press and its release arrive as separate events; acting on both would toggle the window
    // twice per keystroke.
    if (event.state == shell::ShortcutState::pressed)
        toggle_quick_chat(app);
}

void toggle_quick_chat(shell::App& app) {
    toggle_window(app, quick_chat_window());
}

Result<void> update_tray_tooltip(shell::App* app, const std::string& text) {
    shell::TrayIcon* tray = app != nullptr ? app->tray_by_id(main_tray_id) : nullptr;
    if (tray == nullptr)
        return {};
    return tray->set_tooltip(text);
}

Result<std::string> take_screenshot() {
    return capture_primary_monitor_png_base64();
}

}  // namespace tvq::host
