// Response heads as libcurl hands their lines over, read into the header map the chat stream
// sends to the windows ("chat-stream-headers") and http_request answers with: every status is a
// three-digit number at most, names are lower case, values are printable ASCII without
// surrounding blanks, a name seen again replaces the earlier value, and the map always
// serialises.
#include <map>
#include <string>

#include "fuzz_check.hpp"
#include "http_client.hpp"

using tvq::gateway::HeaderLine;
using tvq::gateway::HeaderMap;
using tvq::gateway::read_header_line;

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool printable(std::string_view value) {
    for (unsigned char c : value)
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tvq::fuzz::Input input(data, size);
    HeaderMap map;
    std::map<std::string, std::string> expected;  // lower-case name to the last kept value
    while (!input.empty()) {
        // libcurl hands over one line at a time, its CR LF included.
        std::string line(input.until('\n'));
        line += "\r\n";
        const HeaderLine read = read_header_line(line);
        switch (read.kind) {
            case HeaderLine::Kind::status:
                tvq::fuzz::require(read.status >= 0 && read.status <= 999, "status out of range",
                                   line);
                map.clear();
                expected.clear();
                break;
            case HeaderLine::Kind::end:
            case HeaderLine::Kind::other:
                break;
            case HeaderLine::Kind::field: {
                tvq::fuzz::require(read.name.find(':') == std::string_view::npos, "colon in a name",
                                   line);
                const std::string_view v = read.value;
                tvq::fuzz::require(v.empty() || (v.front() != ' ' && v.front() != '\t' &&
                                                 v.back() != ' ' && v.back() != '\t'),
                                   "value not trimmed", line);
                tvq::fuzz::require(v.find('\n') == std::string_view::npos, "line feed in a value",
                                   line);
                map.add(read.name, read.value);
                if (printable(read.value))
                    expected[lower(read.name)] = std::string(read.value);
                break;
            }
        }
    }
    for (const auto& [name, value] : expected) {
        const auto got = map.get(name);
        tvq::fuzz::require(got.has_value() && *got == value, "header lost or changed", name);
    }
    const nlohmann::ordered_json json = map.to_json();
    tvq::fuzz::require(json.size() == expected.size(), "header map size");
    for (const auto& [name, value] : json.items()) {
        tvq::fuzz::require(name == lower(name), "name not lower case", name);
        tvq::fuzz::require(printable(value.get<std::string>()), "value not printable", name);
    }
    (void)json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
