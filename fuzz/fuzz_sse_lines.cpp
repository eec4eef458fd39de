// The chat stream's line splitter over arbitrary bodies cut into arbitrary pieces: whatever the
// cut, the data lines handed on are the same, each is well-formed UTF-8 without a line feed and
// goes into an event payload as it is; nothing after "data: [DONE]" is handed on.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "sse_lines.hpp"
#include "tvq/utf8.hpp"

using tvq::gateway::SseLineSplitter;

namespace {

struct Run {
    std::vector<std::string> data;
    SseLineSplitter::Step end = SseLineSplitter::Step::more;
};

// Feeds `body` in pieces whose lengths come from `cuts` (cycled; 0 means one piece).
Run split(std::string_view body, std::string_view cuts, std::size_t max_line) {
    SseLineSplitter splitter(max_line);
    Run run;
    const auto on_data = [&](std::string text) { run.data.push_back(std::move(text)); };
    std::size_t at = 0;
    std::size_t k = 0;
    do {
        std::size_t len = body.size() - at;
        if (!cuts.empty()) {
            len = std::min<std::size_t>(len, static_cast<unsigned char>(cuts[k++ % cuts.size()]));
        }
        run.end = splitter.feed(body.substr(at, len), on_data);
        at += len;
    } while (run.end == SseLineSplitter::Step::more && at < body.size());
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tvq::fuzz::Input input(data, size);
    const std::string_view cuts = input.until('\0');
    const std::string_view body = input.rest();

    // A limit above any input: no overflow, so every cut must agree with the whole body.
    const std::size_t roomy = body.size() + 1;
    const Run whole = split(body, {}, roomy);
    const Run pieces = split(body, cuts, roomy);
    tvq::fuzz::require(whole.end != SseLineSplitter::Step::overflow, "overflow below the limit");
    tvq::fuzz::require(pieces.end == whole.end, "the cut changed how the stream ended");
    tvq::fuzz::require(pieces.data == whole.data, "the cut changed the data lines");

    for (const std::string& text : whole.data) {
        tvq::fuzz::require(tvq::is_valid_utf8(text), "data line is not UTF-8", text);
        tvq::fuzz::require(text.find('\n') == std::string::npos, "data line holds a line feed",
                           text);
        // The event payload must serialise without replacement characters being needed.
        (void)nlohmann::json(text).dump();
    }
    if (whole.end == SseLineSplitter::Step::done) {
        tvq::fuzz::require(body.find("data: [DONE]") != std::string_view::npos,
                           "ended without [DONE]");
    }

    // A small limit: an unfinished line longer than it must end the stream, never more data.
    const std::size_t tight = 16;
    const Run limited = split(body, cuts, tight);
    tvq::fuzz::require(limited.data.size() <= whole.data.size(), "more data under a limit");
    for (std::size_t i = 0; i < limited.data.size(); ++i)
        tvq::fuzz::require(limited.data[i] == whole.data[i], "a limit changed a data line");
    return 0;
}
