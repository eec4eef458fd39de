/*
 * Feeds single response header lines, line ending included, to read_header_line() and compares all
 * four parts of what it returns, so the parts a line does not carry must come back as 0 or empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "http_client.hpp"

namespace tvq::gateway {
namespace {

struct HeadCase {
    const char* name;
    std::string line;
    HeaderLine::Kind kind;
    long status;
    std::string field_name;
    std::string value;
};

class ResponseHeadLine : public ::testing::TestWithParam<HeadCase> {};

TEST_P(ResponseHeadLine, IsReadAsLibcurlHandsItOver) {
    const HeadCase& c = GetParam();
    const HeaderLine read = read_header_line(c.line);
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.name, c.field_name);
    EXPECT_EQ(read.value, c.value);
}

using K = HeaderLine::Kind;
INSTANTIATE_TEST_SUITE_P(
    Lines, ResponseHeadLine,
    ::testing::Values(
        HeadCase{"status", "HTTP/1.1 200 OK\r\n", K::status, 200, "", ""},
        HeadCase{"status_h2", "HTTP/2 404\r\n", K::status, 404, "", ""},
        // A status is three digits: a longer run is not read on (it overflowed a long before).
        HeadCase{"status_too_long", "HTTP/1.1 99999999999999999999999 X\r\n", K::status, 999, "",
                 ""},
        HeadCase{"status_missing", "HTTP/1.1\r\n", K::status, 0, "", ""},
        HeadCase{"end", "\r\n", K::end, 0, "", ""},
        HeadCase{"field", "X-Tarvo-Mode: \t saver \t\r\n", K::field, 0, "X-Tarvo-Mode", "saver"},
        HeadCase{"field_colons", "Location: https://a:1/b\r\n", K::field, 0, "Location",
                 "https://a:1/b"},
        HeadCase{"empty_value", "Set-Cookie:\r\n", K::field, 0, "Set-Cookie", ""},
        HeadCase{"no_colon", "garbage\r\n", K::other, 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvq::gateway
