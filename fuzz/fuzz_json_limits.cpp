// The bounded JSON reader that every command message goes through: a text is accepted exactly
// when it is one JSON value nested no deeper than the limit, an accepted value is the one the
// plain reader builds, and it can be copied and written out (what the host does with a page's
// values, and what crashed on deep ones).
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.hpp"
#include "tvq/json_limits.hpp"

using nlohmann::json;

namespace {

// The deepest nesting of arrays and objects in value, walked without recursion.
std::size_t depth_of(const json& value) {
    std::size_t deepest = 0;
    std::vector<std::pair<const json*, std::size_t>> stack{{&value, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *node)
            stack.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tvq::JsonLimits limits{.max_depth = tvq::default_json_depth, .max_bytes = 3000};
    const auto bounded = tvq::parse_bounded_json(text, limits);
    // The plain reader does not recurse, nor does the destructor of what it builds.
    const json plain = json::parse(text, nullptr, /*allow_exceptions=*/false);

    if (bounded) {
        tvq::fuzz::require(size <= limits.max_bytes, "a text over the size limit was read");
        tvq::fuzz::require(!plain.is_discarded(), "accepted what is not JSON", text);
        tvq::fuzz::require(depth_of(*bounded) <= limits.max_depth, "accepted too deep a value");
        const json copy = *bounded;
        tvq::fuzz::require(copy == plain, "the value differs from the plain reader's", text);
        tvq::fuzz::require(json::parse(copy.dump()) == plain, "the value does not round-trip");
        return 0;
    }
    const auto& error = bounded.error();
    tvq::fuzz::require(!error.message.empty(), "a refusal without a text");
    if (error.code == tvq::Errc::invalid_argument) {
        // Too large, or too deep: a text that is JSON must really be one or the other.
        if (!plain.is_discarded())
            tvq::fuzz::require(size > limits.max_bytes || depth_of(plain) > limits.max_depth,
                               "refused a value within the limits", error.message);
    } else {
        tvq::fuzz::require(plain.is_discarded(), "refused valid JSON as malformed", text);
    }
    return 0;
}
