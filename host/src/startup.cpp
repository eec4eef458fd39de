/*
 * Start-up steps that run calls at different moments: starting a pending update first, then
 * registering the URL scheme, and reporting a failed installation once the shell is built. The
 * update steps work on the given temp_dir and the built-in version; none of the three passes an
 * error text back to its caller.
 */
#include "startup.hpp"

#include <string>
#include <system_error>
#include <tvq/build_values.hpp>

#include "package_installer.hpp"
#include "pending_update.hpp"
#include "process.hpp"
#include "url_scheme.hpp"
#include "tvq/utf8.hpp"

namespace tvq::host {

namespace {

void print_line(std::FILE* err, const std::string& line) {
    if (err != nullptr) {
        std::fputs(line.c_str(), err);
        std::fflush(err);
    }
}

}  // namespace

bool apply_pending_update_at_startup(const std::filesystem::path& temp_dir,
                                     const InstallerLauncher& launch) {
    // True means the launch succeeded, and run then ends the process at once. Nothing pending and
    // a failed launch both give false, so start-up simply continues.
    return apply_pending_update_now(temp_dir, build::version, launch).has_value();
}

void report_failed_installation(const std::filesystem::path& temp_dir) {
    if (auto failure = take_install_failure(temp_dir, build::version))
        notify_install_failure(*failure);
}

void register_url_scheme_at_startup(std::FILE* err) {
    const auto exe = current_exe();
    if (!exe) {
        print_line(err, "[protocol] current_exe failed, skipping registration: " +
                            exe.error().message + "\n");
        return;
    }
    const auto env = url_scheme_env_from_process();
    if (!env) {
        print_line(
            err, "[protocol] failed to register ombrix-tvq handler: " + env.error().message + "\n");
        return;
    }
    ensure_url_scheme(*env, path_to_text(*exe), err);
}

}  // namespace tvq::host
