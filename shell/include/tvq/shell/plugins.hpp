// The shell's plug-ins. Each is registered with the Builder; they initialise in that order.
#pragma once

#include <functional>
#include <memory>
#include <string>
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

// System-wide keyboard shortcuts.
std::unique_ptr<Plugin> make_global_shortcut_plugin();

// Native open and save dialogs.
std::unique_ptr<Plugin> make_dialog_plugin();

// Ending the process.
std::unique_ptr<Plugin> make_process_plugin();

}  // namespace tvq::shell
