// The texts a strict JSON reader gives for a value it did not expect, and the one form of a
// command's argument-decoding rejection.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tvq {

// "null", "boolean `true`", "integer `-1`", "floating point `2.5`", "string \"abc\"",
// "sequence", "map".
std::string describe_json(const nlohmann::json& value);

// "invalid args `KEY` for command `COMMAND`: REASON".
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

}  // namespace tvq
