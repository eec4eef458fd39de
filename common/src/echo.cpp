#include "tvq/echo.hpp"

#include <cctype>

namespace tvq {

namespace {

// The length of the UTF-8 sequence that begins with `lead`, or 1 for a byte that begins none.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    return 1;
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The byte length of the first `count` characters of `text`.
std::size_t prefix_of_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        std::size_t length = sequence_length(static_cast<unsigned char>(text[at]));
        std::size_t next = at + 1;
        while (next < at + length && next < text.size() &&
               is_continuation(static_cast<unsigned char>(text[next])))
            ++next;
        at = next;
    }
    return at;
}

bool is_scheme_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string without_nul(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

std::string_view echo_prefix(std::string_view input) {
    return input.substr(0, prefix_of_characters(input, echo_limit));
}

std::string echo_input(std::string_view input) {
    const std::string_view kept = echo_prefix(input);
    std::string out = without_nul(kept);
    if (kept.size() < input.size())
        out += "\u2026";
    return out;
}

std::string echo_url(std::string_view url) {
    // The authority as a URL parser finds it: after "scheme:" and any slashes (either kind, as
    // the special schemes allow), up to the first "/", "\", "?" or "#". Its user-info ends at
    // the last "@". Blanks and control characters before the scheme are skipped, as parsers do.
    std::size_t start = 0;
    while (start < url.size() && static_cast<unsigned char>(url[start]) <= 0x20)
        ++start;
    std::size_t colon = start;
    while (colon < url.size() && is_scheme_character(url[colon]))
        ++colon;
    if (colon == start || colon >= url.size() || url[colon] != ':' ||
        !std::isalpha(static_cast<unsigned char>(url[start])))
        return echo_input(url);
    std::size_t authority = colon + 1;
    while (authority < url.size() && (url[authority] == '/' || url[authority] == '\\'))
        ++authority;
    const std::size_t end = url.find_first_of("/\\?#", authority);
    const std::string_view host_part = url.substr(
        authority, end == std::string_view::npos ? std::string_view::npos : end - authority);
    const std::size_t at = host_part.rfind('@');
    if (at == std::string_view::npos)
        return echo_input(url);
    std::string stripped(url.substr(0, authority));
    stripped += url.substr(authority + at + 1);
    return echo_input(stripped);
}

}  // namespace tvq
