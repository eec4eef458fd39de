/*
 * Fills the dispatcher's slots with small lambdas that call the functions doing the work and turn
 * their results into command answers. Success without a value and a value that is absent both
 * become JSON null, while errors mostly pass through unchanged. The network bodies hand their
 * Reply on and return without answering. Commands that act on the same activity, such as starting
 * and aborting a chat stream, share one object, which lives as long as the slots holding it.
 */
#include "commands.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include "bookmarks.hpp"
#include "chat_stream.hpp"
#include "credential_store.hpp"
#include "desktop.hpp"
#include "file_commands.hpp"
#include "http_commands.hpp"
#include "pending_update.hpp"
#include "process.hpp"
#include "sign_in.hpp"
#include "temp_dir.hpp"
#include "update_download.hpp"

namespace tvq::host {

namespace {

// Success has no value of its own, so it is answered as null.
BodyResult null_or_error(Result<void> result) {
    if (!result) return tvq::unexpected(std::move(result).error());
    return nlohmann::ordered_json(nullptr);
}

// The system browser: xdg-open with the URL as its one argument, never through a shell; not
// waited for.
Result<void> launch_browser(const std::string& url) {
    const std::string argv[] = {"xdg-open", url};
    return spawn_detached(argv);
}

}  // namespace

void install_command_bodies(CommandDispatcher& dispatcher, const gateway::EventSink& events) {
    // Static because the tray tooltip body keeps a reference to it and runs long after this
    // function has returned; a local would dangle.
    static const ShellLink no_shell;
    install_command_bodies(dispatcher, events, no_shell);
}

void install_command_bodies(CommandDispatcher& dispatcher, const gateway::EventSink& events,
                            const ShellLink& shell) {
    CommandBodies& bodies = dispatcher.bodies();
    // Both sets of locations are worked out once, at installation, and not on each call.
    install_file_commands(bodies,
                          std::make_shared<const FileCommands>(protected_locations_for_process(),
                                                               login_locations_for_process()));
    bodies.get_install_locale = []() -> BodyResult {
        auto exe = current_exe();
        // An unknown program path is answered as null, like a missing locale, and not as a
        // failure.
        if (!exe || !exe->has_parent_path()) return nlohmann::ordered_json(nullptr);
        auto locale = read_install_locale(exe->parent_path());
        return locale ? nlohmann::ordered_json(*locale) : nlohmann::ordered_json(nullptr);
    };
    bodies.read_browser_bookmarks = []() -> BodyResult {
        auto entries = read_browser_bookmarks();
        if (!entries) return tvq::unexpected(std::move(entries).error());
        return to_json(*entries);
    };
    bodies.apply_pending_update_now = []() -> BodyResult {
        auto temp = user_temp_dir();
        // The reason for the missing directory is dropped here, whereas download_update below adds
        // it to its text.
        if (!temp) return tvq::unexpected(std::string(no_pending_update_text));
        return null_or_error(apply_pending_update_now(*temp, build::version));
    };
    bodies.download_update = [](const std::string& url, const std::string& expected_sha256,
                                const std::string& version) -> BodyResult {
        auto temp = user_temp_dir();
        if (!temp) return tvq::unexpected("write installer failed: " + temp.error().message);
        return null_or_error(download_update(*temp, url, expected_sha256, version));
    };
    // The link is captured by reference and asked for its app on each call, so a shell connected
    // after installation is found.
    bodies.update_tray_tooltip = [&shell](const std::string& text) {
        return null_or_error(update_tray_tooltip(shell.app(), text));
    };
    bodies.take_screenshot = []() -> BodyResult {
        auto picture = take_screenshot();
        if (!picture) return tvq::unexpected(std::move(picture).error());
        return nlohmann::ordered_json(std::move(*picture));
    };
    bodies.store_credential = [](const std::string& key, const std::string& value) {
        return null_or_error(store_credential(key, value));
    };
    // Three outcomes: a failure rejects, no entry gives null, and a stored text is returned as it
    // is, so an empty text stays an empty string.
    bodies.get_credential = [](const std::string& key) -> BodyResult {
        auto value = get_credential(key);
        if (!value) return tvq::unexpected(std::move(value).error());
        return *value ? nlohmann::ordered_json(**value) : nlohmann::ordered_json(nullptr);
    };
    // A key without an entry also gives null, since delete_credential() then finds nothing to
    // delete and succeeds.
    bodies.delete_credential = [](const std::string& key) {
        return null_or_error(delete_credential(key));
    };

    // The network's commands start their transfer and answer from the transfer's thread.
    bodies.http_request = [](const ApiRequest& req, const Reply& reply) {
        gateway::start_http_request(req, reply);
    };
    bodies.fetch_public_url = [](const std::string& url, const Reply& reply) {
        gateway::start_fetch_public_url(url, reply);
    };
    bodies.upload_attachment = [](const std::string& url, const std::string& token,
                                  const std::string& filename,
                                  const std::vector<std::uint8_t>& data, const Reply& reply) {
        gateway::start_upload_attachment(url, token, filename, data, reply);
    };
    // Shared so that an abort reaches the streams that were started. Starting runs on a worker and
    // aborting on the main thread, so both threads use this object.
    auto streams = std::make_shared<gateway::ChatStreams>(events);
    bodies.stream_chat_request = [streams](const ApiRequest& req, const Reply& reply) {
        streams->start(req, reply);
    };
    bodies.abort_chat_stream = [streams]() -> BodyResult {
        streams->abort();
        return nlohmann::ordered_json(nullptr);
    };
    // Shared so that a cancel reaches the login in progress. login() answers by returning and so
    // occupies a worker until it ends; the cancel command is synchronous and gets through even
    // when every worker is busy.
    auto sign_in = std::make_shared<gateway::SignIn>(launch_browser);
    bodies.oidc_login = [sign_in](const std::string& url, std::uint64_t timeout_secs) {
        return sign_in->login(url, timeout_secs);
    };
    bodies.oidc_cancel_callback = [sign_in]() -> BodyResult {
        sign_in->cancel();
        return nlohmann::ordered_json(nullptr);
    };
    // Runs on the main thread, which launch_browser does not hold up, as it does not wait for the
    // browser.
    bodies.open_external_url = [](const std::string& url) {
        return gateway::open_external_url(url, launch_browser);
    };
}

}  // namespace tvq::host
