/*
 * Carries out file commands on paths given as text and answers with JSON or a failure text. A path
 * is first checked for form, then resolved to an entry whose location is compared with a set of
 * protected locations, and only then is the entry opened or changed. Document readers add an
 * extension test on the canonical path and share read_found with fs_read_file; whole-file writers
 * end in write_resolved. Failure texts quote the path as the caller gave it, while the work uses
 * the resolved one. The last function binds one shared FileCommands object to the command table.
 */
#include "file_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "file_guards.hpp"
#include "tvq/echo.hpp"

namespace tvq::host {

namespace {

using nlohmann::ordered_json;

// Failures met while doing the work, size limits included, carry Errc::io. A path refused for its
// form or by guard_fs_path carries invalid_argument instead.
BodyResult fail(std::string text) {
    return tvq::unexpected(std::move(text), Errc::io);
}

BodyResult null_answer() {
    return ordered_json(nullptr);
}

std::string too_large_text(std::uint64_t size, std::uint64_t limit) {
    return fmt::format("File too large ({} bytes, limit {})", size, limit);
}

// A null st means that no object was opened. The answer then has the same keys, with the three
// kind and existence flags and readonly false, size 0 and modified null, so a reader of the JSON
// need not test for absent keys.
ordered_json file_info(const std::string& path, const struct stat* st) {
    ordered_json info = ordered_json::object();
    info["path"] = path;
    info["exists"] = st != nullptr;
    info["is_dir"] = st != nullptr && S_ISDIR(st->st_mode);
    info["is_file"] = st != nullptr && S_ISREG(st->st_mode);
    info["size"] = st != nullptr ? static_cast<std::uint64_t>(st->st_size) : 0U;
    // Whole seconds since the epoch after an "@": 1700000000 becomes "@1700000000". A time before
    // 1970 is negative and is answered as null.
    if (st != nullptr && st->st_mtim.tv_sec >= 0) {
        info["modified"] = fmt::format("@{}", st->st_mtim.tv_sec);
    } else {
        info["modified"] = nullptr;
    }
    // Read-only: nobody may write it by its permission bits.
    info["readonly"] = st != nullptr && (st->st_mode & 0222) == 0;
    return info;
}

// The size in a "too large" message when the file grew past the limit while it was read.
std::uint64_t grown_size(const FoundObject& object, std::size_t read) {
    struct stat now {};
    // The count of bytes read is the floor, so the message cannot quote a size within the limit.
    // With a limit of 100 and 101 bytes read, a file now at 250 gives 250; one cut back to 50, or
    // a failing fstat, gives 101.
    std::uint64_t size = read;
    if (::fstat(object.fd.get(), &now) == 0) {
        size = std::max<std::uint64_t>(size, static_cast<std::uint64_t>(now.st_size));
    }
    return size;
}

// Trailing separators off a move's path ("dir/" moves dir), the root itself kept.
std::string without_trailing_slashes(std::string path) {
    // "/a/b//" becomes "/a/b" and "//" becomes "/"; the length test keeps the last character, so
    // the root never turns into an empty text.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The directory part of a path as given, empty when it has none.
std::string parent_text(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The bytes of a path argument. Relative paths are refused (the program's working directory is
// nothing a caller chose), and so is a text that names no path exactly.
Result<std::string> usable_path(std::string_view path) {
    if (!path.starts_with('/')) {
        return tvq::unexpected(relative_path_text(path), Errc::invalid_argument);
    }
    auto bytes = path_bytes_of(path);
    if (!bytes) {
        return tvq::unexpected(path_escape_text(path), Errc::invalid_argument);
    }
    return std::move(*bytes);
}

enum class ReadAs { text, bytes };

// The steps of a read once its object was found: the size limit, the read from the object's
// inode (itself held to the limit, should the file grow), the UTF-8 test of a text. read_lead
// begins the read failures ("Failed to read PATH").
BodyResult read_found(const FoundObject& object, std::uint64_t limit, ReadAs as,
                      const std::string& read_lead) {
    // Only for a regular file does st_size tell the length of the content, so only there can an
    // oversized one be refused before reading. Other objects are judged by the bytes that were
    // actually read.
    if (const auto size = static_cast<std::uint64_t>(object.st.st_size);
        S_ISREG(object.st.st_mode) && size > limit) {
        return fail(too_large_text(size, limit));
    }
    auto content = read_object(object, limit);
    if (!content) {
        return fail(fmt::format("{}: {}", read_lead, content.error().message));
    }
    // The earlier test used the size from when the object was opened. A file that has grown since
    // is caught here, and its content is refused whole rather than handed over cut short.
    if (content->size() > limit) {
        return fail(too_large_text(grown_size(object, content->size()), limit));
    }
    if (as == ReadAs::bytes) {
        ordered_json bytes = ordered_json::array();
        // The array's size is known, so its storage is reserved once; a JSON value per byte would
        // otherwise make the vector regrow repeatedly.
        bytes.get_ref<ordered_json::array_t&>().reserve(content->size());
        for (const char c : *content) {
            // Plain char may be signed. Without the cast the byte 0xE9 could become -23 instead of
            // 233; with it the numbers stay within 0 to 255.
            bytes.push_back(static_cast<unsigned char>(c));
        }
        return bytes;
    }
    // The JSON library expects strings in UTF-8 and by default throws when it serializes anything
    // else, so bad text must become an ordinary failure before it is put into a value.
    if (!is_valid_utf8(*content)) {
        return fail(fmt::format("{}: {}", read_lead, not_utf8_text));
    }
    return ordered_json(std::move(*content));
}

// A document reader once FileCommands::readable_document answered: the metadata step when the
// reader has one ("Cannot stat {}: {}"), then read_found with "Failed to read file {}: {}".
BodyResult read_document(const std::string& path, Result<std::string> resolved, ReadAs as,
                         std::uint64_t limit, bool with_stat_step) {
    if (!resolved) {
        return tvq::unexpected(std::move(resolved).error());
    }
    PathEntry entry;
    // The canonical path goes into the entry as its base, so the open starts from the path that
    // was tested, not from the caller's text.
    entry.base = std::move(*resolved);
    const std::string read_lead = fmt::format("Failed to read file {}", echo_input(path));
    auto object = open_object(entry);
    // The open is where a missing or unreadable file shows up. Readers with a metadata step report
    // it as "Cannot stat", the others under the same lead as a failed read.
    if (!object) {
        return fail(with_stat_step ? fmt::format("Cannot stat {}: {}", echo_input(path),
                                                 object.error().message)
                                   : fmt::format("{}: {}", read_lead, object.error().message));
    }
    return read_found(*object, limit, as, read_lead);
}

}  // namespace

Result<std::string> validate_readable_file(std::string_view path) {
    auto bytes = usable_path(path);
    if (!bytes) {
        return tvq::unexpected(std::move(bytes).error());
    }
    auto resolved = canonical_path(*bytes);
    if (!resolved) {
        return tvq::unexpected(
            fmt::format("Cannot resolve path {}: {}", echo_input(path), resolved.error().message),
            Errc::io);
    }
    // The extension comes from the canonical path, after links are followed. A link notes.txt that
    // points to key.bin is therefore judged by the name key.bin.
    const std::string extension = readable_extension_of(*resolved);
    if (!is_readable_extension(extension)) {
        return tvq::unexpected(
            fmt::format("File extension '{}' is not in the allowlist", extension),
            Errc::invalid_argument);
    }
    return resolved;
}

// Three sets are kept: m_fs for the fs_ guard and the document readers, m_fs_writes for guards
// called with Use::write, and m_writes for writer_entry, which leaves out "/boot". The latter two
// are derived from m_fs because the parameter has been moved from by then, so m_fs must stay
// declared before them in the class.
FileCommands::FileCommands(ProtectedLocations protected_locations,
                           const ProtectedLocations& login_locations)
    : m_fs(std::move(protected_locations)),
      m_fs_writes(m_fs.with(login_locations)),
      m_writes(m_fs.without("/boot").with(login_locations)) {}

Result<PathEntry> FileCommands::guard_fs_path(const std::string& path, FinalLink final_link,
                                              Use use, bool holds_too,
                                              std::optional<std::string> resolve_text) const {
    // The path is tested twice: here as text, before anything is resolved, and below by its
    // resolved location. The second test is the one that sees where links and ".." really lead, so
    // neither can stand in for the other.
    if (is_system_protected(path)) {
        return tvq::unexpected(system_protected_text(path), Errc::invalid_argument);
    }
    auto bytes = usable_path(path);
    if (!bytes) {
        return tvq::unexpected(std::move(bytes).error());
    }
    // Only what gets resolved is replaced. The checks above and the refusal below still use path,
    // so a caller sees its own text in the message.
    if (resolve_text) {
        // The path without some of its separators: a path text still, as separators are never
        // escaped.
        bytes = path_bytes_of(*resolve_text).value_or(std::string());
    }
    PathEntry entry = resolve_entry(*bytes, final_link);
    const std::string location = entry.location();
    const ProtectedLocations& locations = use == Use::write ? m_fs_writes : m_fs;
    // Moves ask the wider question. Renaming a directory takes everything below it along, so a
    // directory that merely holds a protected location has to be refused too, not just the
    // location and what lies under it.
    if (holds_too ? locations.covers_or_contains(location) : locations.covers(location)) {
        return tvq::unexpected(system_protected_text(path), Errc::invalid_argument);
    }
    return entry;
}

Result<std::string> FileCommands::readable_document(const std::string& path) const {
    // Only the verdict of the guard is used here; its entry is dropped, and the path handed back
    // is the canonical one from validate_readable_file.
    if (auto guarded = guard_fs_path(path, FinalLink::follow); !guarded) {
        return tvq::unexpected(std::move(guarded).error());
    }
    auto resolved = validate_readable_file(path);
    // What is opened is the canonical path, tested again in case a link changed in between.
    if (resolved && m_fs.covers(*resolved)) {
        return tvq::unexpected(system_protected_text(path), Errc::invalid_argument);
    }
    return resolved;
}

Result<PathEntry> FileCommands::writer_entry(const std::string& path) const {
    auto bytes = usable_path(path);
    if (!bytes) {
        return tvq::unexpected(std::move(bytes).error());
    }
    // The writers compare with m_writes, and unlike guard_fs_path make no test of the unresolved
    // text. Their refusal has its own wording and Errc::io, so the two routes are not
    // interchangeable for callers that look at either.
    PathEntry entry = resolve_entry(*bytes, FinalLink::keep);
    if (m_writes.covers(entry.location())) {
        return tvq::unexpected(system_write_text(path), Errc::io);
    }
    return entry;
}

// create_lead is both switch and text: without it a missing parent is a plain write failure; with
// it the parents are created, and a failure there begins with the lead. Writing /a/b/c.txt while
// /a/b is missing sets create; once /a/b exists, create is false and a failing open reads "Failed
// to write".
BodyResult FileCommands::write_resolved(const std::string& path, const PathEntry& entry,
                                        std::string_view contents,
                                        const std::optional<std::string>& create_lead) {
    // A path that names a directory ("x/") fails as a write, whatever its parents.
    const bool create = create_lead && !entry.names_directory && parent_missing(entry) &&
                        !parent_text(path).empty();
    auto dir = open_work_dir(entry, create);
    if (!dir) {
        return fail(
            create ? *create_lead + dir.error().message
                   : fmt::format("Failed to write {}: {}", echo_input(path), dir.error().message));
    }
    // The write goes through the directory opened above, not through the path text again, so the
    // parent is not looked up a second time.
    if (auto written = replace_file_at(*dir, contents); !written) {
        return fail(
            fmt::format("Failed to write {}: {}", echo_input(path), written.error().message));
    }
    return null_answer();
}

// ---- fs_ commands ----

BodyResult FileCommands::fs_get_info(const std::string& path) const {
    auto guarded = guard_fs_path(path, FinalLink::follow);
    if (!guarded) {
        return tvq::unexpected(std::move(guarded).error());
    }
    const PathEntry& entry = *guarded;
    auto object = open_object(entry);
    // An object that cannot be opened is not an error here: the answer is still a success, with
    // exists false. The pointer refers into object, which lives until the function returns.
    return file_info(path, object ? &object->st : nullptr);
}

BodyResult FileCommands::fs_read_file(const std::string& path) const {
    auto guarded = guard_fs_path(path, FinalLink::follow);
    if (!guarded) {
        return tvq::unexpected(std::move(guarded).error());
    }
    const PathEntry& entry = *guarded;
    auto object = open_object(entry);
    if (!object) {
        return fail(fmt::format("Cannot stat {}: {}", echo_input(path), object.error().message));
    }
    return read_found(*object, read_limit, ReadAs::text,
                      fmt::format("Failed to read {}", echo_input(path)));
}

BodyResult FileCommands::fs_write_file(const std::string& path, const std::string& contents) const {
    auto guarded = guard_fs_path(path, FinalLink::keep, Use::write);
    if (!guarded) {
        return tvq::unexpected(std::move(guarded).error());
    }
    const PathEntry& entry = *guarded;
    // The guard comes first, so a protected path is refused as such whatever the length of the
    // contents. The writers further down test the size before the path.
    if (contents.size() > write_limit) {
        return fail(fmt::format("Content too large ({} bytes)", contents.size()));
    }
    return write_resolved(path, entry, contents, std::string("Failed to create parent dir: "));
}

BodyResult FileCommands::fs_append_file(const std::string& path,
                                        const std::string& contents) const {
    auto guarded = guard_fs_path(path, FinalLink::keep, Use::write);
    if (!guarded) {
        return tvq::unexpected(std::move(guarded).error());
    }
    const PathEntry& entry = *guarded;
    // Opening the parent directory and opening the file in it are folded into one result, so both
    // failures get the same "Failed to open" text. The false means that missing parents are not
    // created, unlike in fs_write_file.
    auto opened = [&]() -> Result<UniqueFd> {
        auto dir = open_work_dir(entry, false);
        if (!dir) {
            return tvq::unexpected(std::move(dir).error());
        }
        return open_for_append(*dir);
    }();
    if (!opened) {
        return fail(fmt::format("Failed to open {}: {}", echo_input(path), opened.error().message));
    }
    if (auto appended = append_all(*opened, contents); !appended) {
        return fail(fmt::format("Failed to append: {}", appended.error().message));
    }
    return null_answer();
}

BodyResult FileCommands::fs_create_directory(const std::string& path) const {
    auto guarded = guard_fs_path(path, FinalLink::follow);
    if (!guarded) {
        return tvq::unexpected(std::move(guarded).error());
    }
    const PathEntry& entry = *guarded;
    if (auto created = create_directories(entry); !created) {
        return fail(
            fmt::format("Failed to create {}: {}", echo_input(path), created.error().message));
    }
    return null_answer();
}

BodyResult FileCommands::fs_move(const std::string& src, const std::string& dst) const {
    // Both ends are guarded before anything is opened, the source first, so its refusal wins when
    // both are bad. The trimmed text is needed because a trailing slash makes an entry name a
    // directory: "/a/dir/" would otherwise fail the names_directory test below.
    auto from = guard_fs_path(src, FinalLink::keep, Use::read, true, without_trailing_slashes(src));
    if (!from) {
        return tvq::unexpected(std::move(from).error());
    }
    auto to = guard_fs_path(dst, FinalLink::keep, Use::write, true, without_trailing_slashes(dst));
    if (!to) {
        return tvq::unexpected(std::move(to).error());
    }
    auto moved = [&]() -> Result<void> {
        if (from->names_directory || to->names_directory) {
            return tvq::unexpected(errno_text(EINVAL), Errc::io);  // "." or ".." as a name
        }
        // Both parent directories are open before the rename, so a missing target directory fails
        // the move with the source still in place.
        auto from_dir = open_work_dir(*from, false);
        if (!from_dir) {
            return tvq::unexpected(std::move(from_dir).error());
        }
        auto to_dir = open_work_dir(*to, false);
        if (!to_dir) {
            return tvq::unexpected(std::move(to_dir).error());
        }
        return rename_entry(*from_dir, *to_dir);
    }();
    if (!moved) {
        return fail(fmt::format("Failed to move {} \u2192 {}: {}", echo_input(src), echo_input(dst),
                                moved.error().message));
    }
    return null_answer();
}

// ---- Readers ----

BodyResult FileCommands::read_file_bytes(const std::string& path) const {
    // The three readers share one course and differ in the form of the answer, the limit, and
    // whether a failed open is reported as a metadata failure. Their path is checked by
    // readable_document before read_document runs, which passes a refusal on unchanged.
    return read_document(path, readable_document(path), ReadAs::bytes, read_limit, true);
}

BodyResult FileCommands::read_file_content(const std::string& path) const {
    return read_document(path, readable_document(path), ReadAs::text, read_limit, false);
}

BodyResult FileCommands::read_text_file_for_chat(const std::string& path) const {
    return read_document(path, readable_document(path), ReadAs::text, chat_attachment_limit, true);
}

// ---- Writers ----

BodyResult FileCommands::write_text_file(const std::string& path,
                                         const std::string& contents) const {
    if (contents.size() > write_limit) {
        return fail(too_large_text(contents.size(), write_limit));
    }
    auto entry = writer_entry(path);
    if (!entry) {
        return tvq::unexpected(std::move(entry).error());
    }
    return write_resolved(path, *entry, contents, std::nullopt);
}

BodyResult FileCommands::write_text_file_with_dirs(const std::string& path,
                                                   const std::string& contents) const {
    if (contents.size() > write_limit) {
        return fail(too_large_text(contents.size(), write_limit));
    }
    // A first test on the text as given, ahead of resolving; writer_entry then tests the resolved
    // location. Both refusals use the same text and error code, so the caller cannot tell which
    // one applied.
    if (is_system_write_path(path)) {
        return fail(system_write_text(path));
    }
    auto entry = writer_entry(path);
    if (!entry) {
        return tvq::unexpected(std::move(entry).error());
    }
    return write_resolved(
        path, *entry, contents,
        fmt::format("Failed to create parent directory {}: ", echo_input(parent_text(path))));
}

BodyResult FileCommands::write_binary_file(const std::string& path,
                                           std::span<const std::uint8_t> contents) const {
    if (contents.size() > write_limit) {
        return fail(too_large_text(contents.size(), write_limit));
    }
    auto entry = writer_entry(path);
    if (!entry) {
        return tvq::unexpected(std::move(entry).error());
    }
    // A view over the caller's bytes, without a copy. The length is passed explicitly, so zero
    // bytes do not end the contents early.
    const std::string_view bytes(reinterpret_cast<const char*>(contents.data()), contents.size());
    return write_resolved(path, *entry, bytes, std::nullopt);
}

// ---- Wiring ----

void install_file_commands(CommandBodies& bodies, std::shared_ptr<const FileCommands> files) {
    using Text = const std::string&;
    // Each body captures its own copy of the shared pointer, so the FileCommands object lives as
    // long as any body that uses it, even after the installer's pointer is gone.
    bodies.fs_get_info = [files](Text path) { return files->fs_get_info(path); };
    bodies.fs_read_file = [files](Text path) { return files->fs_read_file(path); };
    bodies.fs_write_file = [files](Text path, Text contents) {
        return files->fs_write_file(path, contents);
    };
    bodies.fs_append_file = [files](Text path, Text contents) {
        return files->fs_append_file(path, contents);
    };
    bodies.fs_create_directory = [files](Text path) { return files->fs_create_directory(path); };
    bodies.fs_move = [files](Text src, Text dst) { return files->fs_move(src, dst); };
    bodies.read_file_bytes = [files](Text path) { return files->read_file_bytes(path); };
    bodies.read_file_content = [files](Text path) { return files->read_file_content(path); };
    bodies.read_text_file_for_chat = [files](Text path) {
        return files->read_text_file_for_chat(path);
    };
    bodies.write_text_file = [files](Text path, Text contents) {
        return files->write_text_file(path, contents);
    };
    bodies.write_text_file_with_dirs = [files](Text path, Text contents) {
        return files->write_text_file_with_dirs(path, contents);
    };
    bodies.write_binary_file = [files](Text path, const std::vector<std::uint8_t>& contents) {
        return files->write_binary_file(path, contents);
    };
    bodies.fs_edit_block = [files](Text path, Text old_text, Text new_text) {
        return files->fs_edit_block(path, old_text, new_text);
    };
    bodies.fs_delete_path = [files](Text path) { return files->fs_delete_path(path); };
    bodies.fs_copy = [files](Text src, Text dst) { return files->fs_copy(src, dst); };
    // Absent options are passed on as they are; no default is filled in at this level.
    bodies.fs_list_directory = [files](Text path, std::optional<bool> recursive,
                                       std::optional<std::uint32_t> max_depth) {
        return files->fs_list_directory(path, recursive, max_depth);
    };
    bodies.fs_search_files = [files](Text root, Text pattern,
                                     std::optional<std::uint32_t> max_results) {
        return files->fs_search_files(root, pattern, max_results);
    };
    bodies.fs_search_content = [files](Text root, Text query,
                                       std::optional<std::uint32_t> max_results,
                                       const std::optional<std::vector<std::string>>& extensions) {
        return files->fs_search_content(root, query, max_results, extensions);
    };
}

}  // namespace tvq::host
