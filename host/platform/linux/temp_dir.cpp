/*
 * Chooses a temporary directory for the current user and makes it private. The environment is
 * first gathered into a TempDirEnv, temp_dir_location picks a path from it without creating
 * anything, and ensure_private_dir creates that directory and checks its type, owner and mode
 * before handing the path back.
 */
#include "temp_dir.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "posix_file.hpp"
#include "process.hpp"

namespace tvq::host {

namespace {

namespace fs = std::filesystem;

// The directory must already exist, belong to the effective user and not be writable by group or
// others: 0755 passes, while 0775 fails because 0775 & 022 is 020. stat follows links, so a link
// to such a directory passes too.
bool usable_runtime_dir(const fs::path& dir) {
    if (!dir.is_absolute()) {
        return false;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

std::optional<fs::path> env_path(const char* name) {
    auto value = env_var(name);
    if (!value) {
        return std::nullopt;
    }
    return fs::path(*value);
}

}  // namespace

TempDirEnv temp_dir_env_from_process() {
    TempDirEnv env;
    env.runtime_dir = env_path("XDG_RUNTIME_DIR");
    env.cache_home = env_path("XDG_CACHE_HOME");
    // A failed home lookup only leaves env.home empty, since the other two places may still serve.
    if (auto home = home_dir()) {
        env.home = *home;
    }
    return env;
}

// Tries the runtime directory, then the cache directory, then .cache under home. An unusable
// candidate falls through to the next; only running out of them is an error.
Result<fs::path> temp_dir_location(const TempDirEnv& env, std::string_view identifier) {
    const fs::path id{std::string(identifier)};
    if (env.runtime_dir && usable_runtime_dir(*env.runtime_dir)) {
        return *env.runtime_dir / id;
    }
    if (env.cache_home && env.cache_home->is_absolute()) {
        return *env.cache_home / id / "tmp";
    }
    if (env.home && env.home->is_absolute()) {
        return *env.home / ".cache" / id / "tmp";
    }
    return tvq::unexpected("no place for the temporary directory: no home directory",
                           Errc::not_found);
}

Result<fs::path> ensure_private_dir(const fs::path& dir) {
    const std::string shown = dir.string();
    std::error_code ec;
    if (dir.has_parent_path()) {
        fs::create_directories(dir.parent_path(), ec);
        if (ec) {
            return tvq::unexpected(
                fmt::format("cannot create temporary directory {}: {}", shown, ec.message()),
                Errc::io);
        }
    }
    // EEXIST is fine here, as the directory may remain from an earlier run; the checks below
    // decide whether it can be used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return tvq::unexpected(
            fmt::format("cannot create temporary directory {}: {}", shown, errno_text(errno)),
            Errc::io);
    }
    // Open the directory itself, refusing to follow a link, and check what was opened.
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // Saved first, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            return tvq::unexpected(fmt::format("temporary directory {} is a symbolic link", shown),
                                   Errc::io);
        }
        if (error == ENOTDIR) {
            return tvq::unexpected(fmt::format("temporary directory {} is not a directory", shown),
                                   Errc::io);
        }
        return tvq::unexpected(
            fmt::format("cannot open temporary directory {}: {}", shown, errno_text(error)),
            Errc::io);
    }
    // fstat and fchmod act on the open descriptor, so the checks and the mode change concern the
    // same directory even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return tvq::unexpected(
            fmt::format("cannot open temporary directory {}: {}", shown, errno_text(errno)),
            Errc::io);
    }
    if (st.st_uid != ::geteuid()) {
        return tvq::unexpected(
            fmt::format("temporary directory {} is not owned by the current user", shown),
            Errc::io);
    }
    if ((st.st_mode & 022) != 0) {
        return tvq::unexpected(
            fmt::format("temporary directory {} is writable by other users", shown), Errc::io);
    }
    // Write bits were refused above, so only the others' read and search bits and the group's can
    // remain: 0755 & 077 is 055, and the mode is tightened to 0700.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
        return tvq::unexpected(
            fmt::format("cannot make temporary directory {} private: {}", shown, errno_text(errno)),
            Errc::io);
    }
    return dir;
}

Result<fs::path> user_temp_dir(const TempDirEnv& env, std::string_view identifier) {
    auto location = temp_dir_location(env, identifier);
    if (!location) {
        return location;
    }
    return ensure_private_dir(*location);
}

Result<fs::path> user_temp_dir() {
    return user_temp_dir(temp_dir_env_from_process());
}

}  // namespace tvq::host
