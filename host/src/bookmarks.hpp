// What the host can see that the interface cannot: the web bookmarks of the user's Chrome and
// Edge browsers, and the language the installer recorded beside the executable.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tvq/result.hpp"

namespace tvq::host {

inline constexpr std::string_view no_bookmark_dir_text = "LOCALAPPDATA env var not set";
inline constexpr std::string_view install_locale_file = "install-locale.cfg";

struct BookmarkEntry {
    std::string title;
    std::string url;
    std::string folder;
    std::string browser;
};

// The bookmark files, in the order they are read, below the user's configuration directory.
struct BookmarkSource {
    std::string_view browser;
    std::string_view relative_path;
};
inline constexpr BookmarkSource bookmark_sources[] = {
    {"Chrome", "google-chrome/Default/Bookmarks"},
    {"Edge", "microsoft-edge/Default/Bookmarks"},
};

// Appends the http and https bookmarks of one Chromium-format bookmarks file. A file that is
// missing, unreadable or not JSON adds nothing.
void read_bookmark_file(const std::filesystem::path& file, std::string_view browser,
                        std::vector<BookmarkEntry>& out);

// Every bookmark of both browsers below config_dir, the first entry of each address kept.
std::vector<BookmarkEntry> read_browser_bookmarks(const std::filesystem::path& config_dir);

// read_browser_bookmarks() below $XDG_CONFIG_HOME (else ~/.config); fails with
// no_bookmark_dir_text when neither names a directory.
Result<std::vector<BookmarkEntry>> read_browser_bookmarks();

// The records as the interface receives them, keys in the record's order.
nlohmann::ordered_json to_json(const std::vector<BookmarkEntry>& entries);

// "nb" or "en" from install_locale_file in exe_dir (trimmed, lower-cased), else nothing.
std::optional<std::string> read_install_locale(const std::filesystem::path& exe_dir);

}  // namespace tvq::host
