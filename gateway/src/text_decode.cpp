/*
 * Picks a charset for a body, converts the bytes to UTF-8, and trims white space one code point at
 * a time. decode_body looks for a byte-order mark first and otherwise sends the Content-Type
 * charset through icu_name_for; an empty converter name means the UTF-8 path, any other goes to
 * ICU. When ICU fails, decoding falls back to lossy UTF-8, so callers get text rather than an
 * error.
 */
#include "text_decode.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <memory>

#include "tvq/utf8.hpp"
#include "tvq/handle.hpp"

namespace tvq::gateway {

namespace {


using Converter = Handle<UConverter, ucnv_close>;

// The ICU converter name of a WHATWG label we decode through ICU; "" for UTF-8 (ours) and for
// labels we do not know (which read as UTF-8).
std::string icu_name_for(std::string_view label) {
    static constexpr std::array<std::string_view, 12> windows_1252 = {
        "iso-8859-1", "iso8859-1", "latin1",   "l1",           "us-ascii",       "ascii",
        "iso_8859-1", "cp1252",    "x-cp1252", "windows-1252", "ansi_x3.4-1968", "cp819"};
    if (label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8")
        return "";
    if (std::find(windows_1252.begin(), windows_1252.end(), label) != windows_1252.end())
        return "windows-1252";
    // A bare "utf-16" is read as little-endian. ICU's own "UTF-16" converter would look for a mark
    // and choose the order itself, so the endian name is given instead.
    if (label == "utf-16" || label == "utf-16le" || label == "ucs-2" || label == "unicode")
        return "UTF-16LE";
    if (label == "utf-16be" || label == "unicodefffe")
        return "UTF-16BE";
    // Other labels are tried by opening a converter just to learn whether ICU knows the name. The
    // probe closes itself on return, and decode_with_icu opens its own.
    UErrorCode status = U_ZERO_ERROR;
    std::string name(label);
    Converter probe(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !probe)
        return "";
    return name;
}

std::string decode_with_icu(std::string_view bytes, const std::string& name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter conv(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !conv)
        return decode_utf8_lossy(bytes);
    // Substitute U+FFFD for every byte sequence that does not decode.
    static const UChar fffd[] = {0xFFFD};
    ucnv_setSubstChars(conv.get(), reinterpret_cast<const char*>(fffd), 0, &status);
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                        &status);
    icu::UnicodeString text(bytes.data(), static_cast<std::int32_t>(bytes.size()), conv.get(),
                            status);
    if (U_FAILURE(status))
        return decode_utf8_lossy(bytes);
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point ending at `end` in well-formed UTF-8 and its length.
std::pair<char32_t, std::size_t> last_code_point(std::string_view s, std::size_t end) {
    // Steps back over continuation bytes (10xxxxxx), three at the most, to reach the lead byte;
    // `end` must be at least 1. For E3 80 80 the length is 3 and the bits give 3 << 12 = U+3000.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4)
        --start;
    const auto len = end - start;
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[start + k]); };
    char32_t c = 0;
    switch (len) {
        case 1:
            c = b(0);
            break;
        case 2:
            c = ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
            break;
        case 3:
            c = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
            break;
        default:
            c = ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) |
                (b(3) & 0x3Fu);
    }
    return {c, len};
}

// Takes the length of the sequence at `at`, then cuts the view right after it so that
// last_code_point can do the bit work. The length is at least 1, so the trim loop advances
// whatever utf8_sequence_at answers.
std::pair<char32_t, std::size_t> first_code_point(std::string_view s, std::size_t at) {
    const auto len =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(tvq::detail::utf8_sequence_at(s, at), 1));
    auto [c, l] = last_code_point(s.substr(0, at + len), at + len);
    return {c, l};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    return tvq::to_valid_utf8(bytes);
}

std::string content_type_charset(std::string_view content_type) {
    std::string lower(content_type);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Starting at the first ';' skips the media type. `text/html; Charset="UTF-8"` gives "utf-8",
    // and the first charset parameter wins.
    std::size_t pos = lower.find(';');
    while (pos != std::string::npos) {
        std::size_t start = pos + 1;
        std::size_t next = lower.find(';', start);
        std::string_view param = std::string_view(lower).substr(
            start, next == std::string::npos ? std::string::npos : next - start);
        while (!param.empty() && (param.front() == ' ' || param.front() == '\t'))
            param.remove_prefix(1);
        while (!param.empty() && (param.back() == ' ' || param.back() == '\t'))
            param.remove_suffix(1);
        if (param.starts_with("charset=")) {
            std::string_view value = param.substr(8);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
        pos = next;
    }
    return "";
}

std::string decode_body(std::string_view bytes, std::string_view content_type) {
    // The mark is cut off before decoding, 3 bytes for UTF-8 and 2 for UTF-16; left in, it would
    // decode to U+FEFF at the start of the text.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return decode_utf8_lossy(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return decode_with_icu(bytes.substr(2), "UTF-16LE");
    if (bytes.starts_with("\xFE\xFF"))
        return decode_with_icu(bytes.substr(2), "UTF-16BE");
    const std::string name = icu_name_for(content_type_charset(content_type));
    if (name.empty())
        return decode_utf8_lossy(bytes);
    return decode_with_icu(bytes, name);
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto [c, len] = first_code_point(text, start);
        if (!is_white_space(c))
            break;
        start += len;
    }
    std::size_t end = text.size();
    // The bound `end > start` stops this scan on text that is all white space, which gives an
    // empty view. The result points into `text`, whose storage must outlive it.
    while (end > start) {
        auto [c, len] = last_code_point(text, end);
        if (!is_white_space(c))
            break;
        end -= len;
    }
    return text.substr(start, end - start);
}

}  // namespace tvq::gateway
