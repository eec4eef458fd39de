// Which plug-in commands each window may call: the capability list, resolved at build time into
// command keys "plugin:NAME|COMMAND".
#pragma once

#include <span>
#include <string_view>

#include "tvq/result.hpp"

namespace tvq::shell {

struct Capability {
    std::span<const std::string_view> windows;   // window labels, matched exactly
    bool local_only = true;                      // only pages served from the asset origin
    std::span<const std::string_view> commands;  // sorted command keys
};

struct CapabilityList {
    std::span<const Capability> capabilities;
};

// The text a refused call is rejected with.
std::string acl_refusal(std::string_view key);

// Admits one plug-in call from `window_label`, whose page is (or is not) on the asset origin.
// Refused: "Command KEY not allowed by ACL".
Result<void> admit(const CapabilityList& list, std::string_view key, std::string_view window_label,
                   bool local_origin);

}  // namespace tvq::shell
