/*
 * Tests paths purely as text and converts between the bytes of a name and the text shown for it.
 * The prefix tests and the extension lookup lower-case their input first, so the tables they
 * search must hold lower-case entries. path_text_of and path_bytes_of are a strict pair: the
 * decoder re-encodes its result and compares, so a change to one has to be matched in the other.
 */
#include "file_guards.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <memory>

#include "tvq/echo.hpp"
#include "tvq/gobject.hpp"
#include "tvq/utf8.hpp"

namespace tvq::host {

namespace {

bool begins_with_any(std::string_view lower, std::string_view skip = {}) {
    return std::any_of(system_protected_prefixes.begin(), system_protected_prefixes.end(),
                       [&](std::string_view prefix) {
                           return prefix != skip && lower.substr(0, prefix.size()) == prefix;
                       });
}

// The marker of an escaped byte, U+FFFD.
constexpr std::string_view escape_marker = "\xEF\xBF\xBD";

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;  // lower-case digits are not the form path_text_of gives
}

}  // namespace

std::string lower_case(std::string_view text) {
    // A text holding a NUL takes the ASCII path below, because GLib's result is read back as a C
    // string and would end at the first NUL.
    if (is_valid_utf8(text) && text.find('\0') == std::string_view::npos) {
        GCharPtr lowered(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())));
        if (lowered) {
            return lowered.get();
        }
    }
    std::string out(text);
    // Only the bytes A to Z change, so malformed bytes and the length are kept.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

bool is_system_protected(std::string_view path) {
    return begins_with_any(lower_case(path));
}

bool is_system_write_path(std::string_view path) {
    // The skipped text has to equal its table entry in full, trailing slash included, or nothing
    // is skipped.
    return begins_with_any(lower_case(path), "/boot/");
}

std::string system_protected_text(std::string_view path) {
    return fmt::format("Path is in the system-protected list: {}", echo_input(path));
}

std::string system_write_text(std::string_view path) {
    return fmt::format("Refusing to write into system path: {}", echo_input(path));
}

std::string relative_path_text(std::string_view path) {
    return fmt::format("Path must be absolute: {}", echo_input(path));
}

std::string readable_extension_of(std::string_view resolved_path) {
    const auto slash = resolved_path.find_last_of('/');
    const std::string_view name =
        slash == std::string_view::npos ? resolved_path : resolved_path.substr(slash + 1);
    // The directories are cut off first, so "/a.d/readme" has no extension, while "x.tar.MD" gives
    // "md".
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::string_view extension = name.substr(dot + 1);
    if (!is_valid_utf8(extension)) {
        return {};
    }
    return lower_case(extension);
}

bool is_readable_extension(std::string_view lower_extension) {
    return std::find(readable_extensions.begin(), readable_extensions.end(), lower_extension) !=
           readable_extensions.end();
}

std::string path_text_of(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // A positive n is the length of a well-formed sequence; otherwise -n bytes are escaped one
        // by one.
        const std::ptrdiff_t n = tvq::detail::utf8_sequence_at(bytes, i);
        const auto length = static_cast<std::size_t>(n > 0 ? n : -n);
        const std::string_view sequence = bytes.substr(i, length);
        // A genuine U+FFFD is escaped as well, or it could be mistaken for the start of an escape.
        if (n > 0 && sequence != escape_marker) {
            out.append(sequence);
        } else {
            for (const char byte : sequence) {
                // The cast keeps a byte such as FF from being formatted as a negative number where
                // char is signed.
                out += fmt::format("{}{:02X}", escape_marker, static_cast<unsigned char>(byte));
            }
        }
        i += length;
    }
    return out;
}

std::optional<std::string> path_bytes_of(std::string_view text) {
    if (text.find(escape_marker) == std::string_view::npos) {
        // The common case: a text without a marker is its own bytes, when it is UTF-8.
        return is_valid_utf8(text) ? std::optional<std::string>(text) : std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, escape_marker.size()) != escape_marker) {
            bytes += text[i++];
            continue;
        }
        i += escape_marker.size();
        // A text that ends inside an escape yields -1 here and is refused instead of read past its
        // end.
        const int high = i < text.size() ? hex_digit_value(text[i]) : -1;
        const int low = i + 1 < text.size() ? hex_digit_value(text[i + 1]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For example, "EF" gives 14 * 16 + 15 = 239, the byte EF.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Only the form path_text_of gives: no escaped byte that stands for itself, no bare bytes
    // that are not UTF-8.
    if (path_text_of(bytes) != text) {
        // A marker followed by "41" decodes to "A", which encodes as plain "A", so the texts
        // differ and it is refused.
        return std::nullopt;
    }
    return bytes;
}

std::string path_escape_text(std::string_view path) {
    return fmt::format("Invalid byte escape in path: {}", echo_input(path));
}

}  // namespace tvq::host
