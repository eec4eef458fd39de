// The shell's plug-ins. Each is registered with the Builder; they initialise in that order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tvq/shell/shell.hpp"

namespace tvq::shell {

// Called on the running instance's main thread with a later instance's arguments (argument 0
// included) and working directory.
using SecondInstanceCallback =
    std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

// One running instance per user session. A later instance hands over its command line and
// working directory and ends with exit code 0 while the plug-in initialises.
std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceCallback callback);

// The SQL database. Opens every "preload" database ("sqlite:NAME", NAME relative to the
// application's configuration directory) while initialising, creating files that are missing.
std::unique_ptr<Plugin> make_sql_plugin();

// Opening files and addresses with the system handler.
std::unique_ptr<Plugin> make_shell_open_plugin();

// System-wide keyboard shortcuts. It starts with none; register_global_shortcut adds them.
std::unique_ptr<Plugin> make_global_shortcut_plugin();

enum class ShortcutState { pressed, released };

struct ShortcutEvent {
    std::string accelerator;  // as it was registered
    ShortcutState state = ShortcutState::pressed;
};

// Called on the main thread: once when the combination goes down (holding it does not repeat
// the press) and once when its key comes up.
using ShortcutHandler = std::function<void(App&, const ShortcutEvent&)>;

// Registers a system-wide shortcut ("Alt+T"; the forms are listed in plugins/accelerator.hpp)
// with the application's global-shortcut plug-in. It fires whatever lock keys (Caps Lock,
// Num Lock, Scroll Lock) are on. Fails when the text is no shortcut, when the plug-in is not
// registered, when the display is not X11, or when this or another application holds the
// combination already.
Result<void> register_global_shortcut(App& app, std::string_view accelerator,
                                      ShortcutHandler handler);
// Fails when the shortcut is not registered.
Result<void> unregister_global_shortcut(App& app, std::string_view accelerator);

// Native open and save dialogs.
std::unique_ptr<Plugin> make_dialog_plugin();

// Ending the process.
std::unique_ptr<Plugin> make_process_plugin();

}  // namespace tvq::shell
