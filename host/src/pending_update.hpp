// A downloaded installer waiting to be run: the marker that names it, the version comparison
// that decides whether it is still wanted, and starting it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tvq/result.hpp>
#include <vector>

namespace tvq::host {

inline constexpr std::string_view pending_marker_name = "tarvo-tvq-pending-update.json";
inline constexpr std::string_view installer_name_prefix = "Tarvo-TVQ-Update-";
// The update is a Debian package, installed by the system's package installer.
inline constexpr std::string_view installer_name_suffix = ".deb";

struct PendingUpdate {
    std::string version;
    std::filesystem::path installer;
};

// The marker file in temp_dir.
std::filesystem::path marker_path(const std::filesystem::path& temp_dir);

// The installer file of version in temp_dir. Only meaningful for a version that
// is_single_file_name_component accepts.
std::filesystem::path installer_path(const std::filesystem::path& temp_dir,
                                     std::string_view version);

// Whether version can stand inside a file name: no "\", "/", ":", "*", "?", '"', "<", ">", "|"
// and no control character. The empty text passes.
bool is_single_file_name_component(std::string_view version);

// One unsigned number per "."-separated part, each trimmed of white space and read as decimal
// with an optional leading "+"; a part that is empty, holds anything else or does not fit in 64
// bits counts as 0. The empty text gives one part.
std::vector<std::uint64_t> parse_version_parts(std::string_view version);

// Whether candidate is a later version than current: the parts are compared position by
// position, a missing position counting as 0; equal lists are not newer.
bool is_newer_version(std::string_view candidate, std::string_view current);

// The pending update in temp_dir when its marker names a version newer than running_version and
// its installer exists; the marker is then left for the caller to delete. Clears what does not
// qualify: an unreadable marker (missing, unreadable, not UTF-8) is left alone; a marker that is
// not JSON or names no installer is deleted; a stale one (not newer, installer missing, either
// text empty) is deleted with its installer. A marker naming any installer other than
// installer_path(temp_dir, version) is deleted and the file it names is left untouched: only a
// file of our own name in our own directory is ever run or removed. Failed deletions are ignored.
std::optional<PendingUpdate> read_pending_update(const std::filesystem::path& temp_dir,
                                                 std::string_view running_version);

// Installs the package with the system's package installer, silently and without waiting for
// it: through pkexec (which asks for the administrator's password in the desktop's own dialog),
// directly when this process runs as root. The installation begins once this process has ended;
// then the program starts again, the new version after a successful installation, and the next
// start reports a failed one (see package_installer.hpp). Fails with "failed to launch
// installer: " and the reason when pkexec is missing or the helper cannot start.
Result<void> launch_installer(const std::filesystem::path& installer);

// What starts the installer: launch_installer, or a stand-in in tests.
using InstallerLauncher = std::function<Result<void>(const std::filesystem::path&)>;

inline constexpr std::string_view no_pending_update_text = "no pending update";

// The restart the user asked for: deletes the marker of the pending update in temp_dir (as
// read_pending_update finds it) and starts its installer, without waiting for it and without
// ending this process. Fails with no_pending_update_text when nothing qualifies, else with
// launch_installer's text; the marker is gone either way.
Result<void> apply_pending_update_now(const std::filesystem::path& temp_dir,
                                      std::string_view running_version,
                                      const InstallerLauncher& launch = launch_installer);

}  // namespace tvq::host
