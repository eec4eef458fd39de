/*
 * Parses a URL string into its parts and writes those parts back as normalised text. Url::parse
 * decodes and cleans the input, then a UrlParser walks it with a state and a pointer, collecting
 * text that the host, port, path and query states turn into fields of the Url. Hosts go through
 * parse_host, which chooses between IPv6, opaque text, IPv4 and an IDNA domain. Percent-encoding
 * happens during the parse, so href(), pathname() and tuple_origin() just join stored parts. The
 * first failure ends the parse and comes back as the Result's error.
 */
#include "url.hpp"

#include "tvq/handle.hpp"

#include <fmt/format.h>
#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace tvq::gateway {

namespace {

// Stands for the end of the input. It lies above U+10FFFF, so decode_utf8 cannot produce it and no
// real code point compares equal to it.
constexpr char32_t eof = 0xFFFFFFFF;
constexpr char32_t replacement = 0xFFFD;

// --- Code points ------------------------------------------------------------------------------

bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_ascii_alpha(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_alphanumeric(char32_t c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
char32_t ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
// The caller must have checked is_ascii_hex_digit; for other code points the result has no
// meaning. 'F' is lowered to 'f', giving 5 + 10 = 15.
int hex_value(char32_t c) {
    if (is_ascii_digit(c)) {
        return static_cast<int>(c - '0');
    }
    return static_cast<int>(ascii_lower(c) - 'a') + 10;
}

// Decodes UTF-8, replacing each maximal ill-formed subpart with U+FFFD.
std::u32string decode_utf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // `need` is the number of continuation bytes the lead asks for. `lo` and `hi` bound just
        // the first of them, which is enough to exclude overlong forms, surrogates and values
        // above U+10FFFF; later ones may be anything from 80 to BF.
        std::size_t need = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            value = lead & 0x1FU;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            value = lead & 0x0FU;
            lo = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            hi = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            value = lead & 0x07U;
            lo = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
            hi = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        } else {
            // Leads 80 to C1 and F5 to FF cannot start a sequence, so each such byte becomes one
            // U+FFFD by itself.
            out.push_back(replacement);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= need; ++k) {
            if (i + k >= s.size()) {
                break;
            }
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
                break;
            }
            value = (value << 6) | (b & 0x3FU);
        }
        // On a break, `k` counts the lead and the continuation bytes accepted so far, and the
        // offending byte is left to be read again. E2 82 41 stops at k = 2, giving one U+FFFD and
        // then "A", so an ASCII delimiter after a broken sequence is not swallowed.
        if (k <= need) {
            out.push_back(replacement);
            i += k;
        } else {
            out.push_back(value);
            i += need + 1;
        }
    }
    return out;
}

// Does no range check: `c` must be a Unicode scalar value, which is what decode_utf8 delivers. The
// eof marker must not get here. U+00E9 takes the two-byte branch and gives C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char32_t c : s) {
        append_utf8(out, c);
    }
    return out;
}

// --- Percent-encoding -------------------------------------------------------------------------

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// Tells whether `c` must be written as %XX in the given URL component. '%' is in none of the sets,
// so escapes already in the input pass through unchanged instead of being encoded twice.
bool in_encode_set(char32_t c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) {
        return true;  // every set holds the C0 control set
    }
    // The narrowing cast loses nothing, since the check above leaves only 0x20 to 0x7E.
    const auto one_of = [c](std::string_view chars) {
        return chars.find(static_cast<char>(c)) != std::string_view::npos;
    };
    switch (set) {
        case EncodeSet::c0_control:
            return false;
        case EncodeSet::fragment:
            return one_of(" \"<>`");
        case EncodeSet::query:
            return one_of(" \"#<>");
        case EncodeSet::special_query:
            return one_of(" \"#<>'");
        case EncodeSet::path:
            return one_of(" \"#<>?^`{}");
        case EncodeSet::userinfo:
            return one_of(" \"#<>?^`{}/:;=@[\\]|");
    }
    return true;
}

void percent_encode_byte(std::string& out, unsigned char b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
}

// UTF-8 percent-encodes c with `set` and appends it.
void percent_encode(std::string& out, char32_t c, EncodeSet set) {
    if (!in_encode_set(c, set)) {
        out.push_back(static_cast<char>(c));
        return;
    }
    // A code point beyond ASCII turns into one escape for each of its UTF-8 bytes, so U+00E9 is
    // written "%C3%A9".
    std::string bytes;
    append_utf8(bytes, c);
    for (const char b : bytes) {
        percent_encode_byte(out, static_cast<unsigned char>(b));
    }
}

std::string percent_encode(std::u32string_view s, EncodeSet set) {
    std::string out;
    for (const char32_t c : s) {
        percent_encode(out, c, set);
    }
    return out;
}

// Never fails: a '%' without two hex digits after it is copied as it stands, so "100%" stays
// "100%" and "%4g" stays "%4g". The result is raw bytes and need not be valid UTF-8, which is why
// parse_host runs it through decode_utf8.
std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && is_ascii_hex_digit(bytes[i + 1]) &&
            is_ascii_hex_digit(bytes[i + 2])) {
            out.push_back(
                static_cast<char>(hex_value(bytes[i + 1]) * 16 + hex_value(bytes[i + 2])));
            // With the loop's own increment this skips all three characters, so decoded output is
            // not decoded again: "%2541" becomes "%41", not "A".
            i += 2;
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

// --- Hosts ------------------------------------------------------------------------------------

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// Stricter than the opaque host check: it also refuses the remaining C0 controls, DEL and '%'. A
// '%' still present after percent-decoding would otherwise stay in the finished host and read as
// an escape later.
bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}


// UTS #46 with the URL Standard's options: non-transitional, CheckBidi and CheckJoiners on,
// UseSTD3ASCIIRules off. CheckHyphens and VerifyDnsLength are off too; ICU always checks them,
// so their errors are ignored below. The instance is immutable and safe to share across threads.
const UIDNA* uts46() {
    // A function-local static is initialised once, even when threads race for the first call. If
    // ICU cannot open the instance, the null is kept for good and run_idna answers none from then
    // on.
    static const Handle<UIDNA, uidna_close> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        return Handle<UIDNA, uidna_close>(U_SUCCESS(status) != 0 ? idna : nullptr);
    }();
    return instance.get();
}

constexpr std::uint32_t ignored_idna_errors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Far above any real host; keeps the sizes below within ICU's 32-bit lengths.
constexpr std::size_t max_idna_input = std::size_t{1} << 24;

using IdnaCall = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*,
                             UErrorCode*);

// Runs one of ICU's UTF-8 conversions; none on any error that UTS #46 with our options counts.
std::optional<std::string> run_idna(IdnaCall call, std::string_view input) {
    const UIDNA* idna = uts46();
    if (idna == nullptr || input.size() > max_idna_input) {
        return std::nullopt;
    }
    // The first guess is twice the input plus 16 bytes. If that is too small, ICU reports the
    // length it needs and the second attempt uses exactly that; a second overflow counts as a
    // failure.
    std::string out(input.size() * 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = call(idna, input.data(), static_cast<int32_t>(input.size()),
                                    out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        // ICU reports trouble in two places: `status` for the call itself and `info.errors` for
        // the rules the name breaks. Both have to be looked at, since a name that breaks a rule
        // can still leave `status` successful.
        if (U_FAILURE(status) != 0 || (info.errors & ~ignored_idna_errors) != 0) {
            return std::nullopt;
        }
        // Cuts the buffer down to the converted length; without this the padding NULs would become
        // part of the host.
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

// UTS #46 ToASCII. Without CheckHyphens a label must still not begin with "xn--" once its
// punycode is decoded; ICU reports that only as a hyphen error, which is ignored above, so it is
// checked again here.
std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    auto result = run_idna(uidna_nameToASCII_UTF8, domain);
    if (!result) {
        return std::nullopt;
    }
    // Walks the labels of the converted name. Only those with the "xn--" prefix need decoding, and
    // `dot` is npos on the last label, where substr takes the rest and the loop ends.
    std::string_view rest = *result;
    while (true) {
        const std::size_t dot = rest.find('.');
        const std::string_view label = rest.substr(0, dot);
        if (starts_with_ace_prefix(label)) {
            const auto decoded = run_idna(uidna_labelToUnicodeUTF8, label);
            if (!decoded || starts_with_ace_prefix(*decoded)) {
                return std::nullopt;
            }
        }
        if (dot == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(dot + 1);
    }
    return result;
}

// The URL Standard's "domain to ASCII" with beStrict false.
Result<std::string> domain_to_ascii(std::u32string_view domain) {
    // Must be judged on the input, before conversion: the output of a successful ToASCII does not
    // show whether the caller wrote plain ASCII, and only plain ASCII may use the fallback below.
    const bool ascii =
        std::all_of(domain.begin(), domain.end(), [](char32_t c) { return c < 0x80; });
    std::optional<std::string> result = uts46_to_ascii(encode_utf8(domain));
    if (!result) {
        if (!ascii) {
            return tvq::unexpected("invalid domain", Errc::invalid_argument);
        }
        // An ASCII domain is never refused by IDNA itself (say an "xn--" label that is not
        // valid punycode): it is taken lower-cased, and the code point check below still runs.
        result.emplace();
        for (const char32_t c : domain) {
            result->push_back(static_cast<char>(ascii_lower(c)));
        }
    }
    // A domain can become empty during mapping even though the input was not, for instance when it
    // holds nothing but a soft hyphen (U+00AD), which UTS #46 drops.
    if (result->empty()) {
        return tvq::unexpected("empty host", Errc::invalid_argument);
    }
    // Runs on the converted text, because mapping can create delimiters that the input did not
    // show. The full-width solidus U+FF0F, for one, maps to '/', which would end the host when the
    // URL is read back.
    for (const char c : *result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return tvq::unexpected("invalid host code point", Errc::invalid_argument);
        }
    }
    return std::move(*result);
}

// The IPv4 number parser: decimal, "0x" hex or "0" octal. Values above 2^32 are clamped to
// 2^32 + 1, which every caller refuses anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    // An empty part, as in "1..2", is no number. A bare "0x" is one: the prefix is removed, no
    // digits remain and the value is 0.
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        // The prefix decides the radix before any digit is read, so "010" is 8 and "0x10" is 16. A
        // lone "0" is too short for either prefix and is read as decimal.
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    constexpr std::uint64_t clamp = (std::uint64_t{1} << 32) + 1;
    std::uint64_t value = 0;
    for (const char ch : input) {
        const auto c = static_cast<unsigned char>(ch);
        unsigned digit = 0;
        if (radix == 16 && is_ascii_hex_digit(c)) {
            digit = static_cast<unsigned>(hex_value(c));
        } else if (radix != 16 && c >= '0' && c < '0' + radix) {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        // Clamping at each digit keeps the product within 64 bits: the largest step is (2^32 + 1)
        // * 16 + 15. Digits after the clamp are still checked, so a long string with a bad
        // character is refused rather than clamped.
        value = std::min(clamp, value * radix + digit);
    }
    return value;
}

// Always returns at least one part: "" gives one empty part and "a." gives "a" and "". Callers
// rely on this when they use back() without a check. The views point into the caller's text.
std::vector<std::string_view> split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t dot = input.find('.');
        parts.push_back(input.substr(0, dot));
        if (dot == std::string_view::npos) {
            return parts;
        }
        input.remove_prefix(dot + 1);
    }
}

// Decides whether a host must be read as IPv4. One trailing dot is ignored, so "1.2.3.4." counts;
// a host whose last label is a number but which is not a valid address then fails in parse_ipv4
// instead of passing as a domain.
bool ends_in_a_number(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) {
            return is_ascii_digit(static_cast<unsigned char>(c));
        })) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, where the last one fills all the bytes the others leave. "0x7f.1" has
// the parts 127 and 1 and gives 127 * 2^24 + 1, which is 127.0.0.1.
Result<Ipv4Address> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return tvq::unexpected("IPv4 address with too many parts", Errc::invalid_argument);
    }
    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto n = parse_ipv4_number(part);
        if (!n) {
            return tvq::unexpected("invalid IPv4 address", Errc::invalid_argument);
        }
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return tvq::unexpected("IPv4 address part out of range", Errc::invalid_argument);
        }
    }
    // The last part covers 5 - n bytes for n parts: with 4 parts the limit is 2^8, with 2 it is
    // 2^24 and with 1 it is 2^32. The one-part limit also catches clamped values, and it needs 64
    // bits.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) {
        return tvq::unexpected("IPv4 address part out of range", Errc::invalid_argument);
    }
    // The leading parts go to the top bytes in order, shifted by 24, 16 and 8. None of them
    // overlaps the last part, because of the limit just checked.
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<Ipv4Address>(address);
}

// Expects the text between the brackets. `piece` is the next of the eight 16-bit pieces to fill,
// and `compress` remembers the piece index just after "::". Pieces are stored from the left as
// they are read, and those after "::" are moved to the end when the input is done.
Result<Ipv6Address> parse_ipv6(std::u32string_view input) {
    const auto fail = [] {
        return tvq::unexpected("invalid IPv6 address", Errc::invalid_argument);
    };
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : eof; };

    // A leading colon is valid only as part of "::". Both colons are consumed here, since the main
    // loop expects a number to come before the first colon of a pair.
    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return fail();
        }
        p += 2;
        ++piece;
        compress = piece;
    }
    while (at(p) != eof) {
        if (piece == 8) {
            return fail();
        }
        // At this point the colon after the previous piece is already consumed, so another one
        // means "::". A second "::" is refused because the number of zeros each stands for could
        // not be told.
        if (at(p) == ':') {
            if (compress) {
                return fail();
            }
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Reads at most four digits, so the value fits in 16 bits. A fifth digit is neither ':'
        // nor the end and is refused further down, and so is a character that is no hex digit at
        // all.
        while (length < 4 && is_ascii_hex_digit(at(p))) {
            value = value * 0x10 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) {
                return fail();
            }
            // The digits before the dot were read as hex but belong to a decimal IPv4 part, so the
            // pointer goes back to the first of them and they are read again.
            p -= length;
            // An embedded IPv4 address fills two pieces, so it can start at piece 6 at the latest.
            // This also keeps the writes to address[piece] inside the array.
            if (piece > 6) {
                return fail();
            }
            int numbers_seen = 0;
            while (at(p) != eof) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    // Each part after the first must follow exactly one dot. A dot after the
                    // fourth part fails here, so "::1.2.3.4.5" is refused.
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return fail();
                    }
                }
                if (!is_ascii_digit(at(p))) {
                    return fail();
                }
                while (is_ascii_digit(at(p))) {
                    const unsigned number = at(p) - '0';
                    if (!ipv4_piece) {
                        // The first digit is stored as it is. A further digit after a 0 is
                        // refused, so "01" is not accepted here, although parse_ipv4 would read it
                        // as octal.
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return fail();
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return fail();
                    }
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return fail();
            }
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon must be followed by something, so "1:" is refused. "1::" passes, as
            // its second colon is what follows.
            if (at(p) == eof) {
                return fail();
            }
        } else if (at(p) != eof) {
            return fail();
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // Moves the pieces read after "::" to the right end, last one first, and the zeros they change
    // places with fill the gap. For "1::2" the pieces are 1, 0, 2 with compress = 2 and piece = 3,
    // so one swap takes the 2 from index 2 to index 7.
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without "::" all eight pieces must be written out; fewer would leave the address
        // incomplete.
        return fail();
    }
    return address;
}

// Used for schemes that are not special: no IDNA, no percent-decoding and no IPv4 reading, so case
// and existing escapes stay as written. An empty host is allowed and gets its own kind.
Result<Host> parse_opaque_host(std::u32string_view input) {
    for (const char32_t c : input) {
        if (is_forbidden_host_code_point(c)) {
            return tvq::unexpected("invalid host code point", Errc::invalid_argument);
        }
    }
    std::string text = percent_encode(input, EncodeSet::c0_control);
    const Host::Kind kind = text.empty() ? Host::Kind::empty : Host::Kind::opaque;
    return Host{.kind = kind, .text = std::move(text)};
}

// The host parser. `is_opaque` is set for URLs whose scheme is not special.
Result<Host> parse_host(std::u32string_view input, bool is_opaque) {
    // The bracket is tested before `is_opaque`, so IPv6 addresses are understood for every scheme.
    // The text is rebuilt from the parsed value with its brackets, which brings all spellings of
    // one address to the same form.
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) {
            return tvq::unexpected("unclosed IPv6 address", Errc::invalid_argument);
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return tvq::unexpected(std::move(address).error());
        }
        return Host{.kind = Host::Kind::ipv6,
                    .text = "[" + serialise_ipv6(*address) + "]",
                    .ipv6 = *address};
    }
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    // The order matters: escapes are decoded first, so "ex%61mple.com" and "example.com" give the
    // same host, and the forbidden code point check in domain_to_ascii then sees delimiters that
    // were hidden as escapes.
    const std::u32string domain = decode_utf8(percent_decode(encode_utf8(input)));
    auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain) {
        return tvq::unexpected(std::move(ascii_domain).error());
    }
    // The IPv4 test comes after IDNA mapping, so full-width digits and dots are seen in their
    // ASCII form. If the last label is a number, the host is an IPv4 address or an error, with no
    // way back to a domain.
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address) {
            return tvq::unexpected(std::move(address).error());
        }
        return Host{.kind = Host::Kind::ipv4, .text = serialise_ipv4(*address), .ipv4 = *address};
    }
    return Host{.kind = Host::Kind::domain, .text = std::move(*ascii_domain)};
}

// --- Schemes and paths ------------------------------------------------------------------------

struct SpecialScheme {
    std::string_view name;
    // Empty for "file", which has no default port.
    std::optional<std::uint16_t> default_port;
};
constexpr SpecialScheme special_schemes[] = {
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

// Compares exactly, so the scheme must already be lower case, as the parser's scheme state stores
// it. The pointer refers to a static table and stays valid.
const SpecialScheme* find_special(std::string_view scheme) {
    for (const SpecialScheme& s : special_schemes) {
        if (s.name == scheme) {
            return &s;
        }
    }
    return nullptr;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    const SpecialScheme* s = find_special(scheme);
    return s != nullptr ? s->default_port : std::nullopt;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(static_cast<unsigned char>(x)) ==
                      ascii_lower(static_cast<unsigned char>(y));
           });
}

// The path state keeps '%' as written, so an escaped dot still reads "%2e" or "%2E" here and has
// to be recognised in that form too.
bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
           equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// A template because it is used on both UTF-32 input and UTF-8 segments. The size test comes first
// and guards the two index reads.
template <class Chars>
bool is_windows_drive_letter(const Chars& s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<char32_t>(s[0])) &&
           (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// The letter must be the whole segment: "C:/x" and "C|" at the end of the input match, while "C:x"
// does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
    return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
           (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

}  // namespace

// --- Serialisation ----------------------------------------------------------------------------

std::string serialise_ipv4(Ipv4Address address) {
    return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                       address & 0xFF);
}

std::string serialise_ipv6(const Ipv6Address& address) {
    // The first longest run of at least two zero pieces.
    std::optional<std::size_t> compress;
    // Starting at 1 means a run must have at least two zeros to count, so a single zero piece is
    // written as "0". The strict comparison below keeps the first of two equally long runs.
    std::size_t longest = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && address[end] == 0) {
            ++end;
        }
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end;
    }
    std::string out;
    bool ignore_zero = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (ignore_zero && address[i] == 0) {
            continue;
        }
        ignore_zero = false;
        // The piece before the run has already written its own colon, so one more makes "::"; at
        // index 0 there is no such piece and both are written. 2001:db8:0:0:0:0:0:1 becomes
        // "2001:" "db8:" ":" "1".
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        out += fmt::format("{:x}", address[i]);
        if (i != 7) {
            out += ':';
        }
    }
    return out;
}

bool Url::is_special() const {
    return find_special(m_scheme) != nullptr;
}

std::string_view Url::hostname() const {
    return m_host ? std::string_view(m_host->text) : std::string_view();
}

std::optional<std::uint16_t> Url::port_or_default() const {
    return m_port ? m_port : default_port(m_scheme);
}

// A URL has either an opaque path, returned as stored, or a list of segments, each written with a
// slash before it. An empty last segment therefore shows as a trailing slash: "a", "" gives "/a/".
std::string Url::pathname() const {
    if (m_opaque_path) {
        return *m_opaque_path;
    }
    std::string out;
    for (const std::string& segment : m_path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::href() const {
    std::string out = m_scheme + ":";
    if (m_host) {
        out += "//";
        if (has_credentials()) {
            out += m_username;
            if (!m_password.empty()) {
                out += ':';
                out += m_password;
            }
            out += '@';
        }
        out += m_host->text;
        if (m_port) {
            out += fmt::format(":{}", *m_port);
        }
    } else if (!m_opaque_path && m_path.size() > 1 && m_path.front().empty()) {
        out += "/.";  // keeps "web+demo:/.//not-a-host/" from reading as a host
    }
    out += pathname();
    if (m_query) {
        out += '?';
        out += *m_query;
    }
    if (m_fragment) {
        out += '#';
        out += *m_fragment;
    }
    return out;
}

std::string Url::origin() const {
    if (m_scheme == "blob") {
        // The origin of the URL the blob URL's path holds, when that is http or https.
        const auto inner = Url::parse(pathname());
        // Calls tuple_origin() rather than origin() on the inner URL, so a blob URL inside a blob
        // URL answers "null" instead of recursing further.
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
            return inner->tuple_origin();
        }
        return "null";
    }
    return tuple_origin();
}

std::string Url::tuple_origin() const {
    // These URLs have no scheme, host and port tuple to compare, so they give the text "null". Two
    // such results being equal does not mean that the URLs share an origin.
    if (!is_special() || m_scheme == "file" || !m_host) {
        return "null";
    }
    std::string out = m_scheme + "://" + m_host->text;
    if (m_port) {
        out += fmt::format(":{}", *m_port);
    }
    return out;
}

// --- The basic URL parser ---------------------------------------------------------------------

class UrlParser {
  public:
    // Keeps just the pointer to `base`, which must stay alive until run() returns. It may be null,
    // and states that read it without a check are entered only when it is not.
    UrlParser(std::u32string input, const Url* base) : m_input(std::move(input)), m_base(base) {}

    Result<Url> run();

  private:
    enum class State {
        scheme_start,
        scheme,
        no_scheme,
        special_relative_or_authority,
        path_or_authority,
        relative,
        relative_slash,
        special_authority_slashes,
        special_authority_ignore_slashes,
        authority,
        host,
        port,
        file,
        file_slash,
        file_host,
        path_start,
        path,
        opaque_path,
        query,
        fragment,
    };

    // Out-of-range positions, including -1, read as eof, so the states can look at the end of the
    // input without bounds checks of their own.
    char32_t at(std::ptrdiff_t i) const {
        return i >= 0 && static_cast<std::size_t>(i) < m_input.size()
                   ? m_input[static_cast<std::size_t>(i)]
                   : eof;
    }
    // The code points after the current one.
    std::u32string_view remaining() const {
        const auto start = static_cast<std::size_t>(m_pointer + 1);
        return start < m_input.size() ? std::u32string_view(m_input).substr(start)
                                      : std::u32string_view();
    }
    std::u32string_view from_pointer() const {
        const auto start = static_cast<std::size_t>(m_pointer);
        return start < m_input.size() ? std::u32string_view(m_input).substr(start)
                                      : std::u32string_view();
    }
    // Reads the scheme stored in m_url, so it is meaningful only once that has been set; the
    // relative state copies the base's scheme first for this reason.
    bool special() const { return find_special(m_url.m_scheme) != nullptr; }
    bool base_has_opaque_path() const { return m_base->m_opaque_path.has_value(); }
    void shorten_path() {
        std::vector<std::string>& path = m_url.m_path;
        if (m_url.m_scheme == "file" && path.size() == 1 &&
            is_normalized_windows_drive_letter(path.front())) {
            return;
        }
        if (!path.empty()) {
            path.pop_back();
        }
    }
    // A relative reference keeps the base's user, password, host and port.
    void copy_base_authority(Url& url) const {
        url.m_username = m_base->m_username;
        url.m_password = m_base->m_password;
        url.m_host = m_base->m_host;
        url.m_port = m_base->m_port;
    }
    static Unexpected failure(std::string text) {
        return tvq::unexpected(std::move(text), Errc::invalid_argument);
    }

    // One step of the state machine for the code point c; a failure ends the parse.
    Result<void> step(char32_t c);

    std::u32string m_input;
    const Url* m_base;
    Url m_url;
    State m_state = State::scheme_start;
    // Signed, because states step back to have a code point read again, and from the first
    // position that gives -1.
    std::ptrdiff_t m_pointer = 0;
    std::u32string m_buffer;  // scheme, authority, host, port and query
    std::string m_segment;    // the path segment being read, already percent-encoded
    bool m_at_sign_seen = false;
    // Set between '[' and ']', where a colon belongs to an IPv6 address and does not start the
    // port.
    bool m_inside_brackets = false;
    bool m_password_token_seen = false;
};

// Drives the state machine by handing over one code point and then advancing. A state that steps
// the pointer back makes the same code point arrive again under the new state. The machine is used
// up afterwards, as m_url is moved out.
Result<Url> UrlParser::run() {
    while (true) {
        auto ok = step(at(m_pointer));
        if (!ok) {
            return tvq::unexpected(std::move(ok).error());
        }
        // The end is tested after the step, so each state also sees eof and can finish what it
        // collected. A state that steps back at eof keeps the loop going for another state; the
        // m_pointer >= 0 part keeps -1, which also reads as eof, from ending the parse.
        if (at(m_pointer) == eof && m_pointer >= 0) {
            break;
        }
        ++m_pointer;
    }
    return std::move(m_url);
}

Result<void> UrlParser::step(char32_t c) {
    Url& url = m_url;
    switch (m_state) {
        case State::scheme_start:
            if (is_ascii_alpha(c)) {
                m_buffer.push_back(ascii_lower(c));
                m_state = State::scheme;
            } else {
                m_state = State::no_scheme;
                // The code point was not part of a scheme, so it is handed to the next state
                // again.
                --m_pointer;
            }
            break;

        case State::scheme:
            if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
                m_buffer.push_back(ascii_lower(c));
            } else if (c == ':') {
                url.m_scheme = encode_utf8(m_buffer);
                m_buffer.clear();
                // The order of these tests decides how the rest is read. "file" has its own
                // states; a special scheme equal to the base's may still be a relative reference,
                // as in "https:page"; other special schemes always have an authority; for the
                // rest, a slash decides between a path or authority and an opaque path.
                if (url.m_scheme == "file") {
                    m_state = State::file;
                } else if (special() && m_base != nullptr && m_base->m_scheme == url.m_scheme) {
                    m_state = State::special_relative_or_authority;
                } else if (special()) {
                    m_state = State::special_authority_slashes;
                } else if (!remaining().empty() && remaining().front() == '/') {
                    m_state = State::path_or_authority;
                    ++m_pointer;
                } else {
                    url.m_opaque_path.emplace();
                    m_state = State::opaque_path;
                }
            } else {
                // What looked like a scheme was not one, as in "page/x", where '/' follows "page".
                // The buffer must be emptied, or the letters would turn up again in a later state.
                m_buffer.clear();
                m_state = State::no_scheme;
                m_pointer = -1;  // start over from the first code point
            }
            break;

        case State::no_scheme:
            // Without a base there is nothing to resolve against. A base with an opaque path has
            // no segments to build on, so a bare fragment is the only reference it accepts.
            if (m_base == nullptr || (base_has_opaque_path() && c != '#')) {
                return failure("missing scheme");
            }
            if (base_has_opaque_path() && c == '#') {
                url.m_scheme = m_base->m_scheme;
                url.m_opaque_path = m_base->m_opaque_path;
                url.m_query = m_base->m_query;
                url.m_fragment.emplace();
                m_state = State::fragment;
            } else if (m_base->m_scheme != "file") {
                m_state = State::relative;
                --m_pointer;
            } else {
                m_state = State::file;
                --m_pointer;
            }
            break;

        case State::special_relative_or_authority:
            if (c == '/' && !remaining().empty() && remaining().front() == '/') {
                m_state = State::special_authority_ignore_slashes;
                // Skips the second slash, which has been seen already. Without two slashes,
                // "https:page" falls to the relative state, which keeps the base's host.
                ++m_pointer;
            } else {
                m_state = State::relative;
                --m_pointer;
            }
            break;

        case State::path_or_authority:
            if (c == '/') {
                m_state = State::authority;
            } else {
                m_state = State::path;
                --m_pointer;
            }
            break;

        case State::relative:
            url.m_scheme = m_base->m_scheme;
            if (c == '/' || (special() && c == '\\')) {
                m_state = State::relative_slash;
            } else {
                // Starts from a full copy of the base and then drops what the reference replaces.
                // An empty reference keeps path and query, "?q" keeps the path, and "#f" keeps
                // both; the base's fragment is never taken over.
                copy_base_authority(url);
                url.m_path = m_base->m_path;
                url.m_query = m_base->m_query;
                if (c == '?') {
                    url.m_query.emplace();
                    m_state = State::query;
                } else if (c == '#') {
                    url.m_fragment.emplace();
                    m_state = State::fragment;
                } else if (c != eof) {
                    // A path reference drops the base's query and last segment: "c" against
                    // "/a/b?q" leaves "/a" and adds "c", giving "/a/c". The code point is then
                    // read again as the start of the new segment.
                    url.m_query.reset();
                    shorten_path();
                    m_state = State::path;
                    --m_pointer;
                }
            }
            break;

        case State::relative_slash:
            // Two slashes start a new authority, so nothing of the base but its scheme is kept.
            // With one slash the host and port stay, and the path starts empty.
            if (special() && (c == '/' || c == '\\')) {
                m_state = State::special_authority_ignore_slashes;
            } else if (c == '/') {
                m_state = State::authority;
            } else {
                copy_base_authority(url);
                m_state = State::path;
                --m_pointer;
            }
            break;

        case State::special_authority_slashes:
            if (c == '/' && !remaining().empty() && remaining().front() == '/') {
                m_state = State::special_authority_ignore_slashes;
                ++m_pointer;
            } else {
                m_state = State::special_authority_ignore_slashes;
                --m_pointer;
            }
            break;

        case State::special_authority_ignore_slashes:
            if (c != '/' && c != '\\') {
                m_state = State::authority;
                --m_pointer;
            }
            break;

        case State::authority:
            // How much of the text is user information is not known until the last '@', so each
            // '@' moves the buffer to the credentials. In "a@b@h" the second one adds "%40b" to
            // the user name "a", leaving "h" as the host.
            if (c == '@') {
                if (m_at_sign_seen) {
                    m_buffer.insert(0, U"%40");
                }
                m_at_sign_seen = true;
                for (const char32_t cp : m_buffer) {
                    // Only the first colon separates user from password; later ones belong to the
                    // password and are encoded as "%3A". The flag is a member because the password
                    // may continue after another '@'.
                    if (cp == ':' && !m_password_token_seen) {
                        m_password_token_seen = true;
                        continue;
                    }
                    percent_encode(m_password_token_seen ? url.m_password : url.m_username, cp,
                                   EncodeSet::userinfo);
                }
                m_buffer.clear();
            } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (m_at_sign_seen && m_buffer.empty()) {
                    return failure("missing host");
                }
                m_pointer -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
                m_buffer.clear();
                m_state = State::host;
            } else {
                m_buffer.push_back(c);
            }
            break;

        case State::host:
            if (c == ':' && !m_inside_brackets) {
                // A port needs a host before it, even for schemes that may otherwise have an empty
                // one.
                if (m_buffer.empty()) {
                    return failure("missing host");
                }
                auto host = parse_host(m_buffer, !special());
                if (!host) {
                    return tvq::unexpected(std::move(host).error());
                }
                url.m_host = std::move(*host);
                m_buffer.clear();
                m_state = State::port;
            } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                // Steps back so that path_start gets the delimiter itself and can tell a path from
                // a query, a fragment or the end.
                --m_pointer;
                // Special schemes must have a host. For the others an empty buffer goes on to
                // parse_host and becomes an empty opaque host.
                if (special() && m_buffer.empty()) {
                    return failure("missing host");
                }
                auto host = parse_host(m_buffer, !special());
                if (!host) {
                    return tvq::unexpected(std::move(host).error());
                }
                url.m_host = std::move(*host);
                m_buffer.clear();
                m_state = State::path_start;
            } else {
                if (c == '[') {
                    m_inside_brackets = true;
                } else if (c == ']') {
                    m_inside_brackets = false;
                }
                m_buffer.push_back(c);
            }
            break;

        case State::port:
            if (is_ascii_digit(c)) {
                m_buffer.push_back(c);
            } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (!m_buffer.empty()) {
                    std::uint32_t port = 0;
                    for (const char32_t d : m_buffer) {
                        port = port * 10 + (d - '0');
                        // Checked after each digit, so `port` is at most 65535 * 10 + 9 before the
                        // test and cannot wrap, however many digits come. Leading zeros are
                        // harmless: "0080" is 80.
                        if (port > 65535) {
                            return failure("port out of range");
                        }
                    }
                    const auto value = static_cast<std::uint16_t>(port);
                    if (default_port(url.m_scheme) == value) {
                        url.m_port.reset();
                    } else {
                        url.m_port = value;
                    }
                    m_buffer.clear();
                }
                m_state = State::path_start;
                --m_pointer;
            } else {
                return failure("invalid port");
            }
            break;

        case State::file:
            url.m_scheme = "file";
            // Sets a host without text, which makes href() write "//"; the branches below replace
            // it when the base supplies one.
            url.m_host = Host{};
            if (c == '/' || c == '\\') {
                m_state = State::file_slash;
            } else if (m_base != nullptr && m_base->m_scheme == "file") {
                url.m_host = m_base->m_host;
                url.m_path = m_base->m_path;
                url.m_query = m_base->m_query;
                if (c == '?') {
                    url.m_query.emplace();
                    m_state = State::query;
                } else if (c == '#') {
                    url.m_fragment.emplace();
                    m_state = State::fragment;
                } else if (c != eof) {
                    url.m_query.reset();
                    // A reference that starts with a drive letter is absolute on that drive, so
                    // the base's path is dropped completely. Any other one loses just its last
                    // segment, as with ordinary relative references.
                    if (!starts_with_windows_drive_letter(from_pointer())) {
                        shorten_path();
                    } else {
                        url.m_path.clear();
                    }
                    m_state = State::path;
                    --m_pointer;
                }
            } else {
                m_state = State::path;
                --m_pointer;
            }
            break;

        case State::file_slash:
            if (c == '/' || c == '\\') {
                m_state = State::file_host;
            } else {
                if (m_base != nullptr && m_base->m_scheme == "file") {
                    url.m_host = m_base->m_host;
                    if (!starts_with_windows_drive_letter(from_pointer()) &&
                        !m_base->m_path.empty() &&
                        is_normalized_windows_drive_letter(m_base->m_path.front())) {
                        url.m_path.push_back(m_base->m_path.front());
                    }
                }
                m_state = State::path;
                --m_pointer;
            }
            break;

        case State::file_host:
            if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --m_pointer;
                // Must come before parse_host, which would refuse the ':' or '|'. The letter goes
                // to m_segment because the path state collects its text there and not in m_buffer.
                if (is_windows_drive_letter(m_buffer)) {
                    // "file://C|/x": the letter is the first path segment, not a host.
                    m_segment = encode_utf8(m_buffer);
                    m_buffer.clear();
                    m_state = State::path;
                } else if (m_buffer.empty()) {
                    url.m_host = Host{};
                    m_state = State::path_start;
                } else {
                    auto host = parse_host(m_buffer, false);
                    if (!host) {
                        return tvq::unexpected(std::move(host).error());
                    }
                    if (host->kind == Host::Kind::domain && host->text == "localhost") {
                        host = Host{};
                    }
                    url.m_host = std::move(*host);
                    m_buffer.clear();
                    m_state = State::path_start;
                }
            } else {
                m_buffer.push_back(c);
            }
            break;

        case State::path_start:
            if (special()) {
                m_state = State::path;
                if (c != '/' && c != '\\') {
                    --m_pointer;
                }
            } else if (c == '?') {
                url.m_query.emplace();
                m_state = State::query;
            } else if (c == '#') {
                url.m_fragment.emplace();
                m_state = State::fragment;
            } else if (c != eof) {
                m_state = State::path;
                if (c != '/') {
                    --m_pointer;
                }
            }
            break;

        case State::path: {
            const bool slash = c == '/' || (special() && c == '\\');
            if (c == eof || slash || c == '?' || c == '#') {
                // Dot segments are resolved as soon as a segment ends. At the end of the path they
                // also leave an empty segment for the trailing slash: "/a/b/.." pops "b" and adds
                // "", giving "/a/", while "/a/../b" just pops "a".
                if (is_double_dot_segment(m_segment)) {
                    shorten_path();
                    if (!slash) {
                        url.m_path.emplace_back();
                    }
                } else if (is_single_dot_segment(m_segment) && !slash) {
                    url.m_path.emplace_back();
                } else if (!is_single_dot_segment(m_segment)) {
                    // Only the first segment of a file path can be a drive, and "C|" is stored as
                    // "C:". shorten_path and the file_slash state recognise the colon form alone.
                    if (url.m_scheme == "file" && url.m_path.empty() &&
                        is_windows_drive_letter(m_segment)) {
                        m_segment[1] = ':';
                    }
                    url.m_path.push_back(m_segment);
                }
                // The segment must be empty before the next one starts. After a slash the state
                // remains path, so this is also what separates one segment from the next.
                m_segment.clear();
                if (c == '?') {
                    url.m_query.emplace();
                    m_state = State::query;
                } else if (c == '#') {
                    url.m_fragment.emplace();
                    m_state = State::fragment;
                }
            } else {
                percent_encode(m_segment, c, EncodeSet::path);
            }
            break;
        }

        case State::opaque_path:
            if (c == '?') {
                url.m_query.emplace();
                m_state = State::query;
            } else if (c == '#') {
                url.m_fragment.emplace();
                m_state = State::fragment;
            } else if (c == ' ') {
                // A space right before '?' or '#' is written as "%20", others stay as they are. If
                // query and fragment were later removed, a bare space would end the URL and be
                // stripped on the next parse.
                const std::u32string_view rest = remaining();
                if (!rest.empty() && (rest.front() == '?' || rest.front() == '#')) {
                    *url.m_opaque_path += "%20";
                } else {
                    *url.m_opaque_path += ' ';
                }
            } else if (c != eof) {
                percent_encode(*url.m_opaque_path, c, EncodeSet::c0_control);
            }
            break;

        case State::query:
            // The query is encoded in one go at its end. The set depends on the scheme: a special
            // URL also encodes the apostrophe, so "it's" becomes "it%27s".
            if (c == '#' || c == eof) {
                *url.m_query += percent_encode(
                    m_buffer, special() ? EncodeSet::special_query : EncodeSet::query);
                m_buffer.clear();
                if (c == '#') {
                    url.m_fragment.emplace();
                    m_state = State::fragment;
                }
            } else {
                m_buffer.push_back(c);
            }
            break;

        case State::fragment:
            // There is no way out of this state but the end of the input, so a second '#' is kept
            // as part of the fragment.
            if (c != eof) {
                percent_encode(*url.m_fragment, c, EncodeSet::fragment);
            }
            break;
    }
    return {};
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
    std::u32string text = decode_utf8(input);
    // Leading and trailing C0 controls and spaces go, then every tab and newline.
    const auto is_c0_or_space = [](char32_t c) { return c <= 0x20; };
    // The backward search stops at `first`, so input made up of blanks gives an empty range rather
    // than crossed iterators. The parser then gets an empty string, which fails without a base and
    // resolves against one if given.
    const auto first = std::find_if_not(text.begin(), text.end(), is_c0_or_space);
    const auto last =
        std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), is_c0_or_space).base();
    std::u32string cleaned;
    cleaned.reserve(static_cast<std::size_t>(last - first));
    std::copy_if(first, last, std::back_inserter(cleaned),
                 [](char32_t c) { return c != '\t' && c != '\n' && c != '\r'; });
    return UrlParser(std::move(cleaned), base).run();
}

}  // namespace tvq::gateway
