// Reading JSON text from outside with bounds on its nesting and its size. The checks run while
// the text is read, so a value over a bound is never built: every later copy, comparison and
// dump of an accepted value recurses at most max_depth levels.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "tvq/result.hpp"

namespace tvq {

// Arrays and objects inside one another; "[]" nests one level, a plain number none.
inline constexpr std::size_t default_json_depth = 256;

struct JsonLimits {
    std::size_t max_depth = default_json_depth;
    std::size_t max_bytes = std::size_t{64} << 20;
};

// The value of `text`. A text over a limit fails with Errc::invalid_argument and a text that
// names the limit: "the JSON text nests deeper than 256 levels", "the JSON text is larger than
// N bytes"; a text that is not one JSON value fails with Errc::failed and the reader's
// description of what is wrong.
Result<nlohmann::json> parse_bounded_json(std::string_view text, const JsonLimits& limits = {});

}  // namespace tvq
