// The deep link the program was started with, kept for the interface to take once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvq::host {

// Every deep link starts with this, compared byte for byte and case-sensitively.
inline constexpr std::string_view deep_link_prefix = "ombrix-tvq://";

// The first argument, argument 0 included, that begins with deep_link_prefix (the prefix alone
// counts), copied unchanged; nothing when none does. Later arguments are not looked at.
std::optional<std::string> find_deep_link(std::span<const std::string_view> args);

// The process-wide launch deep link slot. Both functions are thread-safe.
// Start-up stores the link once, before the shell exists.
void set_launch_deep_link(std::string link);
// Hands back the stored link and empties the slot: a second call answers nothing.
std::optional<std::string> take_launch_deeplink();

}  // namespace tvq::host
