// Uniqueness through the session bus: the first instance owns the application's bus name, a later
// one forwards its command line there and ends.

#include <gio/gio.h>

#include <cstdlib>

#include "tvq/gobject.hpp"
#include "tvq/shell/plugins.hpp"

namespace tvq::shell {

namespace {

class SingleInstancePlugin final : public Plugin {
public:
    explicit SingleInstancePlugin(SecondInstanceCallback callback)
        : m_callback(std::move(callback)) {}

    ~SingleInstancePlugin() override { release(); }

    [[nodiscard]] std::string_view name() const override { return "single-instance"; }

    Result<void> init(App& app, const nlohmann::ordered_json&) override {
        m_app = &app;
        const std::string& id = app.context().identifier;
        if (!g_application_id_is_valid(id.c_str())) {
            return tvq::unexpected("invalid application identifier: " + id);
        }
        m_application = GObjectPtr<GApplication>::adopt(
            g_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
        m_handler = g_signal_connect(m_application.get(), "command-line",
                                     G_CALLBACK(&SingleInstancePlugin::on_command_line), this);

        GError* raw = nullptr;
        if (!g_application_register(m_application.get(), nullptr, &raw)) {
            // No session bus: nothing to be unique on, so this instance simply runs alone.
            GErrorPtr error(raw);
            return {};
        }
        if (g_application_get_is_remote(m_application.get())) {
            // Hand the whole command line and working directory to the running instance.
            std::vector<char*> argv;
            std::vector<std::string> args = app.args();
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            g_application_run(m_application.get(), static_cast<int>(args.size()), argv.data());
            std::exit(0);
        }
        return {};
    }

    // A program that has closed its last window gives up the name at once: a copy started while
    // this one is still ending becomes the first instance and shows its window, instead of
    // handing its command line to a program that will not show one.
    void loop_ended(App&) override { release(); }

private:
    void release() {
        if (m_application && m_handler) g_signal_handler_disconnect(m_application.get(), m_handler);
        m_handler = 0;
        m_application.reset();  // freeing the application releases its bus name
    }

    static int on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer data) {
        auto* self = static_cast<SingleInstancePlugin*>(data);
        if (!g_application_command_line_get_is_remote(cmdline)) return 0;
        int argc = 0;
        gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
        std::vector<std::string> args(argv, argv + argc);
        g_strfreev(argv);
        const gchar* cwd = g_application_command_line_get_cwd(cmdline);
        if (self->m_callback) self->m_callback(*self->m_app, std::move(args), cwd ? cwd : "");
        return 0;
    }

    SecondInstanceCallback m_callback;
    App* m_app = nullptr;
    GObjectPtr<GApplication> m_application;
    gulong m_handler = 0;
};

}  // namespace

std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceCallback callback) {
    return std::make_unique<SingleInstancePlugin>(std::move(callback));
}

}  // namespace tvq::shell
