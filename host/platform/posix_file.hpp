// Small POSIX file helpers shared by the Linux backends: an owned descriptor, reading a whole
// file, and replacing a file so that readers never see half of it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tvq/result.hpp>
#include <utility>

namespace tvq::host {

// The operating system's text for an errno value.
inline std::string errno_text(int code) {
    return std::generic_category().message(code);
}

// An owned file descriptor; move-only.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

    // Closes now; answers close's errno, 0 when it went well.
    int close() {
        if (m_fd < 0) {
            return 0;
        }
        const int rc = ::close(std::exchange(m_fd, -1));
        return rc == 0 ? 0 : errno;
    }

  private:
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    int m_fd = -1;
};

// The whole file; nothing when it does not exist; the system's error text when it exists but
// cannot be read (a directory, for one).
inline Result<std::optional<std::string>> read_whole_file(const std::filesystem::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) {
            return std::optional<std::string>();
        }
        return tvq::unexpected(errno_text(errno), Errc::io);
    }
    std::string content;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n > 0) {
            content.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return tvq::unexpected(errno_text(errno), Errc::io);
        }
    }
    return std::optional<std::string>(std::move(content));
}

// Replaces target with content: written to a temporary file in the same directory, flushed to
// disk, then renamed over target, so readers see the old file or the new one and a failure
// leaves the old one in place. A symbolic link at target (a dotfile kept elsewhere) is written
// through: its target is replaced and the link stays. An existing file keeps its permissions;
// a new one gets new_file_mode. Errors carry the system's text alone.
inline Result<void> replace_file(const std::filesystem::path& target, std::string_view content,
                                 mode_t new_file_mode = 0644) {
    std::error_code ec;
    std::filesystem::path path = target;
    if (std::filesystem::is_symlink(target, ec)) {
        path = std::filesystem::canonical(target, ec);
        if (ec) {
            return tvq::unexpected(ec.message(), Errc::io);
        }
    }
    mode_t mode = new_file_mode;
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    }
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) {
        return tvq::unexpected(errno_text(errno), Errc::io);
    }
    int rc = ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
    for (std::string_view rest = content; rc == 0 && !rest.empty();) {
        const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n >= 0) {
            rest.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            rc = errno;
        }
    }
    if (rc == 0 && ::fsync(fd.get()) != 0) {
        rc = errno;
    }
    if (const int closed = fd.close(); rc == 0) {
        rc = closed;
    }
    if (rc == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        rc = errno;
    }
    if (rc != 0) {
        ::unlink(temp.c_str());
        return tvq::unexpected(errno_text(rc), Errc::io);
    }
    return {};
}

}  // namespace tvq::host
