/*
 * Decides whether a page's command may run and where it goes. route_call sends names without the
 * plugin prefix to the program, for the own origin only, and puts the others through admit before
 * splitting them into plugin and command. Refusals carry the text from acl_refusal.
 */
#include "tvq/shell/capabilities.hpp"

#include <algorithm>
#include <string>

#include "tvq/echo.hpp"
#include "tvq/shell/shell.hpp"

namespace tvq::shell {

std::string acl_refusal(std::string_view key) {
    std::string text = "Command ";
    text += echo_input(key);
    text += " not allowed by ACL";
    return text;
}

Result<void> admit(const CapabilityList& list, std::string_view key, std::string_view window_label,
                   bool local_origin) {
    for (const Capability& capability : list.capabilities) {
        if (capability.local_only && !local_origin) continue;
        if (std::find(capability.windows.begin(), capability.windows.end(), window_label) ==
            capability.windows.end()) {
            continue;
        }
        // Needs `commands` sorted in ascending order: in an unsorted list an allowed key can be
        // missed.
        if (std::binary_search(capability.commands.begin(), capability.commands.end(), key)) {
            return {};
        }
    }
    return tvq::unexpected(acl_refusal(key), Errc::invalid_argument);
}

bool is_own_origin(std::string_view own_origin, const char* uri) {
    if (uri == nullptr || own_origin.empty()) return false;
    std::string_view text(uri);
    if (!text.starts_with(own_origin)) return false;
    text.remove_prefix(own_origin.size());
    // The origin must end where the match does: if it ends in "host", then "host/x" leaves "/x"
    // and passes, while "hostile" leaves "ile" and fails.
    return text.empty() || text.front() == '/' || text.front() == '?' || text.front() == '#';
}

Result<CallRoute> route_call(const CapabilityList* list, std::string_view command,
                             std::string_view window_label, std::string_view origin,
                             std::string_view own_origin) {
    constexpr std::string_view plugin_prefix = "plugin:";
    const bool local = !own_origin.empty() && origin == own_origin;
    if (!command.starts_with(plugin_prefix)) {
        if (!local) return tvq::unexpected(acl_refusal(command), Errc::invalid_argument);
        CallRoute program;
        program.program = true;
        return program;
    }
    if (list == nullptr) return tvq::unexpected(acl_refusal(command), Errc::invalid_argument);
    // The key is the full command, prefix included, so the list must name it that way.
    if (auto admitted = admit(*list, command, window_label, local); !admitted) {
        return tvq::unexpected(std::move(admitted).error());
    }
    std::string_view rest = command.substr(plugin_prefix.size());
    const auto bar = rest.find('|');
    CallRoute plugin;
    plugin.plugin = rest.substr(0, bar);
    // "plugin:a|b" gives "a" and "b"; "plugin:a" has no bar, so "a" is the plugin and the command
    // is empty.
    plugin.command = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    return plugin;
}

}  // namespace tvq::shell
