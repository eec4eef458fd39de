/*
 * Finds a downloaded installer that is still wanted and starts it. apply_pending_update_now asks
 * read_pending_update for a candidate; that parses the JSON marker, checks its installer path
 * against the one rebuilt from its version, and compares that version with the running one. A
 * marker that is readable text but does not qualify is deleted on the way, so looking for an
 * update also changes the directory. Nothing is kept between calls except the files in temp_dir.
 */
#include "pending_update.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "posix_file.hpp"
#include "tvq/utf8.hpp"

namespace tvq::host {

namespace {

namespace fs = std::filesystem;

// Unicode White_Space, UTF-8 encoded.
constexpr std::array<std::string_view, 25> white_space = {
    "\t",           "\n",           "\v",           "\f",           "\r", " ",
    "\xC2\x85",                                                      // U+0085
    "\xC2\xA0",                                                      // U+00A0
    "\xE1\x9A\x80",                                                  // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",  // U+2000..U+2003
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",  // U+2004..U+2007
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",                  // U+2008..U+200A
    "\xE2\x80\xA8", "\xE2\x80\xA9",                                  // U+2028, U+2029
    "\xE2\x80\xAF",                                                  // U+202F
    "\xE2\x81\x9F",                                                  // U+205F
    "\xE3\x80\x80",                                                  // U+3000
};

std::string_view trim_white_space(std::string_view s) {
    bool trimmed = true;
    // One pass over the table is not enough, because removing one character can expose another
    // that was already tested: for " \t1" the first pass tests the tab, then strips the space, and
    // the second pass strips the tab.
    while (trimmed && !s.empty()) {
        trimmed = false;
        for (const std::string_view ws : white_space) {
            if (s.starts_with(ws)) {
                s.remove_prefix(ws.size());
                trimmed = true;
            }
            if (s.ends_with(ws)) {
                s.remove_suffix(ws.size());
                trimmed = true;
            }
        }
    }
    return s;
}

std::uint64_t parse_part(std::string_view part) {
    part = trim_white_space(part);
    // The sign goes after trimming and just once, so "+5" gives 5 while "+ 5" and "++5" reach the
    // digit loop with a non-digit and give 0.
    if (part.starts_with('+')) {
        part.remove_prefix(1);
    }
    if (part.empty()) {
        return 0;
    }
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') {
            return 0;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
        // 1844674407370955161, digit 5 still fits and gives the 64-bit maximum, but for digit 6
        // the limit drops to 1844674407370955160 and the part counts as 0.
        if (value > (max - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return value;
}

// The error_code overload keeps a failed removal from throwing; a file that is already absent is
// no error either.
void remove_ignoring_failure(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

fs::path marker_path(const fs::path& temp_dir) {
    return temp_dir / pending_marker_name;
}

fs::path installer_path(const fs::path& temp_dir, std::string_view version) {
    std::string name(installer_name_prefix);
    name.append(version);
    name.append(installer_name_suffix);
    return temp_dir / name;
}

bool is_single_file_name_component(std::string_view version) {
    return std::none_of(version.begin(), version.end(), [](char c) {
        // Where char is signed, bytes of multi-byte UTF-8 characters are negative and would count
        // as below 0x20 without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F ||
               std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
    });
}

std::vector<std::uint64_t> parse_version_parts(std::string_view version) {
    std::vector<std::uint64_t> parts;
    for (;;) {
        const std::size_t dot = version.find('.');
        // With no dot left, find returns npos and substr takes the whole rest, so the last part is
        // stored before the loop ends; "1.2." gives 1, 2, 0.
        parts.push_back(parse_part(version.substr(0, dot)));
        if (dot == std::string_view::npos) {
            break;
        }
        version.remove_prefix(dot + 1);
    }
    return parts;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
    const std::vector<std::uint64_t> a = parse_version_parts(candidate);
    const std::vector<std::uint64_t> b = parse_version_parts(current);
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Numbers are compared, not text: "1.10" is newer than "1.9" because 10 > 9, and "1.2"
        // equals "1.2.0" through the zero filled in here.
        const std::uint64_t x = i < a.size() ? a[i] : 0;
        const std::uint64_t y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x > y;
        }
    }
    return false;
}

std::optional<PendingUpdate> read_pending_update(const fs::path& temp_dir,
                                                 std::string_view running_version) {
    const fs::path marker = marker_path(temp_dir);
    // Missing, unreadable or not UTF-8: nothing pending, and the marker stays.
    const auto text = read_whole_file(marker);
    if (!text || !text->has_value() || !is_valid_utf8(**text)) {
        return std::nullopt;
    }
    // The false argument turns off exceptions, so malformed text comes back as a discarded value.
    const nlohmann::json doc = nlohmann::json::parse(**text, nullptr, false);
    if (doc.is_discarded()) {
        remove_ignoring_failure(marker);
        return std::nullopt;
    }
    // Valid JSON need not be an object; an array or a number yields null here, as does an absent
    // key. The pointer refers into doc.
    const auto member = [&](const char* key) -> const nlohmann::json* {
        if (!doc.is_object()) {
            return nullptr;
        }
        const auto it = doc.find(key);
        return it == doc.end() ? nullptr : &*it;
    };
    const nlohmann::json* version_member = member("version");
    const nlohmann::json* installer_member = member("installer");
    // A version that is absent or not a string becomes empty text, which the check for empty texts
    // below then handles.
    std::string version = version_member != nullptr && version_member->is_string()
                              ? version_member->get<std::string>()
                              : std::string();
    if (installer_member == nullptr || !installer_member->is_string()) {
        remove_ignoring_failure(marker);
        return std::nullopt;
    }
    const std::string installer_text = installer_member->get<std::string>();
    const fs::path installer(installer_text);

    // Only the installer we would have written ourselves may be run or removed.
    const bool ours =
        is_single_file_name_component(version) && installer == installer_path(temp_dir, version);

    if (version.empty() || installer_text.empty()) {
        // An empty version can still be ours, as its installer path is simply the prefix followed
        // by the suffix; that file is removed along with the marker.
        if (!installer_text.empty() && ours) {
            remove_ignoring_failure(installer);
        }
        remove_ignoring_failure(marker);
        return std::nullopt;
    }
    if (!ours) {
        remove_ignoring_failure(marker);
        return std::nullopt;
    }
    std::error_code ec;
    // exists returns false when the lookup itself fails, so such an installer is treated like a
    // missing one and falls through to the cleanup.
    if (is_newer_version(version, running_version) && fs::exists(installer, ec)) {
        return PendingUpdate{std::move(version), installer};
    }
    remove_ignoring_failure(installer);
    remove_ignoring_failure(marker);
    return std::nullopt;
}

Result<void> apply_pending_update_now(const std::filesystem::path& temp_dir,
                                      std::string_view running_version,
                                      const InstallerLauncher& launch) {
    const auto pending = read_pending_update(temp_dir, running_version);
    if (!pending) return tvq::unexpected(std::string(no_pending_update_text));
    std::error_code ec;
    // The marker goes before the launch, so a launch that fails is not tried again at the next
    // start. pending holds its own copy of the path, and a failed deletion does not stop the
    // launch.
    std::filesystem::remove(marker_path(temp_dir), ec);
    return launch(pending->installer);
}

}  // namespace tvq::host
