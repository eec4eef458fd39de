#include "tvq/shell/capabilities.hpp"

#include <algorithm>
#include <string>

namespace tvq::shell {

std::string acl_refusal(std::string_view key) {
    std::string text = "Command ";
    text += key;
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
        if (std::binary_search(capability.commands.begin(), capability.commands.end(), key)) {
            return {};
        }
    }
    return tvq::unexpected(acl_refusal(key), Errc::invalid_argument);
}

}  // namespace tvq::shell
