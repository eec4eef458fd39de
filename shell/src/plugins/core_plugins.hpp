// The command groups every shell carries without being registered: app, event, window, webview
// and path.
#pragma once

#include <memory>
#include <vector>

#include "tvq/shell/shell.hpp"

namespace tvq::shell {

std::vector<std::unique_ptr<Plugin>> make_core_plugins();

// Only https, http and mailto addresses go to the system handler.
bool is_openable_address(std::string_view address);

}  // namespace tvq::shell
