// Desktop integration: the setup hook and the relay of a later start to the running instance.
#pragma once

#include <string>
#include <vector>

#include "tvq/shell/shell.hpp"

namespace tvq::host {

// The running instance's side of a later start: the main window comes forward and the later
// start's deep link reaches every window as "deeplink-received". Never fails.
void relay_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);

// Runs once the main window exists.
void setup_app(shell::App& app);

}  // namespace tvq::host
