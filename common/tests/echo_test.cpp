// What a refusal text shows of its input.

#include "tvq/echo.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tvq {
namespace {

// Comes after the 200 shown characters and isn't counted among them.
const std::string ellipsis = "\u2026";

// Repeats a whole multi-byte character; the std::string(count, char) constructor can repeat a
// single byte only.
std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The limit counts characters, not bytes. In the four-byte case 199 letters and one four-byte
// character make 200 characters in 203 bytes, all of them shown, and the "b" after them brings on
// the cut.
TEST(Echo, ShowsAtMostTwoHundredCharacters) {
    const struct {
        const char* name;
        std::string input;
        std::string shown;
    } cases[] = {
        {"short", "/home/u/notes.txt", "/home/u/notes.txt"},
        {"exactly the limit", std::string(200, 'a'), std::string(200, 'a')},
        {"one more", std::string(201, 'a'), std::string(200, 'a') + ellipsis},
        {"ten megabytes", std::string(10 * 1024 * 1024, 'a'), std::string(200, 'a') + ellipsis},
        // Two-byte characters: 200 of them, never half of one.
        {"characters, not bytes", repeat("\xc3\xa6", 201), repeat("\xc3\xa6", 200) + ellipsis},
        {"a four-byte character at the edge", std::string(199, 'a') + "\xf0\x9f\x99\x82" + "b",
         std::string(199, 'a') + "\xf0\x9f\x99\x82" + ellipsis},
        {"a NUL is shown, not kept", std::string("a.zip\0.md", 9), "a.zip\\0.md"},
        {"bytes that are not UTF-8 count one each", std::string(201, '\xff'),
         std::string(200, '\xff') + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(echo_input(c.input), c.shown);
    }
}

TEST(Echo, UrlsLoseTheirUserInfo) {
    const struct {
        std::string url;
        std::string shown;
    } cases[] = {
        {"https://u:pw@example.com/x", "https://example.com/x"},
        {"https://u@example.com", "https://example.com"},
        {"https://:pw@example.com/", "https://example.com/"},
        {"https://a@b:p@w@example.com/x?y=1", "https://example.com/x?y=1"},
        {"HTTPS://u:pw@example.com", "HTTPS://example.com"},
        {"  https://u:pw@example.com/", "  https://example.com/"},
        {"https:u:pw@example.com/", "https:example.com/"},
        {"https:\\\\u:pw@example.com\\x", "https:\\\\example.com\\x"},
        {"https:///u:pw@example.com", "https:///example.com"},
        {"ftp://u:pw@[::1]:21/", "ftp://[::1]:21/"},
        {"https://u:pw@", "https://"},
        // An "@" after the authority is part of the path or query, not user-info.
        {"https://example.com/a@b", "https://example.com/a@b"},
        {"https://example.com?to=a@b", "https://example.com?to=a@b"},
        {"https://example.com#a@b", "https://example.com#a@b"},
        {"not a url", "not a url"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(echo_url(c.url), c.shown);
    }
}

TEST(Echo, ALongUrlLosesItsUserInfoBeforeItIsCut) {
    const std::string url = "https://" + std::string(300, 'u') + ":pw@example.com/x";
    EXPECT_EQ(echo_url(url), "https://example.com/x");
    const std::string long_path = "https://u:pw@example.com/" + std::string(10000, 'p');
    const std::string shown = echo_url(long_path);
    EXPECT_EQ(shown, "https://example.com/" + std::string(180, 'p') + ellipsis);
}

}  // namespace
}  // namespace tvq
