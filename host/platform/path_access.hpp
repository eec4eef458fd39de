// Guarded access to the user's files: how a path text leads to its object, the locations no
// file command may touch, and the descriptor-level steps the file commands are built from.
//
// Every step works on what was checked, not on the text again: a path is resolved once
// (symbolic links of its directories followed, "." and ".." applied to the real directories),
// the resolved location is checked, and the operation then runs from a descriptor of the real
// directory, re-verified at open, with every later component opened without following links.
// Symbolic links are never followed by a write: a link as the final component of a write or
// append fails with the system's "Too many levels of symbolic links", a move moves the link
// itself, and no directory is ever created through a dangling link. (Directory creation follows
// a final link to an existing directory, whose target is what gets checked.)
//
// Error messages are the operating system's text alone (strerror wording); callers put their
// own lead in front. Not thread-safe across a change of the working directory; otherwise
// thread-safe.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tvq/result.hpp>
#include <utility>
#include <vector>

#include "posix_file.hpp"
#include "tvq/handle.hpp"

namespace tvq::host {

// The message of a regular-file-only step met with a directory's sibling kinds (a FIFO, a
// device, a socket), which the system has no errno text for.
inline constexpr std::string_view not_regular_text = "Not a regular file";
// The message of a descriptor that no longer leads where its path was checked.
inline constexpr std::string_view path_changed_text = "The path changed while it was in use";
// The message of a text read that is not UTF-8.
inline constexpr std::string_view not_utf8_text = "Not valid UTF-8";

// Whether the final component of a path is followed when it is a symbolic link.
enum class FinalLink {
    follow,  // the object the path leads to (reads, information, directory creation)
    keep,    // the entry itself (writes, appends, moves): its name is not even looked at
};

// Where a path text leads. `base` is the deepest directory (or, for a followed final
// component, the object) that was found, as a canonical absolute path without links; `tail`
// the components below it that were not found or, with FinalLink::keep, not looked at: missing
// directories and the final name. `blocked` is the errno that stopped the walk (ENOTDIR,
// EACCES, ENAMETOOLONG, a dangling link's ENOENT, a NUL byte's EINVAL, a ".." taken out of a
// missing directory's ENOENT...): every operation on a blocked entry fails with it. The
// components after a block are applied as text, so location() still says where the path aims.
struct PathEntry {
    std::string base;
    std::vector<std::string> tail;
    int blocked = 0;
    bool names_directory = false;  // ends in "/", "/." or "/..": must be a directory

    // base followed by tail; empty for an empty or unusable text.
    [[nodiscard]] std::string location() const;
    [[nodiscard]] bool exists() const { return blocked == 0 && tail.empty(); }
};

// Walks the path text component by component, as the kernel would (relative texts from the
// working directory), but without failing at the first missing directory.
PathEntry resolve_entry(std::string_view path, FinalLink final_link);

// realpath(3): the canonical absolute path of an existing object.
Result<std::string> canonical_path(std::string_view path);

// True when path is root or lies below it, component-wise ("/etc" is within "/etc", "/etcx" is
// not). Both are canonical absolute paths.
bool path_is_within(std::string_view path, std::string_view root);

// The locations the file commands refuse: a list of roots, each protecting itself and
// everything below it. The roots are resolved when they are checked, so a root that is (or
// later becomes) a link protects its target as well.
class ProtectedLocations {
  public:
    ProtectedLocations() = default;
    explicit ProtectedLocations(std::vector<std::string> roots);

    // The operating system's own locations: "/proc", "/sys", "/dev", "/etc", "/boot", "/usr",
    // "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/var/lib".
    static std::span<const std::string_view> system_roots();

    // The same list without one root (as written).
    [[nodiscard]] ProtectedLocations without(std::string_view root) const;
    // The same list with the roots of another one added.
    [[nodiscard]] ProtectedLocations with(const ProtectedLocations& more) const;
    [[nodiscard]] const std::vector<std::string>& roots() const { return m_roots; }

    // The roots as they resolve now: each as written and, when it exists, its real path. Take
    // one snapshot for a walk that checks many paths.
    [[nodiscard]] std::vector<std::string> resolve() const;

    // location (canonical, absolute) is a root or below one.
    [[nodiscard]] bool covers(std::string_view location) const;
    // covers(location), or a root lies below location (moving or deleting it would carry a
    // protected location along).
    [[nodiscard]] bool covers_or_contains(std::string_view location) const;

  private:
    std::vector<std::string> m_roots;
};

// The user's directories the protected locations are derived from.
struct UserDirs {
    std::filesystem::path home;
    std::filesystem::path config_home;  // $XDG_CONFIG_HOME
    std::filesystem::path data_home;    // $XDG_DATA_HOME
    std::filesystem::path cache_home;   // $XDG_CACHE_HOME
    std::filesystem::path gnupg_home;   // $GNUPGHOME; empty: home/.gnupg only
    std::filesystem::path temp_dir;  // the application's private temporary directory; may be empty
};

// system_roots() and the user's secrets and the application's own data: home/.ssh,
// home/.gnupg (and gnupg_home), data_home/keyrings, config_home/<identifier> (the database),
// data_home/<identifier> and cache_home/<identifier> (the web view's storage),
// data_home/applications/<the URL-scheme desktop entry> and temp_dir (downloaded installers and
// the pending-update marker).
ProtectedLocations protected_locations_for(const UserDirs& dirs, std::string_view identifier);

// The same for the running process's user.
ProtectedLocations protected_locations_for_process();

// The places that make a file run when the user next logs in, which no write may reach:
// config_home/autostart and config_home/systemd/user (and the same below home/.config, where the
// session may look when the program's environment names another config_home), and the start
// files of the login shells and the X session in home: .profile, .bashrc, .bash_profile,
// .bash_login, .zshenv, .zprofile, .zshrc, .zlogin, .xprofile, .xsession, .xsessionrc, .xinitrc.
ProtectedLocations login_locations_for(const UserDirs& dirs);

// The same for the running process's user.
ProtectedLocations login_locations_for_process();

// ---- Descriptor-level steps ----

// An open object found through a PathEntry: an O_PATH descriptor (opening it had no effect on
// the object: no FIFO waits, no device opens), its metadata and its real path.
struct FoundObject {
    UniqueFd fd;
    struct stat st {};
    std::string real_path;
};

// The object of an existing entry (resolved with FinalLink::follow): opened without following
// a link and checked to still be at entry.base. ENOENT (or the block) when it does not exist.
Result<FoundObject> open_object(const PathEntry& entry);

// A regular file's content, read from the object's inode (never by name again), at most
// limit + 1 bytes (one more than the limit shows the file is larger than allowed). Not regular:
// EISDIR's text for a directory, not_regular_text otherwise.
Result<std::string> read_object(const FoundObject& object, std::uint64_t limit);

// A directory that an operation works in, with the name of the entry inside it.
struct WorkDir {
    UniqueFd fd;
    std::string name;  // the final component
};

// The directory that holds the entry's final component (resolved with FinalLink::keep). The
// missing directories of the tail are created (mode 0777 less the umask, each opened without
// following links) when create_missing is set, else the first missing one fails with ENOENT.
// An entry that names a directory or has no final name fails with EISDIR.
Result<WorkDir> open_work_dir(const PathEntry& entry, bool create_missing);

// True when open_work_dir has directories to find or create before the final name: the
// parent cannot be found as it stands.
bool parent_missing(const PathEntry& entry);

// The whole entry as a directory (resolved with FinalLink::follow), created with every missing
// ancestor; an existing directory is success; an existing non-directory fails with EEXIST.
Result<void> create_directories(const PathEntry& entry);

// Replaces the regular file name in dir with content, or creates it (mode 0666 less the umask):
// written to a new file beside it, flushed to disk, then renamed over it, so a failure at any
// point leaves the old file as it was and removes the new one. An existing file keeps its
// permission bits and (where allowed) its owner, and must be writable by us (EACCES
// otherwise). A link as the name fails with ELOOP, a directory with EISDIR, any other kind with
// not_regular_text.
Result<void> replace_file_at(const WorkDir& dir, std::string_view content);

// replace_file_at with the content of the regular file `source` (found by open_object), read
// from its inode. A new file gets the source's permission bits (less the umask), an existing one
// keeps its own. Answers the number of bytes copied.
Result<std::uint64_t> replace_file_with_copy(const WorkDir& dir, const FoundObject& source);

// Opens the regular file name in dir for appending, creating it when missing (mode 0666 less
// the umask). A link fails with ELOOP, a directory with EISDIR, any other kind with
// not_regular_text; nothing is opened that is not a regular file.
Result<UniqueFd> open_for_append(const WorkDir& dir);

// Appends content to a file opened by open_for_append. A failure cuts the file back to the
// size it had before, so no part of content stays behind.
Result<void> append_all(const UniqueFd& fd, std::string_view content);

// rename(2) from one entry to another, neither followed when it is a link.
Result<void> rename_entry(const WorkDir& from, const WorkDir& to);

// The entry's own metadata: a link's, not its target's.
Result<struct stat> entry_status(const WorkDir& dir);

// Removes a directory entry that is not a directory (a link included: the link goes, never
// what it points to).
Result<void> remove_file_entry(const WorkDir& dir);

// Removes a directory entry that is a directory, with everything in it, depth first. Links met
// inside are removed as links and never followed; every directory is opened without following a
// link, so nothing outside the tree can be reached by swapping a directory for a link while the
// removal runs. Stops at the first entry that cannot be removed and leaves the rest.
Result<void> remove_directory_tree(const WorkDir& dir);

// ---- Directory listings ----

// One entry of a listing: its name as the directory holds it (any bytes but "/" and NUL) and
// its kind as the listing reports it (a DT_ value; DT_UNKNOWN where the file system does not
// say).
struct ListedName {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// An open directory, read entry by entry in the order the system gives, "." and ".." left out.
// Move-only; holds one descriptor. Not thread-safe; separate listings may be used at once.
class DirectoryListing {
  public:
    // The listing of a directory found by open_object; ENOTDIR's text for anything else.
    static Result<DirectoryListing> open(const FoundObject& directory);

    // The listing of the directory `name` in this one, opened without following a link: a link
    // fails (ELOOP's or ENOTDIR's text), as does anything that is not a directory.
    [[nodiscard]] Result<DirectoryListing> open_child(const std::string& name) const;

    // The next entry; nothing at the end of the listing (a failing read ends it as well).
    std::optional<ListedName> next();

    // The entry's own metadata (a link's, not its target's); nothing when it has gone.
    [[nodiscard]] std::optional<struct stat> status_of(const std::string& name) const;

    // True when the entry is a directory and not a link: from the listing's kind, or its
    // metadata where the listing does not say.
    [[nodiscard]] bool is_directory(const ListedName& entry) const;

    // The object the entry leads to, a link followed (for a link: to its final target), as
    // open_object finds one: an O_PATH descriptor with its metadata and real path. Opening it
    // has no effect on the object.
    [[nodiscard]] Result<FoundObject> open_entry(const std::string& name) const;

  private:
    explicit DirectoryListing(Handle<DIR, ::closedir> dir) : m_dir(std::move(dir)) {}
    [[nodiscard]] int fd() const;

    Handle<DIR, ::closedir> m_dir;
};

}  // namespace tvq::host
