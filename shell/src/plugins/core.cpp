// The shell's core command groups (app, event, window, webview, path) and the process and
// shell-open plug-ins. Commands the capability list grants but that mean nothing on this desktop
// are not handled here; the channel rejects them with a clear text.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fmt/format.h>

#include "../app_impl.hpp"
#include "core_plugins.hpp"
#include "tvq/shell/plugins.hpp"

namespace tvq::shell {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A text argument, or `fallback` when it is absent.
std::optional<std::string> text_arg(const json& args, const char* key) {
    // Nothing is returned when args is not an object, the key is missing or the value is not a
    // string, so a number counts as absent. Callers choose their own fallback with value_or or
    // reject the call.
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Success without a value reaches the page as null. On failure the page gets the message text
// alone, not the error code.
void answer(const Call& call, const Result<void>& result) {
    if (result) {
        call.responder.resolve(nullptr);
    } else {
        call.responder.reject(result.error().message);
    }
}

// The same for results that carry a value, which is handed to resolve as it is; T must be a type
// that resolve accepts.
template <class T>
void answer(const Call& call, const Result<T>& result) {
    if (result) {
        call.responder.resolve(*result);
    } else {
        call.responder.reject(result.error().message);
    }
}

// A plug-in whose commands are a table of handlers.
class TablePlugin : public Plugin {
  public:
    using Handler = std::function<void(App&, Call&)>;

    // The plug-in name and the command names are kept as views, not copies, so they must outlive
    // the plug-in. The tables here use string literals, which do.
    TablePlugin(std::string_view name, std::vector<std::pair<std::string_view, Handler>> table)
        : m_name(name), m_table(std::move(table)) {}

    [[nodiscard]] std::string_view name() const override { return m_name; }
    Result<void> init(App&, const nlohmann::ordered_json&) override { return {}; }

    // Searches the table in order and runs the first handler whose name matches. True means that
    // the command was found, even if its handler rejected the call; false means that the call has
    // not been answered here.
    bool handle(App& app, std::string_view command, Call& call) override {
        for (auto& [name, handler] : m_table) {
            if (name == command) {
                handler(app, call);
                return true;
            }
        }
        return false;
    }

  private:
    std::string_view m_name;
    std::vector<std::pair<std::string_view, Handler>> m_table;
};

// The window a window command addresses: `label` when given, else the calling window.
std::string target(const Call& call) {
    // A label that is not a string also falls back to the calling window, but an empty string is
    // passed on as given.
    return text_arg(call.args, "label").value_or(call.window_label);
}

// Makes a handler from a member function of App, so that a table row needs just the pointer. The
// window is worked out at call time, because one handler serves calls from different windows.
TablePlugin::Handler window_op(Result<void> (App::*op)(std::string_view)) {
    return [op](App& app, Call& call) { answer(call, (app.*op)(target(call))); };
}

// The counterpart for const members that answer yes or no; the bool goes to the page through the
// answer template.
TablePlugin::Handler window_query(Result<bool> (App::*query)(std::string_view) const) {
    return [query](App& app, Call& call) { answer(call, (app.*query)(target(call))); };
}

// Has its own reply code because the page expects an object: a pair of 800 and 600 becomes
// {"width": 800, "height": 600}.
TablePlugin::Handler window_size(Result<std::pair<int, int>> (App::*query)(std::string_view)
                                     const) {
    return [query](App& app, Call& call) {
        auto size = (app.*query)(target(call));
        if (!size) return call.responder.reject(size.error().message);
        call.responder.resolve(nlohmann::ordered_json{{"width", size->first},
                                                      {"height", size->second}});
    };
}

// {OBJECT: {A: n, B: n}}, as the page sends a size or a position.
std::pair<int, int> xy_arg(const json& args, const char* object, const char* a, const char* b) {
    // A missing or non-numeric member reads as 0. Numbers go through double, so fractions are
    // accepted and cut towards zero: 800.6 becomes 800 and -20.5 becomes -20.
    auto read = [](const json& o, const char* key) {
        auto it = o.find(key);
        return it != o.end() && it->is_number() ? static_cast<int>(it->get<double>()) : 0;
    };
    // The contains test must come before args[object], since indexing a const json object with a
    // missing key is undefined.
    if (!args.is_object() || !args.contains(object) || !args[object].is_object()) return {0, 0};
    const json& o = args[object];
    return {read(o, a), read(o, b)};
}

// Window options as the page sends them when it creates a window.
Result<WindowConfig> window_config(const json& args) {
    // Accepts the options under an "options" key or directly as the arguments, so {"options":
    // {"label": "a"}} and {"label": "a"} mean the same.
    const json& options = args.is_object() && args.contains("options") ? args["options"] : args;
    if (!options.is_object()) return tvq::unexpected("window options must be an object");
    auto label = text_arg(options, "label");
    // The label is the one option without a default; a missing, empty or non-text label ends the
    // creation.
    if (!label || label->empty()) return tvq::unexpected("a window needs a label");
    WindowConfig config;
    config.label = *label;
    config.url = text_arg(options, "url").value_or("index.html");
    config.title = text_arg(options, "title").value_or("");
    // An option of the wrong type is treated as absent instead of failing the call: a width of
    // "800" as text leaves the fallback in place.
    auto number = [&](const char* key, int fallback) {
        auto it = options.find(key);
        return it != options.end() && it->is_number() ? static_cast<int>(it->get<double>())
                                                      : fallback;
    };
    // Just a JSON true or false counts. The text "false" or the number 0 leaves the fallback,
    // which for several options below is true.
    auto flag = [&](const char* key, bool fallback) {
        auto it = options.find(key);
        return it != options.end() && it->is_boolean() ? it->get<bool>() : fallback;
    };
    // The size falls back to the defaults of WindowConfig itself, while the options below state
    // theirs here. A change of default has to be made in the matching place.
    config.width = number("width", config.width);
    config.height = number("height", config.height);
    config.min_width = number("minWidth", 0);
    config.min_height = number("minHeight", 0);
    config.center = flag("center", false);
    config.maximized = flag("maximized", false);
    config.decorations = flag("decorations", true);
    config.resizable = flag("resizable", true);
    config.visible = flag("visible", true);
    config.focus = flag("focus", true);
    config.always_on_top = flag("alwaysOnTop", false);
    config.skip_taskbar = flag("skipTaskbar", false);
    config.minimizable = flag("minimizable", true);
    config.maximizable = flag("maximizable", true);
    config.closable = flag("closable", true);
    return config;
}

// Serves both the window and the webview group. Bad options are rejected before App is asked for
// anything.
void create_window(App& app, Call& call) {
    auto config = window_config(call.args);
    if (!config) return call.responder.reject(config.error().message);
    answer(call, app.create_window(*config));
}

void list_windows(App& app, Call& call) { call.responder.resolve(app.window_labels()); }

// Most rows go through the makers above, which pick the window and send the reply. Rows with their
// own lambda either return another type or read further arguments. Both maximize names lead to the
// same member function.
std::unique_ptr<Plugin> window_plugin() {
    return std::make_unique<TablePlugin>(
        "window",
        std::vector<std::pair<std::string_view, TablePlugin::Handler>>{
            {"create", create_window},
            {"get_all_windows", list_windows},
            {"show", window_op(&App::show)},
            {"hide", window_op(&App::hide)},
            {"close", window_op(&App::close)},
            {"set_focus", window_op(&App::set_focus)},
            {"minimize", window_op(&App::minimize)},
            {"unminimize", window_op(&App::unminimize)},
            {"toggle_maximize", window_op(&App::toggle_maximize)},
            {"internal_toggle_maximize", window_op(&App::toggle_maximize)},
            {"start_dragging", window_op(&App::start_dragging)},
            {"center", window_op(&App::center)},
            {"is_visible", window_query(&App::is_visible)},
            {"is_maximized", window_query(&App::is_maximized)},
            {"is_minimized", window_query(&App::is_minimized)},
            {"is_focused", window_query(&App::is_focused)},
            {"is_decorated", window_query(&App::is_decorated)},
            {"is_resizable", window_query(&App::is_resizable)},
            {"title",
             [](App& app, Call& call) { answer(call, app.title(target(call))); }},
            {"is_fullscreen", window_query(&App::is_fullscreen)},
            {"is_always_on_top", window_query(&App::is_always_on_top)},
            {"is_closable", window_query(&App::is_closable)},
            {"scale_factor",
             [](App& app, Call& call) { answer(call, app.scale_factor(target(call))); }},
            {"inner_size", window_size(&App::inner_size)},
            {"outer_size", window_size(&App::outer_size)},
            {"set_size",
             [](App& app, Call& call) {
                 // {"size": {"width": 800, "height": 600}} gives 800 and 600. Without a size
                 // object, both are 0 and are still passed to App, whose result decides the
                 // answer.
                 auto [width, height] = xy_arg(call.args, "size", "width", "height");
                 answer(call, app.set_size(target(call), width, height));
             }},
            {"set_position",
             [](App& app, Call& call) {
                 // Read in the same way as a size. Negative coordinates pass through, and a
                 // missing one becomes 0.
                 auto [x, y] = xy_arg(call.args, "position", "x", "y");
                 answer(call, app.set_position(target(call), x, y));
             }},
        });
}

// Uses the window group's handlers under other names, so get_all_webviews returns the window
// labels.
std::unique_ptr<Plugin> webview_plugin() {
    return std::make_unique<TablePlugin>(
        "webview", std::vector<std::pair<std::string_view, TablePlugin::Handler>>{
                       {"create_webview_window", create_window},
                       {"get_all_webviews", list_windows},
                   });
}

// The listener commands and bundle_type do no work but still resolve with null, so a page that
// waits for them gets an answer.
std::unique_ptr<Plugin> app_plugin() {
    return std::make_unique<TablePlugin>(
        "app",
        std::vector<std::pair<std::string_view, TablePlugin::Handler>>{
            {"version",
             [](App& app, Call& call) { call.responder.resolve(app.context().version); }},
            {"name",
             [](App& app, Call& call) { call.responder.resolve(app.context().product_name); }},
            {"identifier",
             [](App& app, Call& call) { call.responder.resolve(app.context().identifier); }},
            {"shell_version",
             [](App&, Call& call) {
                 // These functions report the library loaded at run time, not the headers used for
                 // the build.
                 call.responder.resolve(fmt::format("webkitgtk-{}.{}.{}",
                                                    webkit_get_major_version(),
                                                    webkit_get_minor_version(),
                                                    webkit_get_micro_version()));
             }},
            {"bundle_type", [](App&, Call& call) { call.responder.resolve(nullptr); }},
            {"register_listener", [](App&, Call& call) { call.responder.resolve(nullptr); }},
            {"remove_listener", [](App&, Call& call) { call.responder.resolve(nullptr); }},
        });
}

// Pages keep their own listener tables; the host delivers every event to every window, so
// listening only hands out an id the page can later drop.
std::unique_ptr<Plugin> event_plugin() {
    // Handlers are copied into the table, and a shared pointer lets the copies count on the same
    // number. The increment comes before the value is read, so the first id is 1.
    auto next_id = std::make_shared<std::uint64_t>(0);
    return std::make_unique<TablePlugin>(
        "event",
        std::vector<std::pair<std::string_view, TablePlugin::Handler>>{
            {"listen", [next_id](App&, Call& call) { call.responder.resolve(++*next_id); }},
            {"unlisten", [](App&, Call& call) { call.responder.resolve(nullptr); }},
            {"emit",
             [](App& app, Call& call) {
                 auto event = text_arg(call.args, "event");
                 if (!event) return call.responder.reject("emit needs an event name");
                 // An event without a payload is sent with null. The object test guards value,
                 // which throws on any other kind of json.
                 json payload = call.args.is_object() ? call.args.value("payload", json())
                                                      : json();
                 app.emit(*event, std::move(payload));
                 call.responder.resolve(nullptr);
             }},
            {"emit_to",
             [](App& app, Call& call) {
                 auto event = text_arg(call.args, "event");
                 auto label = text_arg(call.args, "target");
                 // Both texts are checked before anything is sent, and one message covers either
                 // being absent.
                 if (!event || !label) {
                     return call.responder.reject("emit_to needs an event name and a target");
                 }
                 json payload = call.args.is_object() ? call.args.value("payload", json())
                                                      : json();
                 // The call resolves once the event has been handed over; no check here says
                 // whether the target label names a window.
                 app.emit_to(*label, *event, std::move(payload));
                 call.responder.resolve(nullptr);
             }},
        });
}

Result<std::string> path_arg(const Call& call) {
    auto path = text_arg(call.args, "path");
    if (!path) return tvq::unexpected("a path is required");
    return *path;
}

// Wraps a function on one path with the argument check and the reply. It returns json so that text
// results and the bool of is_absolute fit the same type.
TablePlugin::Handler path_op(std::function<json(const fs::path&)> op) {
    return [op = std::move(op)](App&, Call& call) {
        auto path = path_arg(call);
        if (!path) return call.responder.reject(path.error().message);
        call.responder.resolve(op(fs::path(*path)));
    };
}

std::unique_ptr<Plugin> path_plugin() {
    return std::make_unique<TablePlugin>(
        "path",
        std::vector<std::pair<std::string_view, TablePlugin::Handler>>{
            {"basename", path_op([](const fs::path& p) { return p.filename().string(); })},
            {"dirname", path_op([](const fs::path& p) { return p.parent_path().string(); })},
            {"extname",
             path_op([](const fs::path& p) {
                 // The extension comes with its dot, so "b.tar.gz" gives ".gz" and then "gz". The
                 // empty case is returned first, because substr(1) on an empty string throws.
                 std::string ext = p.extension().string();
                 return ext.empty() ? ext : ext.substr(1);
             })},
            {"is_absolute", path_op([](const fs::path& p) { return p.is_absolute(); })},
            {"normalize",
             path_op([](const fs::path& p) { return p.lexically_normal().string(); })},
            {"join",
             [](App&, Call& call) {
                 const json* paths = call.args.is_object() && call.args.contains("paths")
                                         ? &call.args["paths"]
                                         : nullptr;
                 if (!paths || !paths->is_array()) {
                     return call.responder.reject("join needs a list of paths");
                 }
                 // Parts are joined by the rules of fs::path: an absolute part replaces what came
                 // before, so "a" and "/b" give "/b". The final normalization works on the text
                 // alone: "a", ".." and "b" give "b", with no symbolic link followed.
                 fs::path joined;
                 for (const auto& part : *paths) {
                     // One part that is not a string rejects the whole list; nothing joined so far
                     // is returned.
                     if (!part.is_string()) return call.responder.reject("paths must be texts");
                     joined /= part.get<std::string>();
                 }
                 call.responder.resolve(joined.lexically_normal().string());
             }},
            {"resolve",
             [](App&, Call& call) {
                 const json* paths = call.args.is_object() && call.args.contains("paths")
                                         ? &call.args["paths"]
                                         : nullptr;
                 if (!paths || !paths->is_array()) {
                     return call.responder.reject("resolve needs a list of paths");
                 }
                 std::error_code ec;
                 // Starts from the working directory of the process: in "/srv", the part "a" gives
                 // "/srv/a". An absolute part drops that start. The error_code form reports a
                 // failure without throwing.
                 fs::path resolved = fs::current_path(ec);
                 for (const auto& part : *paths) {
                     if (!part.is_string()) return call.responder.reject("paths must be texts");
                     resolved /= part.get<std::string>();
                 }
                 call.responder.resolve(resolved.lexically_normal().string());
             }},
            {"resolve_directory",
             [](App& app, Call& call) {
                 // Names are matched exactly, letter case included. An absent directory equals
                 // none of them, leaves base empty and is rejected like an unknown one.
                 auto directory = text_arg(call.args, "directory");
                 std::optional<fs::path> base;
                 if (directory == "AppConfig") base = app.config_dir();
                 if (directory == "AppData") base = app.data_dir();
                 if (directory == "AppCache") base = app.cache_dir();
                 if (directory == "Home") base = g_get_home_dir();
                 if (directory == "Temp") base = g_get_tmp_dir();
                 if (directory == "Download") {
                     // GLib returns null when the user has no such directory set up, and a path
                     // must not be built from null. The call then ends as an unknown directory.
                     const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
                     if (dir) base = dir;
                 }
                 if (directory == "Document") {
                     const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
                     if (dir) base = dir;
                 }
                 if (!base) return call.responder.reject("unknown directory");
                 auto path = text_arg(call.args, "path").value_or("");
                 // An empty path returns the base unchanged; appending it would add a separator,
                 // turning "/tmp" into "/tmp/".
                 call.responder.resolve((path.empty() ? *base : *base / path).string());
             }},
        });
}

}  // namespace

// The caller receives ownership of the plug-ins. The process and shell-open ones are not included
// and have their own functions below.
std::vector<std::unique_ptr<Plugin>> make_core_plugins() {
    std::vector<std::unique_ptr<Plugin>> core;
    core.push_back(app_plugin());
    core.push_back(event_plugin());
    core.push_back(window_plugin());
    core.push_back(webview_plugin());
    core.push_back(path_plugin());
    return core;
}

std::unique_ptr<Plugin> make_process_plugin() {
    return std::make_unique<TablePlugin>(
        "process", std::vector<std::pair<std::string_view, TablePlugin::Handler>>{
                       {"exit",
                        [](App& app, Call& call) {
                            // The exit code stays 0 when the page sends none or sends something
                            // other than an integer, such as 1.5 or a text.
                            int code = 0;
                            if (call.args.is_object() && call.args.contains("code") &&
                                call.args["code"].is_number_integer()) {
                                code = call.args["code"].get<int>();
                            }
                            // The answer is given before exit is called, so the page's call is not
                            // left open when the program is told to end.
                            call.responder.resolve(nullptr);
                            app.exit(code);
                        }},
                   });
}

// True for a text that begins with one of the three schemes in any letter case and has something
// after it. File paths, other schemes and texts that start with a dash do not pass.
bool is_openable_address(std::string_view address) {
    for (std::string_view scheme : {"https://", "http://", "mailto:"}) {
        // The length test rejects a bare scheme and also keeps the comparison within the view,
        // which need not end in a null character.
        if (address.size() > scheme.size() &&
            g_ascii_strncasecmp(address.data(), scheme.data(), scheme.size()) == 0) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<Plugin> make_shell_open_plugin() {
    return std::make_unique<TablePlugin>(
        "shell",
        std::vector<std::pair<std::string_view, TablePlugin::Handler>>{
            {"open",
             [](App&, Call& call) {
                 auto address = text_arg(call.args, "path");
                 if (!address || !is_openable_address(*address)) {
                     return call.responder.reject(
                         "only https, http and mailto addresses can be opened");
                 }
                 // An argument vector, never a shell; GLib reaps the child itself.
                 std::string program = "xdg-open";
                 // GLib wants writable char pointers and a closing null. The pointers lead into
                 // program and address, which must therefore live until the spawn call returns.
                 std::vector<char*> argv = {program.data(), address->data(), nullptr};
                 GError* raw = nullptr;
                 // Success means that the opener was started, not that it opened the address; its
                 // exit status is not waited for. The program is looked up in PATH and its output
                 // is discarded.
                 if (!g_spawn_async(nullptr, argv.data(), nullptr,
                                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH |
                                                             G_SPAWN_STDOUT_TO_DEV_NULL |
                                                             G_SPAWN_STDERR_TO_DEV_NULL),
                                    nullptr, nullptr, nullptr, &raw)) {
                     GErrorPtr error(raw);
                     return call.responder.reject(
                         fmt::format("failed to open {}: {}", *address, error->message));
                 }
                 call.responder.resolve(nullptr);
             }},
        });
}

}  // namespace tvq::shell
