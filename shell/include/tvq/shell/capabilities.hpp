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

// True when `uri` is a page of the asset origin `own_origin` (Context::page.origin()): the origin
// itself, then nothing, "/", "?" or "#".
bool is_own_origin(std::string_view own_origin, const char* uri);

// Where an admitted call goes: the program's own command handler, or one command of a plug-in.
struct CallRoute {
    bool program = false;
    std::string_view plugin;  // views into the command text
    std::string_view command;
};

// Routes a call of `command` from the page at `origin` (a page of the asset origin calls with
// `own_origin` itself) in the window `window_label`. The program's own commands are for pages
// of the asset origin only; "plugin:NAME|COMMAND" must pass the capability list, and with no
// list nothing does. Refused: "Command KEY not allowed by ACL".
Result<CallRoute> route_call(const CapabilityList* list, std::string_view command,
                             std::string_view window_label, std::string_view origin,
                             std::string_view own_origin);

}  // namespace tvq::shell
