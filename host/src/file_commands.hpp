// The file readers and writers: the general "fs_" commands (information, read, write, append,
// create directory, move), the three document readers, the three export writers and the six
// file tools (listing, searches, edit, delete, copy).
//
// Every command is synchronous and answers its JSON value or one failure text, with the path
// (or src, dst) as given. Every path argument is a path text (file_guards.hpp): a text that is
// not one ("Invalid byte escape in path: {}") is refused before any file access, as is a
// relative one. The order of checks, per command:
// - "fs_" commands: the text test of is_system_protected on every path argument, then the same
//   refusal for a path whose resolved location is within a protected location (links and ".."
//   applied first; fs_move also refuses a path that holds one, as moving it would carry the
//   protected location along), then their own steps; the commands that write (write, append,
//   the destination of a move or copy, edit) also refuse the login locations the same way;
// - the readers: the protected test of the "fs_" commands, then validate_readable_file
//   (canonical path, one of the 24 extensions) and the protected test of the canonical path
//   again, then their own steps: what they read leaves the machine (attachments, the knowledge
//   base), so the user's secrets and the system's files are refused to them too;
// - the writers: their size limit, for write_text_file_with_dirs the nine-prefix text test, then
//   the refusal "Refusing to write into system path: {}" for a resolved location within a
//   protected location other than /boot or within a login location, then their own steps.
// Writes replace the whole file atomically (the old content stays on any failure) and never
// follow a link as the final component; reads take regular files only, open them once and
// stop at the limit. See path_access.hpp for the steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.hpp"
#include "path_access.hpp"
#include "tvq/result.hpp"

namespace tvq::host {

// The canonical path of a readable document: resolved (links followed, it must exist), with
// one of the 24 readable extensions. Failures: "Cannot resolve path {}: {}" (path, error),
// "File extension '{}' is not in the allowlist" (the lower-cased extension, empty for none).
Result<std::string> validate_readable_file(std::string_view path);

class FileCommands {
  public:
    // protected_locations guards the "fs_" commands and the readers; the writers use it without
    // "/boot". Every write also refuses login_locations (login_locations_for).
    explicit FileCommands(ProtectedLocations protected_locations,
                          const ProtectedLocations& login_locations = {});

    // FileInfo {path, exists, is_dir, is_file, size, modified, readonly}; a path whose
    // metadata cannot be read answers exists false rather than failing.
    BodyResult fs_get_info(const std::string& path) const;
    BodyResult fs_read_file(const std::string& path) const;
    BodyResult fs_write_file(const std::string& path, const std::string& contents) const;
    BodyResult fs_append_file(const std::string& path, const std::string& contents) const;
    BodyResult fs_create_directory(const std::string& path) const;
    BodyResult fs_move(const std::string& src, const std::string& dst) const;

    BodyResult read_file_bytes(const std::string& path) const;
    // The read limit applies here too: a larger file could never be a knowledge document
    // (it would hold more characters than the interface admits) and would only exhaust memory.
    BodyResult read_file_content(const std::string& path) const;
    BodyResult read_text_file_for_chat(const std::string& path) const;

    BodyResult write_text_file(const std::string& path, const std::string& contents) const;
    BodyResult write_text_file_with_dirs(const std::string& path,
                                         const std::string& contents) const;
    BodyResult write_binary_file(const std::string& path,
                                 std::span<const std::uint8_t> contents) const;

    // ---- The file tools (file_tools.cpp) ----
    //
    // The three walks test every path they meet as the arguments are tested (the text test on
    // the path as shown, the protected locations on where it really is) and never enter a link.
    // They are thread-safe: the dispatcher runs them on its workers, so a long search leaves the
    // windows alone.

    // DirEntry {name, path, is_dir, size, modified} of the directory and, when recursive, of
    // its subdirectories down to max_depth (default 5), an entry before its contents, at most
    // 5000 in all; a protected directory is listed but not entered. Only the starting
    // directory's listing can fail: "Cannot read directory {}: {}".
    BodyResult fs_list_directory(const std::string& path, std::optional<bool> recursive,
                                 std::optional<std::uint32_t> max_depth) const;
    // The paths whose lower-cased name holds the lower-cased pattern, from the root and six
    // levels below it, at most max_results (default 200); protected paths are neither reported
    // nor entered.
    BodyResult fs_search_files(const std::string& root, const std::string& pattern,
                               std::optional<std::uint32_t> max_results) const;
    // ContentMatch {path, line, content} of every line that holds the query (both lower-cased)
    // in the UTF-8 files of at most 5242880 bytes (with the given extensions only, compared
    // lower-cased and without the dot), over the same levels as fs_search_files, at most
    // max_results (default 100); content is the line's first 300 characters.
    BodyResult fs_search_content(const std::string& root, const std::string& query,
                                 std::optional<std::uint32_t> max_results,
                                 const std::optional<std::vector<std::string>>& extensions) const;
    // Replaces the one occurrence of old_text by new_text and writes the file back atomically
    // (a link's target is the file edited; the link stays). Nothing is written unless old_text
    // occurs exactly once.
    BodyResult fs_edit_block(const std::string& path, const std::string& old_text,
                             const std::string& new_text) const;
    // Removes a file, or a directory with everything in it. A link is removed as itself, never
    // what it points to; a path that holds a protected location is refused.
    BodyResult fs_delete_path(const std::string& path) const;
    // Copies the regular file src over dst atomically and answers the number of bytes copied.
    // A link at dst is never written through (it fails as the writers' links do).
    BodyResult fs_copy(const std::string& src, const std::string& dst) const;

    [[nodiscard]] const ProtectedLocations& protected_locations() const { return m_fs; }

  private:
    // What a guarded path is used for: a write is also kept out of the login locations.
    enum class Use { read, write };

    // The guard of one "fs_" path argument: the text test, then (only once that passed, so a
    // refused text is refused before any file access) the decoding, the resolution and the
    // location check; with holds_too also a location that holds a protected one. resolve_text
    // is what is resolved when it differs from the path as given (fs_move drops trailing
    // separators). The resolved entry, or the refusal text.
    [[nodiscard]] Result<PathEntry> guard_fs_path(
        const std::string& path, FinalLink final_link, Use use = Use::read, bool holds_too = false,
        std::optional<std::string> resolve_text = {}) const;
    // The first steps of a document reader: the guard of the "fs_" commands, then
    // validate_readable_file and the protected test of the canonical path it answers (what the
    // reader opens). The canonical path, or the refusal text.
    [[nodiscard]] Result<std::string> readable_document(const std::string& path) const;
    // The entry a writer writes: the path decoded and resolved, refused ("Refusing to write into
    // system path: {}") when its location is within one of the writers' locations.
    [[nodiscard]] Result<PathEntry> writer_entry(const std::string& path) const;
    // The write step once every check passed: the missing parent directories when
    // create_lead is given (a failure there answers create_lead + the error), then the atomic
    // replace ("Failed to write {}: {}").
    static BodyResult write_resolved(const std::string& path, const PathEntry& entry,
                                     std::string_view contents,
                                     const std::optional<std::string>& create_lead);

    ProtectedLocations m_fs;         // the "fs_" commands and the readers
    ProtectedLocations m_fs_writes;  // the "fs_" commands that write: m_fs and the login places
    ProtectedLocations m_writes;     // the writers: m_fs without /boot, and the login places
};

// Plugs the eighteen file commands (the readers and writers and the file tools) into their
// slots.
void install_file_commands(CommandBodies& bodies, std::shared_ptr<const FileCommands> files);

}  // namespace tvq::host
