/*
 * Feeds tables of raw bytes, header names and header values to the decoding and header functions
 * and compares the results with exact expected text. Body decoding, lossy UTF-8 and trimming are
 * checked as plain string functions, one row at a time. The header tests cover two separate rules:
 * what a map of headers keeps, and what a request may send.
 */
#include "text_decode.hpp"

#include <gtest/gtest.h>

#include "http_client.hpp"

namespace tvq::gateway {
namespace {

// The number of U+FFFD matters, not just their presence: a cut-off sequence such as E2 82 gives
// one, while C0 AF gives one for each byte.
TEST(TextDecode, Utf8Lossy) {
    const struct {
        std::string in, out;
    } rows[] = {
        {"plain", "plain"},
        {"bl\xC3\xA5", "blå"},
        {"\xE2\x82", "\uFFFD"},                  // truncated sequence: one replacement
        {"a\xF0\x9F\x98", "a\uFFFD"},            // truncated 4-byte sequence
        {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong: each byte
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xFF\xFE", "\uFFFD\uFFFD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(decode_utf8_lossy(row.in), row.out);
    }
}

// A byte order mark outranks the declared charset and is dropped: FF FE 61 00 labelled iso-8859-1
// gives "a". An unknown or absent charset falls back to lossy UTF-8.
TEST(TextDecode, Charsets) {
    const struct {
        std::string bytes, content_type, out;
    } rows[] = {
        {"caf\xE9", "text/plain; charset=ISO-8859-1", "café"},
        {"caf\xE9", "text/plain; charset=\"latin1\"", "café"},
        {"\x80", "text/plain; charset=iso-8859-1", "€"},  // read as windows-1252
        {"caf\xE9", "text/plain", "caf\uFFFD"},
        {"caf\xE9", "text/plain; charset=no-such-thing", "caf\uFFFD"},
        {std::string("\xFF\xFE"
                     "a\0",
                     4),
         "text/plain; charset=iso-8859-1", "a"},
        {std::string("\xFE\xFF\0a", 4), "", "a"},
        {"\xEF\xBB\xBFok", "text/plain; charset=utf-16le", "ok"},
        {std::string("\x00\xD8"
                     "a\0",
                     4),
         "text/plain; charset=utf-16le", "\uFFFDa"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content_type);
        EXPECT_EQ(decode_body(row.bytes, row.content_type), row.out);
    }
}

TEST(TextDecode, TrimUnicodeWhiteSpace) {
    const struct {
        std::string in, out;
    } rows[] = {
        {"  data: x \r", "data: x"},
        {"\t\u00A0data: [DONE]\u3000", "data: [DONE]"},
        {"\r", ""},
        {"é", "é"},
        {"data: ", "data:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(trim_unicode_whitespace(row.in), row.out);
    }
}

// Names are lower-cased and a repeat replaces the earlier value. A refused value leaves the stored
// one alone, so "bad\x80" does not disturb "b=2".
TEST(HeaderRule, ValuesAndRepeats) {
    HeaderMap map;
    map.add("Set-Cookie", "a=1");
    map.add("X-High", "caf\xC3\xA9");
    map.add("set-cookie", "b=2");
    // Split literal: "\x01b" would be read as one escape.
    map.add("X-Ctl",
            "a\x01"
            "b");
    map.add("X-Tab", "a\tb");
    map.add("Set-Cookie", "bad\x80");
    EXPECT_EQ(map.to_json().dump(), R"({"set-cookie":"b=2","x-tab":"a\tb"})");
}

// Looser than the map above, which drops a non-ASCII value: here é passes, but CR, LF and NUL do
// not.
TEST(HeaderRule, RequestHeaders) {
    const struct {
        std::string name, value;
        bool ok;
    } rows[] = {
        {"X-Ok", "anything at all, even é", true},
        {"X-Empty", "", true},
        {"Bad Name", "x", false},
        {"", "x", false},
        {"X-Crlf", "a\r\nb: c", false},
        {"X-Nul", std::string("a\0b", 3), false},
        {"X:Colon", "x", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<bool>(check_request_header(row.name, row.value)), row.ok);
    }
}

}  // namespace
}  // namespace tvq::gateway
