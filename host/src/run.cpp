#include "run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "commands.hpp"
#include "deep_link.hpp"
#include "desktop.hpp"
#include "embedded_assets.hpp"
#include "http_client.hpp"
#include "startup.hpp"
#include "temp_dir.hpp"
#include "tvq/build_values.hpp"
#include "tvq/shell/plugins.hpp"


namespace tvq::host {

namespace {

constexpr std::string_view automation_switch = "--automation";

void* run_job(void* data) {
    (*static_cast<std::function<void()>*>(data))();
    return nullptr;
}

}  // namespace

Result<void> run_on_thread(const char* name, std::size_t stack_size, std::function<void()> job) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return tvq::unexpected("cannot initialise thread attributes");
    pthread_t thread{};
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return tvq::unexpected(std::strerror(rc));
    pthread_setname_np(thread, name);
    pthread_join(thread, nullptr);
    return {};
}

Result<shell::Context> build_context_on_thread() {
    std::optional<Result<shell::Context>> result;
    auto started = run_on_thread("tvq-context", context_stack_size, [&result] {
        try {
            result.emplace(context::generate_context(context::embedded_assets()));
        } catch (const std::exception& e) {
            result.emplace(tvq::unexpected(e.what()));
        } catch (...) {
            result.emplace(tvq::unexpected("unknown failure"));
        }
    });
    if (!started) return tvq::unexpected("unable to create thread with 8MiB stack");
    if (!result || !*result) {
        std::string reason = result ? result->error().message : "no result";
        return tvq::unexpected("the generated application context failed during its creation: " +
                               reason);
    }
    return std::move(*result);
}

int run(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);

    // 1. A pending update is installed before anything else happens.
    if (auto temp = user_temp_dir(); temp && apply_pending_update_at_startup(*temp)) return 0;

    // 2. The deep link the program was started with, for the interface to take.
    std::vector<std::string_view> views(args.begin(), args.end());
    if (auto link = find_deep_link(views)) set_launch_deep_link(std::string(*link));

    // 3. The URL scheme, registered for the current user; never fatal.
    register_url_scheme_at_startup(stderr);

    // 4. The shell with its plug-ins, in order, and the program's commands.
    // The gateway's events reach the windows once the shell exists (step 6); declared before
    // the dispatcher, so that it outlives every command body that emits into it.
    gateway::EventSink events;
    ShellLink shell_link;
    CommandDispatcher dispatcher;
    install_command_bodies(dispatcher, events, shell_link);
    shell::Builder builder;
    builder.plugin(shell::make_single_instance_plugin(relay_second_instance))
        .plugin(shell::make_sql_plugin())
        .plugin(shell::make_shell_open_plugin())
        .plugin(shell::make_global_shortcut_plugin())
        .plugin(shell::make_dialog_plugin())
        .plugin(shell::make_process_plugin())
        .setup(setup_app)
        .invoke_handler(dispatcher.invoke_handler());
    if constexpr (tvq::build::dev_build) {
        bool automation = false;
        std::erase_if(args, [&](const std::string& a) {
            return a == automation_switch ? (automation = true) : false;
        });
        builder.options({.automation = automation, .developer_extras = true});
    }

    // 5. The application context, on its own thread.
    auto context = build_context_on_thread();
    if (!context) {
        std::fprintf(stderr, "%s\n", context.error().message.c_str());
        return exit_start_failed;
    }

    // Closing the main window ends the program: the quick-chat window, once built, is only ever
    // hidden, and would otherwise keep the loop turning with nothing on screen.
    for (auto& window : context->windows) {
        if (window.label == "main") window.ends_loop_on_close = true;
    }

    // 6. The shell; a later instance hands over and ends inside this step.
    auto app = builder.build(std::move(*context), std::move(args));
    if (!app) {
        std::fprintf(stderr, "failed to build the shell: %s\n", app.error().message.c_str());
        return exit_start_failed;
    }

    // The outcome of an update installed since the last run, told only by the instance that stays.
    if (auto temp = user_temp_dir()) report_failed_installation(*temp);

    // 7. The event loop, until the last window has been closed. Commands still running finish
    // while the shell they answer through exists.
    shell::App& shell_app = **app;
    events.connect([&shell_app](std::string event, nlohmann::json payload) {
        shell_app.emit(std::move(event), std::move(payload));
    });
    shell_link.connect(shell_app);
    int code = (*app)->run();
    shell_link.disconnect();
    // A transfer, stream or sign-in wait would hold the exit for as long as its peer keeps
    // silent: end them all first (the transfers have answered when this returns), and let no
    // new one begin.
    gateway::abort_all_transfers();
    if (dispatcher.bodies().abort_chat_stream) (void)dispatcher.bodies().abort_chat_stream();
    if (dispatcher.bodies().oidc_cancel_callback) (void)dispatcher.bodies().oidc_cancel_callback();
    dispatcher.shutdown();
    events.disconnect();
    return code;
}

}  // namespace tvq::host
