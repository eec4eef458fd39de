/*
 * Resolves path text, compares the result with protected locations, and reads, writes, copies,
 * lists and removes files through open descriptors. resolve_entry splits a path into a base that
 * exists and has no links left in it, a tail of names still to be looked up or created, and an
 * errno in blocked when the system would refuse the path. open_object, open_work_dir and
 * create_directories start from such an entry and open its base with open_canonical, which fails
 * if the path now leads elsewhere. Later steps work on names relative to the descriptor obtained,
 * so renaming a parent directory does not redirect them. ProtectedLocations compares plain
 * strings, so it should be given resolved locations.
 */
#include "path_access.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <tvq/build_values.hpp>
#include <utility>
#include <vector>

#include "process.hpp"
#include "tvq/handle.hpp"
#include "temp_dir.hpp"

namespace tvq::host {

namespace {

namespace fs = std::filesystem;

Unexpected os_error(int code) {
    return tvq::unexpected(errno_text(code), Errc::io);
}

// Adds a slash only where one is missing: "/" and "etc" give "/etc", not "//etc".
std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

// Expects an absolute path without a trailing slash. "/a/b" gives "/a", "/a" gives "/", and "/"
// stays "/", so ".." cannot climb above the root.
std::string parent_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// Repeated slashes produce no empty parts: "a//b/" gives "a", "b" and ".", and "/" gives just ".".
// The parts are views into text.
std::vector<std::string_view> split_components(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto slash = text.find('/', start);
        const auto end = slash == std::string_view::npos ? text.size() : slash;
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    // A trailing slash asks for a directory, as "/." does.
    if (!text.empty() && text.back() == '/') {
        parts.emplace_back(".");
    }
    return parts;
}

// The real path an open descriptor was reached by, from the kernel.
Result<std::string> descriptor_path(int fd) {
    const std::string link = fmt::format("/proc/self/fd/{}", fd);
    std::array<char, PATH_MAX + 1> buffer{};
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
        return os_error(errno);
    }
    // readlink cuts a long target without an error and adds no terminator, so a completely filled
    // buffer may hold only part of the path and is refused.
    if (static_cast<std::size_t>(n) >= buffer.size()) {
        return os_error(ENAMETOOLONG);
    }
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

// Opens a canonical path without following its final component and checks that the kernel
// reached it at exactly that path: anything swapped in since it was resolved shows up here.
Result<UniqueFd> open_canonical(const std::string& path, int flags) {
    // O_PATH only takes hold of the object and does not open it for reading, so a FIFO or device
    // is not disturbed. Combined with O_NOFOLLOW it succeeds on a final link and yields the link
    // itself, unless O_DIRECTORY is also given; open_object checks for that case.
    UniqueFd fd(::open(path.c_str(), flags | O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return os_error(errno);
    }
    auto real = descriptor_path(fd.get());
    if (!real) {
        return tvq::unexpected(std::move(real).error());
    }
    // O_NOFOLLOW guards only the last component. If "a" in /home/u/a/f had become a link to /etc,
    // the open would reach /etc/f, and the kernel's path would no longer match.
    if (*real != path) {
        return tvq::unexpected(std::string(path_changed_text), Errc::io);
    }
    return fd;
}

// Opens the directory name inside dir, never following a link.
Result<UniqueFd> open_subdir(const UniqueFd& dir, const std::string& name) {
    // name must be a single component, since O_NOFOLLOW would not stop links in earlier ones.
    UniqueFd fd(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return os_error(errno);
    }
    return fd;
}

// Creates (when missing) and opens the directory name inside dir.
Result<UniqueFd> make_subdir(const UniqueFd& dir, const std::string& name) {
    // An existing entry is no error yet; the open below decides whether it is a directory. The
    // umask reduces the mode 0777.
    if (::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        return os_error(errno);
    }
    UniqueFd fd(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // A file (or a link) of that name is in the way.
        return os_error(errno == ENOTDIR || errno == ELOOP ? EEXIST : errno);
    }
    return fd;
}

// realpath(3) with its errno.
int real_path_of(const std::string& path, std::string& out) {
    // Given a null buffer, realpath allocates the result itself, which is why it is released with
    // free. On failure out is left as it was.
    const Handle<char, ::free> real(::realpath(path.c_str(), nullptr));
    if (!real) {
        return errno;
    }
    out = real.get();
    return 0;
}

// write may accept only part of the content, so the loop drops what was written and goes on. An
// interrupted call matches none of the branches and is simply repeated, while a write of zero
// bytes becomes EIO, as it could otherwise loop forever.
Result<void> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n > 0) {
            content.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
            return os_error(errno);
        } else if (n == 0) {
            return os_error(EIO);
        }
    }
    return {};
}

// The kind of an existing entry that a write may replace: ELOOP for a link, EISDIR for a
// directory, not_regular_text for the rest.
Result<void> check_writable_kind(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        return os_error(ELOOP);
    }
    if (S_ISDIR(st.st_mode)) {
        return os_error(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        return tvq::unexpected(std::string(not_regular_text), Errc::io);
    }
    return {};
}

// The 8 bytes become 16 hex digits, so a name is 27 characters long with its prefix.
std::string temp_name() {
    std::array<unsigned char, 8> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        // Unpredictability is not what keeps this safe (O_EXCL is); distinctness is enough.
        static unsigned counter = 0;
        // The process id fills the upper half and a counter the lower, so names differ between
        // processes and between calls. Process 5 on its first call gets 0x500000001.
        const auto mix = static_cast<unsigned long long>(::getpid()) << 32 | ++counter;
        std::memcpy(random.data(), &mix, random.size());
    }
    std::string name = ".tvq-write-";
    for (const unsigned char byte : random) {
        name += fmt::format("{:02x}", byte);
    }
    return name;
}

// A readable descriptor of the inode behind an O_PATH descriptor.
Result<UniqueFd> reopen_for_reading(const FoundObject& object) {
    // Opening the /proc link reaches the inode already held, even if its name has since been moved
    // or given to another file. Read permission is checked here, as O_PATH did not need it.
    const std::string again = fmt::format("/proc/self/fd/{}", object.fd.get());
    UniqueFd fd(::open(again.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        return os_error(errno);
    }
    return fd;
}

}  // namespace

// ---- Resolution ----

std::string PathEntry::location() const {
    // An empty base means that resolution stopped before its walk began, for instance on empty
    // text. blocked is then set, so the opening functions refuse the entry.
    if (base.empty()) {
        return {};
    }
    std::string out = base;
    for (const std::string& name : tail) {
        out = join(out, name);
    }
    return out;
}

// Walks the components with cur as the part that exists, links already resolved. From the first
// name that is missing or blocked, further names go to the tail without being looked up. If /tmp
// exists but /tmp/x does not, "/tmp/x/y" gives the base "/tmp", the tail "x", "y" and blocked 0. A
// blocked entry still gets a base and a tail once the walk has begun, so its location can be
// compared with protected ones.
PathEntry resolve_entry(std::string_view text, FinalLink final_link) {
    PathEntry entry;
    if (text.empty()) {
        entry.blocked = ENOENT;
        return entry;
    }
    if (text.find('\0') != std::string_view::npos) {
        entry.blocked = EINVAL;  // the system would see a shorter path than the one checked
        return entry;
    }
    // PATH_MAX counts the terminating null, so a text of exactly that length is already too long.
    if (text.size() >= PATH_MAX) {
        entry.blocked = ENAMETOOLONG;
        return entry;
    }
    std::string cur = "/";
    if (text.front() != '/') {
        const Handle<char, ::free> cwd(::getcwd(nullptr, 0));
        if (!cwd) {
            entry.blocked = errno;
            return entry;
        }
        cur = cwd.get();
    }
    bool cur_is_dir = true;
    const auto parts = split_components(text);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        const bool last = i + 1 == parts.size();
        // split_components turns a trailing slash into ".", so "dir/" counts here as well.
        // open_object then insists on a directory, and open_work_dir refuses the entry.
        if (last && (part == "." || part == "..")) {
            entry.names_directory = true;
        }
        // Tested before "." and ".." are handled, so "file/." and "file/.." fail too, as they do
        // in the kernel. The first error found is kept.
        if (!cur_is_dir && entry.blocked == 0 && entry.tail.empty()) {
            entry.blocked = ENOTDIR;  // something follows a file
        }
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (!entry.tail.empty()) {
                // Out of a directory that does not exist: the system answers ENOENT, and
                // creating it first would make directories the path does not end in.
                if (entry.blocked == 0) {
                    entry.blocked = ENOENT;
                }
                // The name is still dropped so that location() stays meaningful:
                // "/tmp/missing/../f" ends as the base "/tmp" with the tail "f", but blocked by
                // ENOENT.
                entry.tail.pop_back();
            } else {
                // cur holds no links, so cutting off its last name gives the real parent. For
                // "link/.." that is the parent of the link's target, as the kernel sees it.
                cur = parent_of(cur);
            }
            continue;
        }
        // With FinalLink::keep the last name goes to the tail unexamined, even if it exists. That
        // lets a caller rename or remove a link itself instead of what it points to.
        if (entry.blocked != 0 || !entry.tail.empty() || (last && final_link == FinalLink::keep)) {
            entry.tail.emplace_back(part);
            continue;
        }
        const std::string candidate = join(cur, part);
        if (candidate.size() >= PATH_MAX) {
            entry.blocked = ENAMETOOLONG;
            entry.tail.emplace_back(part);
            continue;
        }
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) {
            // A missing name is no block, because it may be created later. Other errors, such as a
            // directory that may not be searched, are.
            if (errno != ENOENT) {
                entry.blocked = errno;
            }
            entry.tail.emplace_back(part);
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            cur = candidate;
            cur_is_dir = S_ISDIR(st.st_mode);
            continue;
        }
        // A link: its whole chain at once. A dangling one blocks with ENOENT; nothing is ever
        // created through it.
        std::string real;
        if (const int code = real_path_of(candidate, real); code != 0) {
            entry.blocked = code;
            entry.tail.emplace_back(part);
            continue;
        }
        cur = std::move(real);
        struct stat target {};
        // If the target cannot be examined it counts as no directory, so a component after it is
        // answered with ENOTDIR.
        cur_is_dir = ::stat(cur.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    entry.base = std::move(cur);
    // The text was short enough, but the working directory or a link's target may have made the
    // full path longer.
    if (entry.blocked == 0 && entry.location().size() >= PATH_MAX) {
        entry.blocked = ENAMETOOLONG;
    }
    return entry;
}

// Unlike resolve_entry, this needs the whole path to exist; a missing last name is an error.
Result<std::string> canonical_path(std::string_view path) {
    const std::string text(path);
    if (text.find('\0') != std::string::npos) {
        return os_error(EINVAL);  // the system would see a shorter path than the one given
    }
    std::string real;
    if (const int code = real_path_of(text, real); code != 0) {
        return os_error(code);
    }
    return real;
}

// Compares whole components: "/usr/lib" is within "/usr", but "/usrlocal" is not, as the character
// after the prefix must be a slash. A root of "/" already ends in one and so contains each
// absolute path. Nothing is normalised here, and an empty root contains nothing.
bool path_is_within(std::string_view path, std::string_view root) {
    if (root.empty() || path.size() < root.size() || path.substr(0, root.size()) != root) {
        return false;
    }
    return path.size() == root.size() || root.back() == '/' || path[root.size()] == '/';
}

// ---- Protected locations ----

ProtectedLocations::ProtectedLocations(std::vector<std::string> roots)
    : m_roots(std::move(roots)) {}

std::span<const std::string_view> ProtectedLocations::system_roots() {
    static constexpr std::array<std::string_view, 14> roots = {
        "/proc", "/sys", "/dev",   "/etc",   "/boot",   "/usr", "/bin",
        "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/var/lib",
    };
    return roots;
}

// Drops only roots spelled exactly like this one: "/usr/" would leave "/usr" in place, and roots
// below it stay too.
ProtectedLocations ProtectedLocations::without(std::string_view root) const {
    std::vector<std::string> kept;
    std::copy_if(m_roots.begin(), m_roots.end(), std::back_inserter(kept),
                 [root](const std::string& r) { return r != root; });
    return ProtectedLocations(std::move(kept));
}

// Duplicates are kept; they cost a repeated comparison but do not change an answer.
ProtectedLocations ProtectedLocations::with(const ProtectedLocations& more) const {
    std::vector<std::string> all = m_roots;
    all.insert(all.end(), more.m_roots.begin(), more.m_roots.end());
    return ProtectedLocations(std::move(all));
}

// Runs anew for each query, so a root that has become a link since the last one is noticed. Each
// root gives its normalised text and, if it exists under another real path, that path too: where
// /bin links to usr/bin, both "/bin" and "/usr/bin" are compared. A root that does not exist still
// protects its name.
std::vector<std::string> ProtectedLocations::resolve() const {
    std::vector<std::string> out;
    out.reserve(m_roots.size() * 2);
    for (const std::string& root : m_roots) {
        if (root.empty()) {
            continue;
        }
        out.push_back(fs::path(root).lexically_normal().string());
        if (auto real = canonical_path(root); real && *real != out.back()) {
            out.push_back(std::move(*real));
        }
    }
    for (std::string& root : out) {
        // Normalising keeps a trailing slash, and "/a" would not count as within "/a/". The size
        // check keeps "/" from becoming empty.
        while (root.size() > 1 && root.back() == '/') {
            root.pop_back();
        }
    }
    return out;
}

// True for a root itself and for what lies below it. An empty location gives false, so that answer
// says nothing about a path that could not be resolved.
bool ProtectedLocations::covers(std::string_view location) const {
    if (location.empty()) {
        return false;
    }
    const auto roots = resolve();
    return std::any_of(roots.begin(), roots.end(),
                       [&](const std::string& root) { return path_is_within(location, root); });
}

// For actions on a whole tree, where protected content may lie further down. With the root
// /home/u/.ssh, the location /home/u gives true here but false from covers.
bool ProtectedLocations::covers_or_contains(std::string_view location) const {
    if (location.empty()) {
        return false;
    }
    const auto roots = resolve();
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return path_is_within(location, root) || path_is_within(root, location);
    });
}

ProtectedLocations protected_locations_for(const UserDirs& dirs, std::string_view identifier) {
    std::vector<std::string> roots(ProtectedLocations::system_roots().begin(),
                                   ProtectedLocations::system_roots().end());
    const fs::path id{std::string(identifier)};
    // A relative path is dropped, since it could not match the absolute locations compared with
    // it. Unset directories passed in directly, such as gnupg_home, end here as well.
    auto add = [&roots](const fs::path& p) {
        if (!p.empty() && p.is_absolute()) {
            roots.push_back(p.lexically_normal().string());
        }
    };
    if (!dirs.home.empty()) {
        add(dirs.home / ".ssh");
        add(dirs.home / ".gnupg");
    }
    add(dirs.gnupg_home);
    if (!dirs.data_home.empty()) {
        add(dirs.data_home / "keyrings");
        add(dirs.data_home / id);
        // A single file rather than a directory; path_is_within matches it by equality.
        add(dirs.data_home / "applications" / (std::string(identifier) + "-handler.desktop"));
    }
    if (!dirs.config_home.empty()) {
        add(dirs.config_home / id);
    }
    if (!dirs.cache_home.empty()) {
        add(dirs.cache_home / id);
    }
    add(dirs.temp_dir);
    return ProtectedLocations(std::move(roots));
}

// Collects the places from which a desktop session or a shell starts programs by itself. They form
// a set of their own, which with() can add to the others.
ProtectedLocations login_locations_for(const UserDirs& dirs) {
    static constexpr std::array<std::string_view, 12> start_files = {
        ".profile", ".bashrc", ".bash_profile", ".bash_login", ".zshenv",     ".zprofile",
        ".zshrc",   ".zlogin", ".xprofile",     ".xsession",   ".xsessionrc", ".xinitrc",
    };
    std::vector<std::string> roots;
    auto add = [&roots](const fs::path& p) {
        if (p.is_absolute()) {
            roots.push_back(p.lexically_normal().string());
        }
    };
    auto add_config = [&add](const fs::path& config) {
        if (!config.empty()) {
            add(config / "autostart");
            add(config / "systemd" / "user");
        }
    };
    add_config(dirs.config_home);
    if (!dirs.home.empty()) {
        add_config(dirs.home / ".config");  // the same as config_home, most of the time
        for (const std::string_view name : start_files) {
            add(dirs.home / name);
        }
    }
    return ProtectedLocations(std::move(roots));
}

namespace {

// A directory that cannot be determined stays empty, and the functions that build the locations
// then skip what depends on it.
UserDirs user_dirs_of_process() {
    UserDirs dirs;
    if (auto home = home_dir()) {
        dirs.home = *home;
    }
    if (auto config = xdg_base_dir("XDG_CONFIG_HOME", ".config")) {
        dirs.config_home = *config;
    }
    if (auto data = xdg_base_dir("XDG_DATA_HOME", fs::path(".local") / "share")) {
        dirs.data_home = *data;
    }
    if (auto cache = xdg_base_dir("XDG_CACHE_HOME", ".cache")) {
        dirs.cache_home = *cache;
    }
    if (auto gnupg = env_var("GNUPGHOME")) {
        dirs.gnupg_home = *gnupg;
    }
    if (auto temp = temp_dir_location(temp_dir_env_from_process(), build::identifier)) {
        dirs.temp_dir = *temp;
    }
    return dirs;
}

}  // namespace

ProtectedLocations protected_locations_for_process() {
    return protected_locations_for(user_dirs_of_process(), build::identifier);
}

ProtectedLocations login_locations_for_process() {
    return login_locations_for(user_dirs_of_process());
}

// ---- Descriptor-level steps ----

Result<FoundObject> open_object(const PathEntry& entry) {
    if (entry.blocked != 0) {
        return os_error(entry.blocked);
    }
    // Names left in the tail were missing when the path was resolved. An entry made with
    // FinalLink::keep also ends here, unless its last part is "." or "..".
    if (!entry.tail.empty()) {
        return os_error(ENOENT);
    }
    auto fd = open_canonical(entry.base, 0);
    if (!fd) {
        return tvq::unexpected(std::move(fd).error());
    }
    FoundObject found;
    found.fd = std::move(*fd);
    if (::fstat(found.fd.get(), &found.st) != 0) {
        return os_error(errno);
    }
    // The base had no links when it was resolved, so a link here took its place afterwards.
    // open_canonical does not notice this, because the link itself sits at exactly the expected
    // path.
    if (S_ISLNK(found.st.st_mode)) {
        return tvq::unexpected(std::string(path_changed_text), Errc::io);
    }
    if (entry.names_directory && !S_ISDIR(found.st.st_mode)) {
        return os_error(ENOTDIR);
    }
    found.real_path = entry.base;
    return found;
}

// Reads at most one byte more than limit, so the caller can tell a file that is too long: with a
// limit of 10, a file of 50 bytes gives 11. A result longer than limit is therefore incomplete and
// must not be taken for the whole file.
Result<std::string> read_object(const FoundObject& object, std::uint64_t limit) {
    if (S_ISDIR(object.st.st_mode)) {
        return os_error(EISDIR);
    }
    if (!S_ISREG(object.st.st_mode)) {
        return tvq::unexpected(std::string(not_regular_text), Errc::io);
    }
    // Reopening the O_PATH descriptor through /proc opens that very inode for reading.
    auto reopened = reopen_for_reading(object);
    if (!reopened) {
        return tvq::unexpected(std::move(reopened).error());
    }
    const UniqueFd fd = std::move(*reopened);
    std::string content;
    const auto expected = static_cast<std::uint64_t>(object.st.st_size);
    // The recorded size is only a hint for the reservation. The file may have grown or shrunk
    // since, so the loop reads until the end or the limit.
    content.reserve(static_cast<std::size_t>(std::min(expected, limit) + 1));
    std::array<char, 65536> buffer{};
    while (content.size() <= limit) {
        const std::size_t want = std::min<std::uint64_t>(buffer.size(), limit + 1 - content.size());
        const ssize_t n = ::read(fd.get(), buffer.data(), want);
        if (n > 0) {
            content.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return os_error(errno);
        }
    }
    return content;
}

bool parent_missing(const PathEntry& entry) {
    // One name in the tail is the entry itself; more than one means that directories above it are
    // missing. A blocked entry counts as well.
    return entry.blocked != 0 || entry.tail.size() > 1;
}

// Opens the directory that holds the entry and keeps the last tail name for the step that follows.
// The entry should be resolved with FinalLink::keep: following would take an existing final name
// into the base, leave the tail empty and end in EISDIR.
Result<WorkDir> open_work_dir(const PathEntry& entry, bool create_missing) {
    if (entry.names_directory || (entry.blocked == 0 && entry.tail.empty())) {
        return os_error(EISDIR);
    }
    if (entry.blocked != 0) {
        return os_error(entry.blocked);
    }
    auto dir = open_canonical(entry.base, O_DIRECTORY);
    if (!dir) {
        return tvq::unexpected(std::move(dir).error());
    }
    WorkDir work{std::move(*dir), entry.tail.back()};
    // Stops before the last name: for the tail "a", "b", "f" it goes down into a and then b, while
    // f stays as the name. Directories created on the way are not removed if a later one fails.
    for (std::size_t i = 0; i + 1 < entry.tail.size(); ++i) {
        auto sub = create_missing ? make_subdir(work.fd, entry.tail[i])
                                  : open_subdir(work.fd, entry.tail[i]);
        if (!sub) {
            return tvq::unexpected(std::move(sub).error());
        }
        work.fd = std::move(*sub);
    }
    return work;
}

// Here the last name is made a directory too. Names that are directories already are accepted, and
// with an empty tail and an existing directory there is nothing to do.
Result<void> create_directories(const PathEntry& entry) {
    if (entry.blocked != 0) {
        return os_error(entry.blocked);
    }
    // Opened without O_DIRECTORY, so that a file in this place can be reported as EEXIST below
    // instead of as ENOTDIR.
    auto dir = open_canonical(entry.base, 0);
    if (!dir) {
        return tvq::unexpected(std::move(dir).error());
    }
    struct stat st {};
    if (::fstat(dir->get(), &st) != 0) {
        return os_error(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return os_error(EEXIST);
    }
    UniqueFd cur = std::move(*dir);
    for (const std::string& name : entry.tail) {
        auto sub = make_subdir(cur, name);
        if (!sub) {
            return tvq::unexpected(std::move(sub).error());
        }
        cur = std::move(*sub);
    }
    return {};
}

namespace {

// The body of replace_file_at and replace_file_with_copy: `write` fills the new file's
// descriptor; new_file_mode is the mode a file that did not exist is created with (less the
// umask).
Result<void> replace_with(const WorkDir& dir, mode_t new_file_mode,
                          const std::function<Result<void>(int fd)>& write) {
    const int dfd = dir.fd.get();
    const char* name = dir.name.c_str();
    mode_t mode = 0;
    bool existing = false;
    struct stat st {};
    if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (auto kind = check_writable_kind(st); !kind) {
            return kind;
        }
        // A read-only file is not ours to replace, even though the directory would allow it.
        if (::faccessat(dfd, name, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
            return os_error(errno);
        }
        existing = true;
        // Carries over the permission bits only; set-user-ID, set-group-ID and sticky bits are not
        // copied to the new file.
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        return os_error(errno);
    }

    std::string temp;
    UniqueFd fd;
    // O_EXCL refuses a name that exists, and only then is another one tried, up to 16 times. The
    // temporary file lies in the target's own directory because a rename cannot cross file
    // systems.
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temp = temp_name();
        fd = UniqueFd(::openat(dfd, temp.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               existing ? 0600 : new_file_mode));
        if (!fd && errno != EEXIST) {
            return os_error(errno);
        }
    }
    if (!fd) {
        return os_error(EEXIST);
    }
    // The code is passed by value, so errno has been read before unlinkat can change it.
    auto fail = [&](int code) {
        ::unlinkat(dfd, temp.c_str(), 0);
        return os_error(code);
    };
    // The umask applies to the mode given to openat, so the old file's exact bits have to be set
    // afterwards. Until then the file is open to its owner alone, and no content has been written
    // yet.
    if (existing) {
        if (::fchmod(fd.get(), mode) != 0) {
            return fail(errno);
        }
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            // Only a privileged caller can; anyone else keeps the file as their own.
            if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
            }
        }
    }
    if (auto written = write(fd.get()); !written) {
        ::unlinkat(dfd, temp.c_str(), 0);
        return written;
    }
    // The content has to reach the disk before the rename does. Otherwise a crash could leave the
    // name pointing to an empty or partial file.
    if (::fsync(fd.get()) != 0) {
        return fail(errno);
    }
    // Some file systems report a failed write only on close, so this result counts too.
    if (const int closed = fd.close(); closed != 0) {
        return fail(closed);
    }
    // The rename swaps the file in one step: a reader finds either the old content or the new,
    // whole. Until here the old file is untouched, and a failure only costs the temporary one.
    // Other hard links to the old file keep the old content.
    if (::renameat(dfd, temp.c_str(), dfd, name) != 0) {
        return fail(errno);
    }
    // The rename itself to disk; a directory that cannot be opened for it still holds the file.
    if (const UniqueFd self(::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); self) {
        (void)::fsync(self.get());
    }
    return {};
}

}  // namespace

Result<void> replace_file_at(const WorkDir& dir, std::string_view content) {
    return replace_with(dir, 0666, [content](int fd) { return write_all(fd, content); });
}

// Returns the number of bytes copied. An existing target keeps its own permission bits; a new one
// takes those of the source, less the umask.
Result<std::uint64_t> replace_file_with_copy(const WorkDir& dir, const FoundObject& source) {
    if (S_ISDIR(source.st.st_mode)) {
        return os_error(EISDIR);
    }
    if (!S_ISREG(source.st.st_mode)) {
        return tvq::unexpected(std::string(not_regular_text), Errc::io);
    }
    // Opened before the target's directory is touched, so an unreadable source leaves nothing
    // behind.
    auto in = reopen_for_reading(source);
    if (!in) {
        return tvq::unexpected(std::move(in).error());
    }
    std::uint64_t copied = 0;
    // A failed read or write is returned through replace_with, which then deletes the temporary
    // file. Copying a file onto itself works too, as the source descriptor stays on the old inode
    // until the rename.
    auto written = replace_with(dir, source.st.st_mode & 0777, [&](int out) -> Result<void> {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(in->get(), buffer.data(), buffer.size());
            if (n == 0) {
                return {};
            }
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return os_error(errno);
            }
            if (auto part =
                    write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
                !part) {
                return part;
            }
            copied += static_cast<std::uint64_t>(n);
        }
    });
    if (!written) {
        return tvq::unexpected(std::move(written).error());
    }
    return copied;
}

Result<UniqueFd> open_for_append(const WorkDir& dir) {
    const int dfd = dir.fd.get();
    const char* name = dir.name.c_str();
    // Looking first keeps a device or FIFO from being opened at all when it is already there. A
    // missing file is fine and is created below.
    if (struct stat st{}; ::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (auto kind = check_writable_kind(st); !kind) {
            return tvq::unexpected(std::move(kind).error());
        }
    } else if (errno != ENOENT) {
        return os_error(errno);
    }
    // The flags cover an entry that changes after the look: a link fails, and a FIFO without a
    // reader gives an error instead of blocking.
    UniqueFd fd(::openat(
        dfd, name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
        0666));
    if (!fd) {
        return os_error(errno);
    }
    // Whatever was swapped in between the look and the open.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return os_error(errno);
    }
    if (auto kind = check_writable_kind(st); !kind) {
        return tvq::unexpected(std::move(kind).error());
    }
    return fd;
}

// All or nothing, as far as possible: the size is noted first, and a failed write cuts the file
// back to it. If the disk fills up after 30 of 50 bytes were added to a file of 100, it returns to
// 100.
Result<void> append_all(const UniqueFd& fd, std::string_view content) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return os_error(errno);
    }
    if (auto written = write_all(fd.get(), content); !written) {
        // Best effort: the write's own failure is the one reported.
        if (::ftruncate(fd.get(), st.st_size) != 0) {
        }
        return written;
    }
    return {};
}

// Replaces an existing file at the target without asking and moves a link as a link. Between two
// file systems it fails with EXDEV; there is no fallback to copying.
Result<void> rename_entry(const WorkDir& from, const WorkDir& to) {
    if (::renameat(from.fd.get(), from.name.c_str(), to.fd.get(), to.name.c_str()) != 0) {
        return os_error(errno);
    }
    return {};
}

// Describes a link itself, not its target.
Result<struct stat> entry_status(const WorkDir& dir) {
    struct stat st {};
    if (::fstatat(dir.fd.get(), dir.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return os_error(errno);
    }
    return st;
}

// Removes a link, not what it points to. Without AT_REMOVEDIR a directory is refused.
Result<void> remove_file_entry(const WorkDir& dir) {
    if (::unlinkat(dir.fd.get(), dir.name.c_str(), 0) != 0) {
        return os_error(errno);
    }
    return {};
}

namespace {

// Empties the directory `name` in parent_fd, then removes it; never follows a link.
Result<void> remove_tree_in(int parent_fd, const std::string& name) {
    const int fd =
        ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return os_error(errno);
    }
    // On success fdopendir takes over fd, and closedir closes it. Only on failure must fd be
    // closed here, after errno has been saved.
    const Handle<DIR, ::closedir> dir(::fdopendir(fd));
    if (!dir) {
        const int code = errno;
        ::close(fd);
        return os_error(code);
    }
    for (;;) {
        // readdir returns null both at the end and on an error. Only errno tells them apart, so it
        // has to be cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return os_error(errno);
            }
            break;
        }
        const std::string child = entry->d_name;
        if (child == "." || child == "..") {
            continue;
        }
        bool is_dir = entry->d_type == DT_DIR;
        // Some file systems do not report a type, so it has to be looked up. A link counts as no
        // directory either way and is unlinked, leaving its target alone.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                return os_error(errno);
            }
            is_dir = S_ISDIR(st.st_mode);
        }
        if (is_dir) {
            // Each level keeps its directory open, so the depth is bounded by the number of
            // descriptors available. The first failure stops the whole removal, and what was
            // deleted before it stays deleted.
            if (auto removed = remove_tree_in(fd, child); !removed) {
                return removed;
            }
        } else if (::unlinkat(fd, child.c_str(), 0) != 0) {
            return os_error(errno);
        }
    }
    // Fails if something was added to the directory after it had been read to its end.
    if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0) {
        return os_error(errno);
    }
    return {};
}

}  // namespace

Result<void> remove_directory_tree(const WorkDir& dir) {
    return remove_tree_in(dir.fd.get(), dir.name);
}

// ---- Directory listings ----

Result<DirectoryListing> DirectoryListing::open(const FoundObject& directory) {
    if (!S_ISDIR(directory.st.st_mode)) {
        return os_error(ENOTDIR);
    }
    // "." of an O_PATH descriptor opens that very directory for reading.
    const int fd = ::openat(directory.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return os_error(errno);
    }
    Handle<DIR, ::closedir> dir(::fdopendir(fd));
    if (!dir) {
        const int code = errno;
        ::close(fd);
        return os_error(code);
    }
    return DirectoryListing(std::move(dir));
}

// The descriptor belongs to m_dir and closes with it; callers must not close it.
int DirectoryListing::fd() const {
    return ::dirfd(m_dir.get());
}

// Refuses links, so a walk that goes down through it cannot leave the tree or run in circles.
Result<DirectoryListing> DirectoryListing::open_child(const std::string& name) const {
    const int fd =
        ::openat(this->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return os_error(errno);
    }
    Handle<DIR, ::closedir> dir(::fdopendir(fd));
    if (!dir) {
        const int code = errno;
        ::close(fd);
        return os_error(code);
    }
    return DirectoryListing(std::move(dir));
}

// Skips "." and "..", so a recursive walk does not return to where it came from. The name is
// copied because the next readdir may overwrite the entry. An error while reading ends the listing
// just as its real end does.
std::optional<ListedName> DirectoryListing::next() {
    for (;;) {
        const dirent* entry = ::readdir(m_dir.get());
        if (entry == nullptr) {
            return std::nullopt;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        return ListedName{std::string(name), entry->d_type};
    }
}

// Empty when the entry cannot be examined, for example because it was removed after being listed.
std::optional<struct stat> DirectoryListing::status_of(const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return st;
}

// Needs a further system call only if the listing gave no type. A link to a directory gives false
// either way.
bool DirectoryListing::is_directory(const ListedName& entry) const {
    if (entry.type != DT_UNKNOWN) {
        return entry.type == DT_DIR;
    }
    const auto st = status_of(entry.name);
    return st && S_ISDIR(st->st_mode);
}

// Follows links, unlike open_child, so the object may lie outside this directory. real_path
// therefore comes from the kernel and is the path to compare with protected locations, not the
// listed name.
Result<FoundObject> DirectoryListing::open_entry(const std::string& name) const {
    FoundObject found;
    found.fd = UniqueFd(::openat(fd(), name.c_str(), O_PATH | O_CLOEXEC));
    if (!found.fd) {
        return os_error(errno);
    }
    if (::fstat(found.fd.get(), &found.st) != 0) {
        return os_error(errno);
    }
    auto real = descriptor_path(found.fd.get());
    if (!real) {
        return tvq::unexpected(std::move(real).error());
    }
    found.real_path = std::move(*real);
    return found;
}

}  // namespace tvq::host
