// The file tools: the directory listing, the two searches, the block edit, delete and copy.
//
// A walk starts from the path as given (a link there is followed, like any "fs_" argument) and
// goes on through descriptors of the directories it has opened: a subdirectory is opened inside
// its parent without following a link, so a walk never leaves the tree it started in, whatever
// is swapped in while it runs. Each path it meets is tested twice: the text test on the path as
// it is shown (the starting text joined with the names met), and the protected locations on the
// real path (the starting directory's real path joined with the same names). Names are shown
// as path texts (file_guards.hpp), so a path that a walk answers leads back to that entry.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_commands.hpp"
#include "file_guards.hpp"
#include "tvq/echo.hpp"

namespace tvq::host {

namespace {

using nlohmann::ordered_json;

inline constexpr std::size_t list_entry_limit = 5000;
inline constexpr std::uint32_t default_list_depth = 5;
inline constexpr std::uint32_t search_levels = 7;  // the root and six levels below it
inline constexpr std::uint32_t default_file_results = 200;
inline constexpr std::uint32_t default_content_results = 100;
inline constexpr std::uint64_t content_file_limit = 5242880;
inline constexpr std::size_t match_characters = 300;

BodyResult fail(std::string text) {
    return tvq::unexpected(std::move(text), Errc::io);
}

// A path joined with a name: one separator between them, none added after one already there.
std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

std::optional<std::string> modified_of(const struct stat& st) {
    if (st.st_mtim.tv_sec < 0) {
        return std::nullopt;
    }
    return fmt::format("@{}", st.st_mtim.tv_sec);
}

// The first `count` characters of valid UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) {
                return text.substr(0, i);
            }
            ++seen;
        }
    }
    return text;
}

// Occurrences of needle in text, each search going on after the previous match. An empty needle
// matches at every character boundary.
std::size_t occurrences(std::string_view text, std::string_view needle) {
    if (needle.empty()) {
        return static_cast<std::size_t>(std::count_if(
                   text.begin(), text.end(),
                   [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; })) +
               1;
    }
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// Where a walk stands: the listing of one directory, its path as shown and its real path.
struct WalkDir {
    DirectoryListing listing;
    std::string shown;
    std::string real;
};

// One entry met by a walk.
struct Met {
    ListedName entry;
    std::string name;   // as shown: its path text
    std::string shown;  // the directory's shown path joined with name
    std::string real;   // the directory's real path joined with the entry's own name
};

Met meet(const WalkDir& dir, ListedName entry) {
    Met met{std::move(entry), {}, {}, {}};
    met.name = path_text_of(met.entry.name);
    met.shown = join(dir.shown, met.name);
    met.real = join(dir.real, met.entry.name);
    return met;
}

// The protected test of every path a walk meets, against one snapshot of the protected
// locations.
class WalkGuard {
  public:
    explicit WalkGuard(const ProtectedLocations& locations) : m_roots(locations.resolve()) {}

    [[nodiscard]] bool refuses(const std::string& shown, const std::string& real) const {
        return is_system_protected(shown) || covers(real);
    }
    [[nodiscard]] bool covers(const std::string& real) const {
        return std::any_of(m_roots.begin(), m_roots.end(),
                           [&](const std::string& root) { return path_is_within(real, root); });
    }

  private:
    std::vector<std::string> m_roots;
};

// The child directory of a met entry, when it can be opened (silently skipped otherwise).
std::optional<WalkDir> enter(const WalkDir& dir, const Met& met) {
    auto child = dir.listing.open_child(met.entry.name);
    if (!child) {
        return std::nullopt;
    }
    return WalkDir{std::move(*child), met.shown, met.real};
}

// ---- fs_list_directory ----

struct ListWalk {
    const WalkGuard& guard;
    bool recursive;
    std::uint32_t max_depth;
    ordered_json& out;

    void walk(WalkDir& dir, std::uint32_t depth) {
        if (out.size() >= list_entry_limit) {
            return;
        }
        while (auto entry = dir.listing.next()) {
            if (out.size() >= list_entry_limit) {
                return;
            }
            const Met met = meet(dir, std::move(*entry));
            const auto st = dir.listing.status_of(met.entry.name);
            const bool is_dir = st && S_ISDIR(st->st_mode);
            ordered_json record = ordered_json::object();
            record["name"] = met.name;
            record["path"] = met.shown;
            record["is_dir"] = is_dir;
            record["size"] = st ? static_cast<std::uint64_t>(st->st_size) : 0U;
            if (auto modified = st ? modified_of(*st) : std::nullopt) {
                record["modified"] = std::move(*modified);
            } else {
                record["modified"] = nullptr;
            }
            out.push_back(std::move(record));
            if (recursive && depth < max_depth && is_dir && !guard.refuses(met.shown, met.real)) {
                if (auto child = enter(dir, met)) {
                    walk(*child, depth + 1);
                }
            }
        }
    }
};

// ---- fs_search_files ----

struct NameSearch {
    const WalkGuard& guard;
    std::string pattern;  // lower-cased
    std::uint32_t max_results;
    ordered_json& out;

    void walk(WalkDir& dir, std::uint32_t depth) {
        if (depth >= search_levels || out.size() >= max_results) {
            return;
        }
        while (auto entry = dir.listing.next()) {
            if (out.size() >= max_results) {
                return;
            }
            const Met met = meet(dir, std::move(*entry));
            if (guard.refuses(met.shown, met.real)) {
                continue;
            }
            if (lower_case(met.name).find(pattern) != std::string::npos) {
                out.push_back(met.shown);
            }
            if (depth + 1 < search_levels && dir.listing.is_directory(met.entry)) {
                if (auto child = enter(dir, met)) {
                    walk(*child, depth + 1);
                }
            }
        }
    }
};

// ---- fs_search_content ----

struct ContentSearch {
    const WalkGuard& guard;
    std::string query;  // lower-cased
    std::uint32_t max_results;
    std::optional<std::vector<std::string>> extensions;  // lower-cased
    ordered_json& out;

    void walk(WalkDir& dir, std::uint32_t depth) {
        if (depth >= search_levels || out.size() >= max_results) {
            return;
        }
        while (auto entry = dir.listing.next()) {
            if (out.size() >= max_results) {
                return;
            }
            const Met met = meet(dir, std::move(*entry));
            if (guard.refuses(met.shown, met.real)) {
                continue;
            }
            if (dir.listing.is_directory(met.entry)) {
                if (depth + 1 < search_levels) {
                    if (auto child = enter(dir, met)) {
                        walk(*child, depth + 1);
                    }
                }
                continue;
            }
            search_file(dir, met);
        }
    }

    void search_file(const WalkDir& dir, const Met& met) {
        if (extensions) {
            const std::string extension = readable_extension_of(met.name);
            if (std::find(extensions->begin(), extensions->end(), extension) == extensions->end()) {
                return;
            }
        }
        // A link to a file is read through; where it leads is tested like any path met.
        auto object = dir.listing.open_entry(met.entry.name);
        if (!object || !S_ISREG(object->st.st_mode) ||
            static_cast<std::uint64_t>(object->st.st_size) > content_file_limit ||
            guard.covers(object->real_path)) {
            return;
        }
        auto content = read_object(*object, content_file_limit);
        if (!content || content->size() > content_file_limit || !is_valid_utf8(*content)) {
            return;
        }
        const std::string_view text = *content;
        std::uint32_t line_number = 0;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            std::string_view line = text.substr(
                start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (end != std::string_view::npos && line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            start = end == std::string_view::npos ? text.size() : end + 1;
            ++line_number;
            if (out.size() >= max_results) {
                return;
            }
            if (lower_case(line).find(query) != std::string::npos) {
                ordered_json match = ordered_json::object();
                match["path"] = met.shown;
                match["line"] = line_number;
                match["content"] = std::string(first_characters(line, match_characters));
                out.push_back(std::move(match));
            }
        }
    }
};

// The starting directory of a walk: guarded like any "fs_" argument, then opened as the
// directory its path leads to. The refusal; nothing when it cannot be listed.
Result<std::optional<WalkDir>> open_walk_root(const Result<PathEntry>& guarded,
                                              const std::string& path) {
    if (!guarded) {
        return tvq::unexpected(guarded.error());
    }
    auto object = open_object(*guarded);
    if (!object) {
        return std::optional<WalkDir>();
    }
    auto listing = DirectoryListing::open(*object);
    if (!listing) {
        return std::optional<WalkDir>();
    }
    return std::optional<WalkDir>(WalkDir{std::move(*listing), path, object->real_path});
}

}  // namespace

BodyResult FileCommands::fs_list_directory(const std::string& path, std::optional<bool> recursive,
                                           std::optional<std::uint32_t> max_depth) const {
    auto guarded = guard_fs_path(path, FinalLink::follow);
    if (!guarded) {
        return tvq::unexpected(std::move(guarded).error());
    }
    // The start is the one listing whose failure is told.
    auto object = open_object(*guarded);
    auto listing = object ? DirectoryListing::open(*object)
                          : Result<DirectoryListing>(tvq::unexpected(object.error()));
    if (!listing) {
        return fail(
            fmt::format("Cannot read directory {}: {}", echo_input(path), listing.error().message));
    }
    const bool walk_down = recursive.value_or(false);
    const WalkGuard guard(m_fs);
    ordered_json out = ordered_json::array();
    ListWalk list{guard, walk_down, max_depth.value_or(walk_down ? default_list_depth : 1), out};
    WalkDir start{std::move(*listing), path, object->real_path};
    list.walk(start, 0);
    return out;
}

BodyResult FileCommands::fs_search_files(const std::string& root, const std::string& pattern,
                                         std::optional<std::uint32_t> max_results) const {
    auto start = open_walk_root(guard_fs_path(root, FinalLink::follow), root);
    if (!start) {
        return tvq::unexpected(std::move(start).error());
    }
    ordered_json out = ordered_json::array();
    if (*start) {
        const WalkGuard guard(m_fs);
        NameSearch search{guard, lower_case(pattern), max_results.value_or(default_file_results),
                          out};
        search.walk(**start, 0);
    }
    return out;
}

BodyResult FileCommands::fs_search_content(
    const std::string& root, const std::string& query, std::optional<std::uint32_t> max_results,
    const std::optional<std::vector<std::string>>& extensions) const {
    auto start = open_walk_root(guard_fs_path(root, FinalLink::follow), root);
    if (!start) {
        return tvq::unexpected(std::move(start).error());
    }
    ordered_json out = ordered_json::array();
    if (*start) {
        std::optional<std::vector<std::string>> lowered;
        if (extensions) {
            lowered.emplace();
            for (const std::string& extension : *extensions) {
                lowered->push_back(lower_case(extension));
            }
        }
        const WalkGuard guard(m_fs);
        ContentSearch search{guard, lower_case(query),
                             max_results.value_or(default_content_results), std::move(lowered),
                             out};
        search.walk(**start, 0);
    }
    return out;
}

BodyResult FileCommands::fs_edit_block(const std::string& path, const std::string& old_text,
                                       const std::string& new_text) const {
    auto guarded = guard_fs_path(path, FinalLink::follow, Use::write);
    if (!guarded) {
        return tvq::unexpected(std::move(guarded).error());
    }
    auto read_failure = [&](std::string_view error) {
        return fail(fmt::format("Failed to read {}: {}", echo_input(path), error));
    };
    auto object = open_object(*guarded);
    if (!object) {
        return read_failure(object.error().message);
    }
    auto content = read_object(*object, std::numeric_limits<std::uint64_t>::max() - 1);
    if (!content) {
        return read_failure(content.error().message);
    }
    if (!is_valid_utf8(*content)) {
        return read_failure(not_utf8_text);
    }
    const std::size_t count = occurrences(*content, old_text);
    if (count == 0) {
        return fail(fmt::format("old_text not found in {}", echo_input(path)));
    }
    if (count > 1) {
        return fail(fmt::format("old_text occurs {} times in {} \u2014 make it more specific",
                                count, echo_input(path)));
    }
    std::string edited = std::move(*content);
    edited.replace(edited.find(old_text), old_text.size(), new_text);
    // The file that was read, by its real path: through a link, the link's target.
    PathEntry target;
    const std::filesystem::path real(object->real_path);
    target.base = real.parent_path().string();
    target.tail = {real.filename().string()};
    auto written = [&]() -> Result<void> {
        auto dir = open_work_dir(target, false);
        if (!dir) {
            return tvq::unexpected(std::move(dir).error());
        }
        return replace_file_at(*dir, edited);
    }();
    if (!written) {
        return fail(
            fmt::format("Failed to write {}: {}", echo_input(path), written.error().message));
    }
    return ordered_json(nullptr);
}

BodyResult FileCommands::fs_delete_path(const std::string& path) const {
    // "dir/" deletes dir, and "link/" the link: a trailing separator never leads into a link.
    std::string entry_text = path;
    while (entry_text.size() > 1 && entry_text.back() == '/') {
        entry_text.pop_back();
    }
    auto guarded = guard_fs_path(path, FinalLink::keep, Use::read, true, entry_text);
    if (!guarded) {
        return tvq::unexpected(std::move(guarded).error());
    }
    auto stat_failure = [&](std::string_view error) {
        return fail(fmt::format("Cannot stat {}: {}", echo_input(path), error));
    };
    if (guarded->names_directory) {
        // "x/." or "x/..": a directory that cannot be removed by that name.
        // The guard has decoded this text already: it is a path text.
        const PathEntry followed =
            resolve_entry(path_bytes_of(entry_text).value_or(std::string()), FinalLink::follow);
        if (auto object = open_object(followed); !object) {
            return stat_failure(object.error().message);
        }
        return fail(
            fmt::format("Failed to remove dir {}: {}", echo_input(path), errno_text(EINVAL)));
    }
    auto dir = open_work_dir(*guarded, false);
    if (!dir) {
        return stat_failure(dir.error().message);
    }
    auto status = entry_status(*dir);
    if (!status) {
        return stat_failure(status.error().message);
    }
    if (S_ISDIR(status->st_mode)) {
        if (auto removed = remove_directory_tree(*dir); !removed) {
            return fail(fmt::format("Failed to remove dir {}: {}", echo_input(path),
                                    removed.error().message));
        }
    } else if (auto removed = remove_file_entry(*dir); !removed) {
        return fail(
            fmt::format("Failed to remove file {}: {}", echo_input(path), removed.error().message));
    }
    return ordered_json(nullptr);
}

BodyResult FileCommands::fs_copy(const std::string& src, const std::string& dst) const {
    auto from = guard_fs_path(src, FinalLink::follow);
    if (!from) {
        return tvq::unexpected(std::move(from).error());
    }
    auto to = guard_fs_path(dst, FinalLink::keep, Use::write);
    if (!to) {
        return tvq::unexpected(std::move(to).error());
    }
    auto copied = [&]() -> Result<std::uint64_t> {
        auto object = open_object(*from);
        if (!object) {
            return tvq::unexpected(std::move(object).error());
        }
        auto dir = open_work_dir(*to, false);
        if (!dir) {
            return tvq::unexpected(std::move(dir).error());
        }
        return replace_file_with_copy(*dir, *object);
    }();
    if (!copied) {
        return fail(fmt::format("Failed to copy {} \u2192 {}: {}", echo_input(src), echo_input(dst),
                                copied.error().message));
    }
    return ordered_json(*copied);
}

}  // namespace tvq::host
