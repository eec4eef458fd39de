// Facts about the running process and its environment, and starting other programs.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <tvq/result.hpp>

namespace tvq::host {

// Starts argv[0] with the arguments argv (argv[0] included), never through a shell. A name
// without a "/" is looked up in PATH; anything else is used as it stands. The child gets our
// environment, no file descriptors beyond 0, 1 and 2, default signal dispositions, an empty
// signal mask and a session of its own, so it outlives us and our terminal. It is not waited
// for; a detached thread reaps it when it ends, waiting on its pid only, so children that GLib
// watches are never taken from it. The error message is the operating system's text alone:
// callers put their own lead in front. Thread-safe.
Result<void> spawn_detached(std::span<const std::string> argv);

// Full path of the running executable (/proc/self/exe). Thread-safe.
Result<std::filesystem::path> current_exe();

// The value of an environment variable when it is set and not empty. Reads the process
// environment: call it before other threads may change that environment.
std::optional<std::string> env_var(const char* name);

// The user's home directory: $HOME when it is absolute, else the password database's entry.
Result<std::filesystem::path> home_dir();

// An XDG base directory: $var when it is set and absolute (relative values are ignored, as the
// base directory rules say), else the home directory joined with under_home.
Result<std::filesystem::path> xdg_base_dir(const char* var,
                                           const std::filesystem::path& under_home);

}  // namespace tvq::host
