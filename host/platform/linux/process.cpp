/*
 * Starts a program detached from this process and looks up the executable's path, environment
 * variables, the home directory and XDG base directories. spawn_detached validates its arguments,
 * has configure fill two wrappers around the posix_spawn objects, spawns, and hands the pid to a
 * background thread for reaping. The lookups build on one another: xdg_base_dir tries env_var,
 * then home_dir, which itself tries HOME before the password database.
 */
#include "process.hpp"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "posix_file.hpp"

extern char** environ;  // NOLINT: the C library's own declaration

namespace tvq::host {

namespace {

// The constructor cannot return the init result, so it is kept for init_error(). Destroy runs only
// after a successful init, and copying is disabled because two owners would destroy the same
// object twice.
class SpawnAttributes {
  public:
    SpawnAttributes() { m_rc = posix_spawnattr_init(&m_attr); }
    ~SpawnAttributes() {
        if (m_rc == 0) {
            posix_spawnattr_destroy(&m_attr);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    int init_error() const { return m_rc; }
    posix_spawnattr_t* get() { return &m_attr; }

  private:
    posix_spawnattr_t m_attr{};
    int m_rc = 0;
};

class SpawnFileActions {
  public:
    SpawnFileActions() { m_rc = posix_spawn_file_actions_init(&m_actions); }
    ~SpawnFileActions() {
        if (m_rc == 0) {
            posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    int init_error() const { return m_rc; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions{};
    int m_rc = 0;
};

// Returns 0 or the error number of the first step that failed. These posix_spawn calls return
// their error instead of setting errno, so callers must use the returned value.
int configure(SpawnAttributes& attr, SpawnFileActions& actions) {
    if (attr.init_error() != 0) {
        return attr.init_error();
    }
    if (actions.init_error() != 0) {
        return actions.init_error();
    }
    // An empty mask for the child: signals blocked in the calling thread would otherwise stay
    // blocked across exec.
    sigset_t none;
    sigemptyset(&none);
    // Signals we ignore would stay ignored across exec (SIGPIPE, for one): reset them all.
    sigset_t all;
    sigfillset(&all);
    // The dispositions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    int rc = posix_spawnattr_setsigmask(attr.get(), &none);
    if (rc == 0) {
        rc = posix_spawnattr_setsigdefault(attr.get(), &all);
    }
    if (rc == 0) {
        // The mask and the default set stored above take effect only with their flags. SETSID
        // gives the child a session of its own, apart from our controlling terminal.
        rc = posix_spawnattr_setflags(
            attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    }
    if (rc == 0) {
        // Closes descriptors 3 and up in the child; standard input, output and error stay shared
        // with us.
        rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    }
    return rc;
}

// A child that ends stays a zombie until someone waits for it, so a detached thread does that
// without blocking the caller.
void reap_in_background(pid_t pid) {
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child still runs and is reaped when we end.
    }
}

}  // namespace

Result<void> spawn_detached(std::span<const std::string> argv) {
    if (argv.empty() || argv.front().empty()) {
        return tvq::unexpected(errno_text(EINVAL), Errc::invalid_argument);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) {
        // c_str() would end at the embedded NUL and the child would get a shortened argument, so
        // the whole call is refused.
        if (arg.find('\0') != std::string::npos) {
            return tvq::unexpected(errno_text(EINVAL), Errc::invalid_argument);
        }
        // The pointers borrow from argv's strings, which must stay unchanged until posix_spawnp
        // returns.
        args.push_back(const_cast<char*>(arg.c_str()));  // NOLINT: exec's argv is not const
    }
    args.push_back(nullptr);

    SpawnAttributes attr;
    SpawnFileActions actions;
    if (const int rc = configure(attr, actions); rc != 0) {
        return tvq::unexpected(errno_text(rc), Errc::io);
    }
    pid_t pid = 0;
    // glibc starts the child with CLONE_VFORK and reports a failed exec as the result.
    const int rc =
        posix_spawnp(&pid, args.front(), actions.get(), attr.get(), args.data(), environ);
    if (rc != 0) {
        return tvq::unexpected(errno_text(rc), Errc::io);
    }
    reap_in_background(pid);
    return {};
}

Result<std::filesystem::path> current_exe() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return tvq::unexpected(ec.message(), Errc::io);
    }
    return exe;
}

std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);  // NOLINT: read at start-up, before threads change it
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

Result<std::filesystem::path> home_dir() {
    if (auto home = env_var("HOME"); home && std::filesystem::path(*home).is_absolute()) {
        return std::filesystem::path(*home);
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit; 16384 bytes is then only a starting size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc = 0;
    // ERANGE means the buffer is too small, so it doubles, 16384 to 32768 and so on. The strings
    // in entry point into buffer, so the path must be copied out before returning.
    while ((rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (rc != 0) {
        return tvq::unexpected(errno_text(rc), Errc::io);
    }
    // A user without an entry gives rc 0 with found null, so this needs its own check.
    if (found == nullptr || found->pw_dir == nullptr ||
        !std::filesystem::path(found->pw_dir).is_absolute()) {
        return tvq::unexpected("no home directory for the current user", Errc::not_found);
    }
    return std::filesystem::path(found->pw_dir);
}

// A variable that is unset, empty or relative is ignored in favour of under_home below the home
// directory.
Result<std::filesystem::path> xdg_base_dir(const char* var,
                                           const std::filesystem::path& under_home) {
    if (auto value = env_var(var); value && std::filesystem::path(*value).is_absolute()) {
        return std::filesystem::path(*value);
    }
    auto home = home_dir();
    if (!home) {
        return tvq::unexpected(std::move(home).error());
    }
    return *home / under_home;
}

}  // namespace tvq::host
