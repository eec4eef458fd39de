/*
 * Installs a package with apt-get once this program has ended, then starts the program again and
 * lets that run tell the user if it failed. launch_installer checks the package, builds the
 * installer command and hands both to a detached shell, which waits for the calling process to
 * exit; nothing is installed until it does. The shell leaves a record beside the package: the
 * status on the first line, the package path on the second, then the tail of the installer's
 * output. take_install_failure reads and deletes that record and turns a failure into one
 * sentence, which notify_install_failure can show on the desktop.
 */
#include "package_installer.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <system_error>
#include <tvq/build_values.hpp>

#include "pending_update.hpp"
#include "posix_file.hpp"
#include "process.hpp"

namespace tvq::host {

namespace {

namespace fs = std::filesystem;

// The helper, run by /bin/sh with its arguments in place: the program's process id, the package,
// the record to write, the program to start afterwards, then the installer's command. The text is
// fixed; what varies arrives only as arguments, never inside the script.
constexpr std::string_view helper_script = R"sh(pid=$1 package=$2 result=$3 restart=$4
shift 4
tail --pid="$pid" -s 0.2 -f /dev/null
output=$("$@" "$package" 2>&1)
status=$?
{
    printf '%s\n%s\n' "$status" "$package"
    printf '%s\n' "$output" | tail -n 20
} >"$result.part" && mv -f "$result.part" "$result"
if [ "$status" -eq 0 ]; then
    rm -f "$package"
fi
exec "$restart"
)sh";

constexpr std::string_view apt_get = "/usr/bin/apt-get";

// Tries the directories of path_env in order and returns the first executable match. Empty and
// relative entries are skipped, because they would depend on the current directory: with
// "/usr/bin::bin" only /usr/bin is tried.
std::optional<std::string> find_in_path(std::string_view name, std::string_view path_env) {
    while (true) {
        const std::size_t colon = path_env.find(':');
        const std::string_view dir = path_env.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = fmt::format("{}/{}", dir, name);
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            return std::nullopt;
        path_env.remove_prefix(colon + 1);
    }
}

// The lines are views into text, so the text must outlive them. A final newline adds no empty
// line, but inner ones are kept: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Why the installer failed, in its own words where it gave some.
std::string failure_reason(int status, const std::vector<std::string_view>& output) {
    // pkexec: the password dialog was dismissed (126) or the authorisation refused (127).
    if (status == 126 || status == 127)
        return "the administrator's authorisation was not given";
    std::string_view last_error;
    std::string_view last_line;
    // Later lines overwrite earlier ones, so the last error wins. apt-get starts its error lines
    // with "E: "; the last line that is not blank is the fallback when there is none.
    for (const std::string_view line : output) {
        if (line.starts_with("E: "))
            last_error = line.substr(3);
        if (line.find_first_not_of(" \t\r") != std::string_view::npos)
            last_line = line;
    }
    if (!last_error.empty())
        return std::string(last_error);
    if (!last_line.empty())
        return std::string(last_line);
    return fmt::format("the package installer ended with status {}", status);
}

// The version in an installer's file name, or the name itself when it is not one of ours.
std::string version_of(const fs::path& package) {
    // A named string, because name is only a view into it.
    const std::string file_name = package.filename().string();
    std::string_view name = file_name;
    if (name.starts_with(installer_name_prefix) && name.ends_with(installer_name_suffix)) {
        name.remove_prefix(installer_name_prefix.size());
        name.remove_suffix(installer_name_suffix.size());
    }
    return std::string(name);
}

}  // namespace

// Builds the command without the package path, which the helper script appends as the last
// argument. Root needs no pkexec, so a missing pkexec matters only to other users.
Result<std::vector<std::string>> system_package_installer(bool as_root, std::string_view path_env) {
    std::vector<std::string> command;
    if (!as_root) {
        auto pkexec = find_in_path("pkexec", path_env);
        if (!pkexec)
            return tvq::unexpected("pkexec is not installed", Errc::not_found);
        command.push_back(std::move(*pkexec));
    }
    // Nobody can answer a prompt here, hence --yes. The lock timeout makes apt-get wait up to 300
    // seconds for another package manager to finish instead of failing at once.
    command.insert(command.end(), {std::string(apt_get), "install", "--yes",
                                   "--no-install-recommends", "-o", "DPkg::Lock::Timeout=300"});
    return command;
}

Result<void> start_package_install(const fs::path& package, const PackageInstall& how) {
    // A process id of 0 or below would name a whole group of processes to wait for.
    if (how.installer.empty() || how.wait_for <= 0)
        return tvq::unexpected(errno_text(EINVAL), Errc::invalid_argument);
    // With "sh -c", the argument after the script becomes $0, so the process id lands in $1, the
    // package in $2, the record in $3 and the program to restart in $4.
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     std::string(helper_script),
                                     "tarvoline-install-update",
                                     std::to_string(how.wait_for),
                                     package.string(),
                                     (package.parent_path() / install_result_name).string(),
                                     how.restart.string()};
    // The script shifts the first four arguments away, so what follows them is exactly the
    // installer's command in "$@".
    argv.insert(argv.end(), how.installer.begin(), how.installer.end());
    return spawn_detached(argv);
}

std::optional<std::string> take_install_failure(const fs::path& dir,
                                                std::string_view running_version) {
    const fs::path record = dir / install_result_name;
    const auto text = read_whole_file(record);
    // The record goes away before it is judged, so a failure is reported once and not at each
    // start. An error in removing it is ignored.
    std::error_code ec;
    fs::remove(record, ec);
    if (!text || !text->has_value())
        return std::nullopt;
    const std::vector<std::string_view> lines = lines_of(**text);
    // An empty record, or one whose first line is not a number, keeps -1 and so counts as a
    // failure.
    int status = -1;
    if (!lines.empty()) {
        try {
            status = std::stoi(std::string(lines[0]));
        } catch (const std::exception&) {
            status = -1;
        }
    }
    if (status == 0)
        return std::nullopt;
    // A record may be cut short. With one line the package is empty and the min() keeps the start
    // of the output at the end of the lines instead of past it.
    const std::string package = lines.size() > 1 ? std::string(lines[1]) : std::string();
    const std::vector<std::string_view> output(
        lines.begin() + std::min<std::size_t>(lines.size(), 2), lines.end());
    return fmt::format("{} {} could not be installed: {}. You are still using version {}.",
                       build::product_name, version_of(package), failure_reason(status, output),
                       running_version);
}

Result<void> launch_installer(const fs::path& installer) {
    const auto failed = [](const std::string& reason) {
        return tvq::unexpected("failed to launch installer: " + reason, Errc::io);
    };
    std::error_code ec;
    // An absolute path: apt-get takes only a name with a "/" in it for a package file.
    const fs::path package = fs::absolute(installer, ec);
    if (ec)
        return failed(ec.message());
    if (!fs::exists(package, ec))
        return failed(errno_text(ENOENT));
    if (!fs::is_regular_file(package, ec))
        return failed("not a package file");
    auto program = current_exe();
    if (!program)
        return failed(program.error().message);
    auto command = system_package_installer(::geteuid() == 0, env_var("PATH").value_or(""));
    if (!command)
        return failed(command.error().message);
    // The helper waits for this very process id, so the caller has to exit soon after success is
    // returned. Success means only that the helper was started.
    auto started = start_package_install(package, {std::move(*command), ::getpid(), *program});
    if (!started)
        return failed(started.error().message);
    return {};
}

// Best effort: without a session bus it returns silently, and no reply to the message is awaited.
void notify_install_failure(const std::string& text) {
    GError* error = nullptr;
    const std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error), &g_object_unref);
    if (!bus) {
        g_clear_error(&error);
        return;
    }
    const std::string app_name(build::product_name);
    const std::string icon(build::identifier);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(icon.c_str()));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(2));
    // The "^as" format takes an array of strings closed by a null pointer, so a lone null pointer
    // is an empty list of actions.
    const std::array<const gchar*, 1> no_actions = {nullptr};
    g_dbus_connection_call(bus.get(), "org.freedesktop.Notifications",
                           "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                           "Notify",
                           g_variant_new("(susss^as@a{sv}i)", app_name.c_str(), 0U, icon.c_str(),
                                         "Update not installed", text.c_str(), no_actions.data(),
                                         g_variant_builder_end(&hints), -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // The message is queued on the connection; flushing sends it before the caller goes on.
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
}

}  // namespace tvq::host
