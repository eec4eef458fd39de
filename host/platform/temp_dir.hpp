// The user's private temporary directory: where downloaded installers and the pending-update
// marker live. Never the shared /tmp itself.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <tvq/build_values.hpp>
#include <tvq/result.hpp>

namespace tvq::host {

// The parts of the environment the location depends on; empty members count as unset.
struct TempDirEnv {
    std::optional<std::filesystem::path> runtime_dir;  // $XDG_RUNTIME_DIR
    std::optional<std::filesystem::path> cache_home;   // $XDG_CACHE_HOME
    std::optional<std::filesystem::path> home;         // the home directory
};

// Reads XDG_RUNTIME_DIR, XDG_CACHE_HOME and the home directory of the running process.
TempDirEnv temp_dir_env_from_process();

// Where the directory belongs, without touching it:
// - runtime_dir / identifier, when runtime_dir is absolute and a directory owned by the current
//   user that neither group nor others may write to;
// - else cache_home / identifier / "tmp", when cache_home is absolute;
// - else home / ".cache" / identifier / "tmp".
Result<std::filesystem::path> temp_dir_location(const TempDirEnv& env, std::string_view identifier);

// Creates dir with mode 0700 when it is missing (its missing parents with the default mode) and
// checks it, on the directory itself rather than its name. It is refused when it is a symbolic
// link, not a directory, not owned by the current user, or writable by group or others (its
// contents could have been planted). A directory of ours that group or others may only read or
// search is tightened to 0700.
Result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir);

// temp_dir_location followed by ensure_private_dir.
Result<std::filesystem::path> user_temp_dir(const TempDirEnv& env,
                                            std::string_view identifier = build::identifier);

// The same for the running process.
Result<std::filesystem::path> user_temp_dir();

}  // namespace tvq::host
