// The text-level guards of the file commands: the fixed list of system-protected path
// prefixes, the document kinds the readers admit, the size limits, and the UTF-8 test of text
// reads. What a path really leads to (links, "..", the user's private locations) is checked on
// the resolved path by the ProtectedLocations of path_access.hpp; these tests come first and
// never touch the file system.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tvq/utf8.hpp"  // is_valid_utf8, which the readers and writers check contents with

namespace tvq::host {

// Limits, inclusive: a size equal to the limit passes.
inline constexpr std::uint64_t read_limit = 20971520;            // fs_read_file, the readers
inline constexpr std::uint64_t chat_attachment_limit = 5242880;  // read_text_file_for_chat
inline constexpr std::uint64_t write_limit = 52428800;           // every write

// The prefixes of is_system_protected, lower-case. The first four are the other desktop
// system's folders, kept as texts: on Linux they are ordinary relative names, refused all the
// same.
inline constexpr std::array<std::string_view, 10> system_protected_prefixes = {
    "c:\\windows",
    "c:\\program files",
    "c:\\program files (x86)",
    "c:\\programdata\\microsoft",
    "/etc/",
    "/usr/bin",
    "/bin/",
    "/sbin/",
    "/boot/",
    "/system/",
};

// The 24 extensions the readers admit, lower-case, without the dot.
inline constexpr std::array<std::string_view, 24> readable_extensions = {
    "md",  "rs",  "ts",  "js",  "py",  "sh",  "txt", "csv", "log",  "pdf",  "tsx",  "jsx",
    "yml", "css", "sql", "bat", "ps1", "cfg", "ini", "xml", "json", "toml", "yaml", "html",
};

// Unicode lower-casing; a text that is not UTF-8 has its ASCII letters lowered only.
std::string lower_case(std::string_view text);

// The plain text test: the lower-cased path begins with one of system_protected_prefixes.
// Separators are not normalised and nothing is resolved.
bool is_system_protected(std::string_view path);

// The test of write_text_file_with_dirs: the same prefixes without "/boot/".
bool is_system_write_path(std::string_view path);

// "Path is in the system-protected list: " + path.
std::string system_protected_text(std::string_view path);

// "Refusing to write into system path: " + path.
std::string system_write_text(std::string_view path);

// "Path must be absolute: " + path: the file commands take no path relative to the program's
// working directory (nor "~/…").
std::string relative_path_text(std::string_view path);

// The texts above show no more than 200 characters of a path, and a NUL byte in it as "\0"
// (tvq/echo.hpp).

// The extension of a resolved path as the readers see it: the part after the last dot of the
// final name, lower-cased; empty for a name without a dot and for one that is not UTF-8.
std::string readable_extension_of(std::string_view resolved_path);

bool is_readable_extension(std::string_view lower_extension);

// ---- Paths as texts ----
//
// A name on disk is a string of bytes; every text that crosses the command channel is UTF-8.
// A path is shown as its bytes where they are UTF-8 other than U+FFFD; every other byte (one that
// is not part of a well-formed sequence, and each of the three bytes of a U+FFFD in the name
// itself) is shown as U+FFFD followed by the byte in two upper-case hexadecimal digits:
// "a" FF ".txt" is "a\uFFFDFF.txt", a name "a\uFFFD.txt" is "a\uFFFDEF\uFFFDBF\uFFFDBD.txt".
// Each name has exactly one text and each text names at most one name, so a path that a listing
// shows leads back to the very entry it showed.

// The text of a path or name.
std::string path_text_of(std::string_view bytes);

// The bytes a path text names: the inverse of path_text_of, for exactly the texts it gives.
// Nothing for any other text (not UTF-8, a U+FFFD without two upper-case hexadecimal digits, an
// escape of a byte that is shown as itself).
std::optional<std::string> path_bytes_of(std::string_view text);

// "Invalid byte escape in path: " + path: a text that path_bytes_of does not take.
std::string path_escape_text(std::string_view path);

}  // namespace tvq::host
