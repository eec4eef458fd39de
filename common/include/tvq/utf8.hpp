// UTF-8 checks shared by the host: file contents that must be UTF-8, and paths (plain bytes on
// Linux) turned into text, with every ill-formed sequence replaced by U+FFFD.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tvq {

namespace detail {

// Length of the well-formed sequence starting at s[i], or the length of its maximal ill-formed
// prefix as a negative number (at least 1 byte), following the Unicode "maximal subpart" practice.
inline std::ptrdiff_t utf8_sequence_at(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) {
            lo = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            hi = 0x9F;  // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) {
            lo = 0x90;  // no overlong forms
        } else if (lead == 0xF4) {
            hi = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return -1;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            return -static_cast<std::ptrdiff_t>(k);
        }
        const unsigned char c = byte(i + k);
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        if (c < min || c > max) {
            return -static_cast<std::ptrdiff_t>(k);
        }
    }
    return static_cast<std::ptrdiff_t>(need + 1);
}

}  // namespace detail

inline bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::ptrdiff_t n = detail::utf8_sequence_at(s, i);
        if (n < 0) {
            return false;
        }
        i += static_cast<std::size_t>(n);
    }
    return true;
}

// The text with each ill-formed sequence replaced by U+FFFD; valid text comes back unchanged.
inline std::string to_valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        // Runs of ASCII are copied at once: most text is nothing else.
        std::size_t j = i;
        while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80)
            ++j;
        out.append(s.substr(i, j - i));
        i = j;
        if (i >= s.size())
            break;
        const std::ptrdiff_t n = detail::utf8_sequence_at(s, i);
        if (n > 0) {
            out.append(s.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append("\xEF\xBF\xBD");
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

// A path as text: its bytes as UTF-8, ill-formed sequences replaced by U+FFFD.
inline std::string path_to_text(const std::filesystem::path& p) {
    return to_valid_utf8(p.native());
}

}  // namespace tvq
