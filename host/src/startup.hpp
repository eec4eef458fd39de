// Start-up steps that run before the shell exists.
#pragma once

#include <cstdio>
#include <filesystem>

#include "pending_update.hpp"

namespace tvq::host {

// Applies a pending update found in temp_dir: deletes its marker, then starts its installer.
// True when the installer was started and the process should end at once with code 0; false
// when there is none or it could not be started (the failure is not reported; the marker is gone
// either way, the installer file stays).
bool apply_pending_update_at_startup(const std::filesystem::path& temp_dir,
                                     const InstallerLauncher& launch = launch_installer);

// The outcome of the last update's installation, recorded in temp_dir by its helper: a failed or
// cancelled one is told to the user through the desktop's notifications, never dropped. The
// record is removed.
void report_failed_installation(const std::filesystem::path& temp_dir);

// Registers the URL scheme for the current user with the running executable, writing the
// "[protocol] " diagnostics to err (which may be null). Never fails start-up.
void register_url_scheme_at_startup(std::FILE* err);

}  // namespace tvq::host
