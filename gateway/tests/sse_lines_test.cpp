#include "sse_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvq::gateway {
namespace {

struct Fed {
    std::vector<std::string> data;
    SseLineSplitter::Step end = SseLineSplitter::Step::more;
};

// Feeds `body` in pieces of `piece` bytes (0: in one piece) until the splitter stops.
Fed feed(std::string_view body, std::size_t piece, std::size_t max_line = 1024) {
    SseLineSplitter splitter(max_line);
    Fed fed;
    std::size_t at = 0;
    do {
        const std::size_t len = piece == 0 ? body.size() : std::min(piece, body.size() - at);
        fed.end = splitter.feed(body.substr(at, len),
                                [&](std::string text) { fed.data.push_back(std::move(text)); });
        at += len;
    } while (fed.end == SseLineSplitter::Step::more && at < body.size());
    return fed;
}

struct SplitCase {
    const char* name;
    std::string body;
    std::vector<std::string> data;
    SseLineSplitter::Step end;
};

class SseLines : public ::testing::TestWithParam<SplitCase> {};

// Every cut of the body, down to one byte at a time, hands on the same lines.
TEST_P(SseLines, HandsOnTheDataLinesWhereverTheBodyIsCut) {
    const SplitCase& c = GetParam();
    for (std::size_t piece : {0, 1, 2, 3, 7}) {
        const Fed fed = feed(c.body, piece);
        EXPECT_EQ(fed.data, c.data) << "pieces of " << piece;
        EXPECT_EQ(fed.end, c.end) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SseLines,
    ::testing::Values(
        SplitCase{"plain",
                  "data: {\"a\":1}\n\ndata: {\"b\":2}\n",
                  {"{\"a\":1}", "{\"b\":2}"},
                  SseLineSplitter::Step::more},
        SplitCase{"crlf_and_noise",
                  ": hi\r\nevent: x\r\ndata:tight\r\ndata: ok\r\n\r\n",
                  {"ok"},
                  SseLineSplitter::Step::more},
        // U+3000 (ideographic space) is Unicode white space and is trimmed; a cut byte is not
        // carried over as a broken character.
        SplitCase{"unicode_trim",
                  "\xe3\x80\x80"
                  "data: \xc3\xa9t\xc3\xa9\xe3\x80\x80\n",
                  {"\xc3\xa9t\xc3\xa9"},
                  SseLineSplitter::Step::more},
        SplitCase{"ill_formed",
                  "data: a\xff"
                  "b\n",
                  {"a\xef\xbf\xbd"
                   "b"},
                  SseLineSplitter::Step::more},
        SplitCase{
            "done_stops", "data: 1\ndata: [DONE]\ndata: 2\n", {"1"}, SseLineSplitter::Step::done},
        SplitCase{"unfinished_line_waits", "data: 1\ndata: 2", {"1"}, SseLineSplitter::Step::more}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SseLinesLimit, AnUnfinishedLineLongerThanTheLimitOverflows) {
    const Fed fed = feed("data: short\ndata: " + std::string(40, 'x'), 5, 16);
    EXPECT_EQ(fed.data, std::vector<std::string>{"short"});
    EXPECT_EQ(fed.end, SseLineSplitter::Step::overflow);
    // A finished line of any length is handed on.
    EXPECT_EQ(feed("data: " + std::string(40, 'x') + "\n", 0, 16).end, SseLineSplitter::Step::more);
}

}  // namespace
}  // namespace tvq::gateway
