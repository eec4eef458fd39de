// Desktop integration: the setup hook (tray icon and quick-chat shortcut), the quick-chat toggle,
// the relay of a later start to the running instance, and the bodies of the tray-tooltip and
// screenshot commands. Everything here runs on the main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tvq/result.hpp"
#include "tvq/shell/plugins.hpp"
#include "tvq/shell/shell.hpp"

namespace tvq::host {

inline constexpr std::string_view main_tray_id = "main-tray";
inline constexpr std::string_view quick_chat_shortcut = "Alt+T";
inline constexpr std::string_view quick_chat_label = "quickchat";

// The product name, a line feed, then "Savings: $0.00".
std::string initial_tray_tooltip();

// The quick-chat window as the first press of the shortcut builds it.
shell::WindowConfig quick_chat_window();

// The running instance's side of a later start: the main window comes forward and the later
// start's deep link reaches every window as "deeplink-received". Never fails.
void relay_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);

// Runs once the main window exists: the tray icon "main-tray" with its initial tooltip, then the
// quick-chat shortcut. Answers the first failure; when the tray icon cannot be created the
// shortcut is not registered. A desktop without a notification area is no failure.
Result<void> setup_app(shell::App& app);

// Toggles the quick-chat window when the shortcut goes down; its release does nothing.
void quick_chat_shortcut_handler(shell::App& app, const shell::ShortcutEvent& event);

// Absent: built (visible and focused). Visible: hidden. Hidden: shown and focused. Never fails:
// a build that fails leaves nothing behind and the next press tries again; a failing hide,
// show or focus is ignored.
void toggle_quick_chat(shell::App& app);

// toggle_quick_chat over anything with the shell's window verbs by label (shell::App has them).
template <class Windows>
void toggle_window(Windows& windows, const shell::WindowConfig& config) {
    if (!windows.has_window(config.label)) {
        static_cast<void>(windows.create_window(config));
        return;
    }
    auto visible = windows.is_visible(config.label);
    if (visible && *visible) {
        static_cast<void>(windows.hide(config.label));
        return;
    }
    // Not visible, or the question failed: bring it back.
    static_cast<void>(windows.show(config.label));
    static_cast<void>(windows.set_focus(config.label));
}

// The running shell, for the commands that act on it. Commands can arrive before the shell
// exists and after it has gone; then there is none. Main thread only.
class ShellLink {
  public:
    void connect(shell::App& app) { m_app = &app; }
    void disconnect() { m_app = nullptr; }
    [[nodiscard]] shell::App* app() const { return m_app; }

  private:
    shell::App* m_app = nullptr;
};

// The tooltip of "main-tray" replaced by `text` as it stands. Without the icon (or without a
// shell) nothing happens and the answer is success; fails with the tray's text.
Result<void> update_tray_tooltip(shell::App* app, const std::string& text);

// Base64 of a PNG of the primary monitor; fails with "Screenshot failed: " and the reason.
Result<std::string> take_screenshot();

}  // namespace tvq::host
