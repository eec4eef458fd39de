// Reading outside JSON within bounds of nesting and size.

#include "tvq/json_limits.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tvq {
namespace {

using nlohmann::json;

// The default inner value is a scalar and adds no level, so the text nests exactly `depth` deep: 2
// gives [[1]].
std::string nested_arrays(std::size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Each level holds the next under "a", with null innermost: 2 gives {"a":{"a":null}}.
std::string nested_objects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"a":)";
    text += "null";
    text += std::string(depth, '}');
    return text;
}

std::string long_list(std::size_t length) {
    std::string text = "[0";
    for (std::size_t i = 1; i < length; ++i)
        text += ",0";
    return text + "]";
}

const std::string too_deep = "the JSON text nests deeper than 256 levels";

// The outermost bracket is level 1, so three arrays of 255 levels side by side in one more make
// 256 and pass: siblings don't add up. The million open brackets are also unfinished JSON, yet the
// depth refusal is expected, so the limit has to act before the end of the text is reached.
TEST(BoundedJson, AcceptsUpToTheDepthLimitAndRefusesBeyond) {
    const struct {
        const char* name;
        std::string text;
        std::string refusal;  // empty: accepted
    } cases[] = {
        {"a plain value", "42", ""},
        {"arrays at the limit", nested_arrays(256), ""},
        {"arrays one over", nested_arrays(257), too_deep},
        {"objects at the limit", nested_objects(256), ""},
        {"objects one over", nested_objects(257), too_deep},
        {"a long list is not deep", long_list(100000), ""},
        {"many siblings at the limit",
         "[" + nested_arrays(255) + "," + nested_arrays(255) + "," + nested_arrays(255) + "]", ""},
        {"an event payload fifty thousand deep",
         R"({"cmd":"plugin:event|emit","args":{"event":"e","payload":)" + nested_arrays(50000) +
             "}}",
         too_deep},
        {"a million open brackets and no end", std::string(1000000, '['), too_deep},
        {"brackets inside a text", "\"" + std::string(100000, '[') + "\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_bounded_json(c.text);
        if (c.refusal.empty()) {
            // ASSERT leaves the test here, since the lines below read a value that a refused text
            // doesn't have.
            ASSERT_TRUE(parsed) << parsed.error().message;
            // A value at the limit can be copied and written back out as it came.
            const json copy = *parsed;
            // Both sides are dumped by the library, so spacing in the input can't cause a
            // difference.
            EXPECT_EQ(copy.dump(), json::parse(c.text).dump());
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().message, c.refusal);
            EXPECT_EQ(parsed.error().code, Errc::invalid_argument);
        }
    }
}

TEST(BoundedJson, RefusesTextsOverTheSizeLimitBeforeReadingThem) {
    const JsonLimits limits{.max_depth = 8, .max_bytes = 10};
    EXPECT_TRUE(parse_bounded_json(R"(["abcdef"])", limits));  // exactly 10 bytes
    // One letter more makes 11 bytes, one over the limit, while the nesting of 1 stays well within
    // 8.
    const auto big = parse_bounded_json(R"(["abcdefg"])", limits);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().message, "the JSON text is larger than 10 bytes");
    EXPECT_EQ(big.error().code, Errc::invalid_argument);
    // The size is checked first: an over-long text is refused even when it is not JSON.
    EXPECT_EQ(parse_bounded_json("not json at all", limits).error().message,
              "the JSON text is larger than 10 bytes");
}

TEST(BoundedJson, ATextThatIsNotJsonIsAnotherFailure) {
    // Nine open brackets stay far below the default depth of 256, so what fails is the missing
    // end, reported as Errc::failed and not as the Errc::invalid_argument of an exceeded limit.
    for (const char* text : {"", "{", "[1,]", "{\"a\":1} 2", "[[[[[[[[["}) {
        SCOPED_TRACE(text);
        const auto parsed = parse_bounded_json(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().code, Errc::failed);
        EXPECT_FALSE(parsed.error().message.empty());
    }
}

}  // namespace
}  // namespace tvq
