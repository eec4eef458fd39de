// Installing a downloaded update package with the system's package installer: a small helper
// process waits for the program to end, installs the package non-interactively, records the
// outcome in the private temporary directory, and starts the program again. The next start reads
// that outcome and tells the user when the installation failed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tvq/result.hpp>
#include <vector>

namespace tvq::host {

// The helper's record, beside the package it installed.
inline constexpr std::string_view install_result_name = "tarvo-tvq-install-result.txt";

struct PackageInstall {
    // The command that installs the package file given as its last argument.
    std::vector<std::string> installer;
    // The process that must have ended before the installer runs (the program itself).
    pid_t wait_for = 0;
    // Started, without arguments, once the installer has ended, whatever its outcome.
    std::filesystem::path restart;
};

// The system's installer for a package file: apt-get, non-interactive, installing what the
// package depends on but nothing it only recommends, waiting for the package database's lock;
// through the first pkexec found in path_env (a PATH value) unless as_root. Fails with "pkexec is
// not installed" when it is needed and none is found.
Result<std::vector<std::string>> system_package_installer(bool as_root, std::string_view path_env);

// Starts the helper for package, detached (a session of its own) and not waited for. Its record
// (install_result_name in the package's directory) holds the installer's exit status, the
// package's path and the last lines of the installer's output; the package is deleted after a
// successful installation. Fails with the operating system's text when the helper cannot start.
Result<void> start_package_install(const std::filesystem::path& package, const PackageInstall& how);

// The outcome the helper recorded in dir, which is removed once read: nothing when there is none
// or the installation succeeded, else the text that tells the user why the update in it was not
// installed while running_version still runs.
std::optional<std::string> take_install_failure(const std::filesystem::path& dir,
                                                std::string_view running_version);

// Shows text through the desktop's notification service on the session bus, without waiting for
// it; nothing happens when there is no session bus.
void notify_install_failure(const std::string& text);

}  // namespace tvq::host
