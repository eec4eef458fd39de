/*
 * Makes an executable the user's handler for a URL scheme by means of a desktop entry and
 * mimeapps.list. ensure_url_scheme works out the paths and the Exec value, stops if the desktop
 * already starts this executable or both files already say so, and otherwise has register_handler
 * write them. The parsing helpers return views into the text they are given, so that text must
 * outlive the results. Failure to register ends as a printed line, not as an error to the caller.
 */
#include "url_scheme.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <system_error>
#include <tvq/build_values.hpp>
#include <vector>

#include "posix_file.hpp"
#include "process.hpp"

namespace tvq::host {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view desktop_entry_group = "Desktop Entry";
constexpr std::string_view default_apps_group = "Default Applications";

// --- Key files (desktop entries and mimeapps.list) -------------------------------------------

std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = s.find_first_not_of(blanks);
    // For an empty or all-blank view, substr(npos) below would throw.
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Lines come without their '\n', and a final newline adds no empty line: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        // The last line has no newline. Going on would compute npos + 1, which wraps to 0, and the
        // loop would never end.
        if (nl == std::string_view::npos) {
            break;
        }
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// The group a line opens ("[name]"), if it opens one.
std::optional<std::string_view> group_header(std::string_view line) {
    line = trim(line);
    // The size check keeps a lone "[" or "]" from reaching the substr, where size - 2 would wrap
    // around. "[]" opens a group with an empty name.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        return line.substr(1, line.size() - 2);
    }
    return std::nullopt;
}

struct KeyValue {
    std::string_view key;
    std::string_view value;
};

// A "key=value" line; blanks around the key and before the value are not part of them.
std::optional<KeyValue> key_value(std::string_view line) {
    const std::string_view stripped = trim(line);
    if (stripped.empty() || stripped.front() == '#' || stripped.front() == '[') {
        return std::nullopt;
    }
    // Only the first '=' separates, so "Exec=app --a=b" has the key "Exec" and the value "app
    // --a=b".
    const std::size_t eq = stripped.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyValue{trim(stripped.substr(0, eq)), trim(stripped.substr(eq + 1))};
}

// The value of key in group; the last one wins, as groups and keys that repeat override.
std::optional<std::string_view> find_value(std::string_view text, std::string_view group,
                                           std::string_view key) {
    std::optional<std::string_view> found;
    bool in_group = false;
    for (const std::string_view line : split_lines(text)) {
        if (const auto header = group_header(line)) {
            // Any header sets this anew, so a group that appears again later in the text is
            // searched as well.
            in_group = *header == group;
        } else if (in_group) {
            if (const auto kv = key_value(line); kv && kv->key == key) {
                found = kv->value;
            }
        }
    }
    return found;
}

// Whether the first entry of a default-application list is desktop_file.
bool names_as_default(std::string_view list, std::string_view desktop_file) {
    // With "a.desktop;b.desktop" only "a.desktop" is compared. Without a ';' find returns npos and
    // substr takes the whole list.
    return trim(list.substr(0, list.find(';'))) == desktop_file;
}

// mimeapps.list with our line as the only default for the scheme in [Default Applications].
// Every other line stays as it was, in its place.
std::string with_default_handler(std::string_view text, std::string_view desktop_file) {
    const std::string ours = std::string(scheme_mime_type) + "=" + std::string(desktop_file);
    std::vector<std::string_view> lines = split_lines(text);
    std::vector<std::string> out;
    // At most three lines are added: a blank separator, the group header and our entry.
    out.reserve(lines.size() + 3);
    bool in_defaults = false;
    bool placed = false;
    std::optional<std::size_t> first_header;  // index in out of the first [Default Applications]
    for (const std::string_view line : lines) {
        if (const auto header = group_header(line)) {
            in_defaults = *header == default_apps_group;
            if (in_defaults && !first_header) {
                // The header itself is pushed at the end of this pass, so the current size is its
                // index. Until the insertion below, out only grows at its end, which keeps the
                // index right.
                first_header = out.size();
            }
        } else if (in_defaults) {
            if (const auto kv = key_value(line); kv && kv->key == scheme_mime_type) {
                // The first default for the scheme is replaced where it stands, the rest dropped.
                if (!placed) {
                    out.push_back(ours);
                    placed = true;
                }
                continue;
            }
        }
        out.emplace_back(line);
    }
    if (!placed) {
        if (first_header) {
            // The group exists but has no line for the scheme, so ours goes directly below its
            // first header.
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(*first_header + 1), ours);
        } else {
            // A blank line sets the new group apart, unless the text is empty or already ends with
            // one.
            if (!out.empty() && !trim(out.back()).empty()) {
                out.emplace_back();
            }
            out.push_back("[" + std::string(default_apps_group) + "]");
            out.push_back(ours);
        }
    }
    std::string result;
    for (const std::string& line : out) {
        // Each line gets a newline, so a text that lacked the final one gains it.
        result += line;
        result += '\n';
    }
    return result;
}

// --- Files -------------------------------------------------------------------------------------

Result<void> make_directories(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        return tvq::unexpected(ec.message(), Errc::io);
    }
    return {};
}

// --- The desktop entry ---------------------------------------------------------------------

// A string value as the desktop entry rules escape it.
std::string escape_string_value(std::string_view s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// exec_value must already be escaped, as desktop_exec_value returns it; it is written here
// unchanged. The product name is escaped on the spot.
std::string desktop_entry(std::string_view exec_value) {
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + escape_string_value(build::product_name) + "\n";
    text += "Comment=URL:Tarvoline Protocol\n";
    text += "Exec=" + std::string(exec_value) + "\n";
    text += "MimeType=" + std::string(scheme_mime_type) + ";\n";
    text += "NoDisplay=true\n";
    text += "Terminal=false\n";
    return text;
}

// The file a command's program names, links resolved: a bare name is looked up in PATH.
std::optional<std::string> resolved_program(const char* program) {
    // A name with a slash is copied rather than used directly, so that both branches yield GLib
    // memory for g_free.
    std::unique_ptr<gchar, decltype(&g_free)> found(
        std::string_view(program).find('/') == std::string_view::npos
            ? g_find_program_in_path(program)
            : g_strdup(program),
        &g_free);
    if (!found) {
        return std::nullopt;
    }
    // With a null buffer realpath allocates by malloc, hence free and not g_free. It returns null
    // when the path cannot be resolved, for instance because the file does not exist.
    std::unique_ptr<char, decltype(&free)> real(realpath(found.get(), nullptr), &free);
    if (!real) {
        return std::nullopt;
    }
    return std::string(real.get());
}

// Whether the desktop's handler of the scheme (the user's default, else the first desktop entry
// that declares the type, such as the installed package's) starts exe_path with the URL.
bool desktop_handler_runs(std::string_view exe_path) {
    const std::string type(scheme_mime_type);
    const std::unique_ptr<GAppInfo, decltype(&g_object_unref)> info(
        g_app_info_get_default_for_type(type.c_str(), FALSE), &g_object_unref);
    if (!info || !G_IS_DESKTOP_APP_INFO(info.get())) {
        return false;
    }
    const char* commandline = g_app_info_get_commandline(info.get());
    gint argc = 0;
    gchar** argv = nullptr;
    // Parsing removes the shell quoting: "/opt/app" %u, with the path in quotes, becomes the two
    // arguments /opt/app and %u.
    if (commandline == nullptr || !g_shell_parse_argv(commandline, &argc, &argv, nullptr)) {
        return false;
    }
    const std::unique_ptr<gchar*, decltype(&g_strfreev)> args(argv, &g_strfreev);
    // Only a program followed by the URL field counts. A command with further arguments is treated
    // as another handler, even when it starts the same program.
    if (argc != 2 || (std::string_view(argv[1]) != "%u" && std::string_view(argv[1]) != "%U")) {
        return false;
    }
    // Both sides are resolved to real paths, so a link in PATH matches the executable it leads to.
    // If either cannot be resolved, the answer is no.
    const auto program = resolved_program(argv[0]);
    const std::string exe(exe_path);
    const auto self = resolved_program(exe.c_str());
    return program && self && *program == *self;
}

// True only when the desktop entry has this Exec value and mimeapps.list names the entry first.
// Anything that cannot be read or found counts as not registered, which leads to register_handler
// writing the files again.
bool already_registered(const fs::path& desktop_path, const fs::path& mimeapps_path,
                        std::string_view desktop_file, std::string_view exec_value) {
    const auto entry = read_whole_file(desktop_path);
    if (!entry || !entry->has_value()) {
        return false;
    }
    const auto exec = find_value(**entry, desktop_entry_group, "Exec");
    // The comparison is on the escaped text as stored. An executable that has moved yields another
    // value, so its entry is rewritten.
    if (!exec || *exec != exec_value) {
        return false;
    }
    const auto mimeapps = read_whole_file(mimeapps_path);
    if (!mimeapps || !mimeapps->has_value()) {
        return false;
    }
    const auto list = find_value(**mimeapps, default_apps_group, scheme_mime_type);
    return list && names_as_default(*list, desktop_file);
}

// The desktop entry is written before mimeapps.list, so the list is not pointed at an entry that
// has yet to be created. The first failure ends the sequence, and what was written before it
// stays.
Result<void> register_handler(const fs::path& applications_dir, const fs::path& desktop_path,
                              const fs::path& config_home, const fs::path& mimeapps_path,
                              std::string_view desktop_file, std::string_view exec_value) {
    if (auto made = make_directories(applications_dir); !made) {
        return made;
    }
    if (auto written = replace_file(desktop_path, desktop_entry(exec_value)); !written) {
        return written;
    }
    if (auto made = make_directories(config_home); !made) {
        return made;
    }
    auto current = read_whole_file(mimeapps_path);
    // A read error must stop here: treating it as an empty file would replace the user's other
    // associations with ours alone.
    if (!current) {
        return tvq::unexpected(std::move(current).error());
    }
    // An empty optional is not an error; the list then starts from empty text and gets just our
    // group and line.
    const std::string old_text = current->value_or(std::string());
    const std::string new_text = with_default_handler(old_text, desktop_file);
    if (current->has_value() && new_text == old_text) {
        return {};
    }
    return replace_file(mimeapps_path, new_text);
}

// A null err turns the output off.
void print_line(std::FILE* err, const std::string& line) {
    if (err != nullptr) {
        std::fputs(line.c_str(), err);
        std::fflush(err);
    }
}

}  // namespace

// Without usable variables these become .local/share and .config under the home directory. Both
// are needed, so failing to find either fails the whole call.
Result<UrlSchemeEnv> url_scheme_env_from_process() {
    auto data = xdg_base_dir("XDG_DATA_HOME", fs::path(".local") / "share");
    if (!data) {
        return tvq::unexpected(std::move(data).error());
    }
    auto config = xdg_base_dir("XDG_CONFIG_HOME", ".config");
    if (!config) {
        return tvq::unexpected(std::move(config).error());
    }
    return UrlSchemeEnv{.data_home = *data, .config_home = *config};
}

// The same name serves as the file under applications and as the value in mimeapps.list; the two
// must agree for the desktop to find the entry.
std::string handler_desktop_file_name() {
    return std::string(build::identifier) + "-handler.desktop";
}

std::string desktop_exec_value(std::string_view exe_path) {
    // Inside double quotes the command line rules want '"', '`', '$' and '\' behind a backslash;
    // the value is a string, so each of those backslashes is escaped once more. "%" starts a
    // field code anywhere, quotes included, so a literal one is doubled.
    std::string quoted;
    for (const char c : exe_path) {
        // For example, /opt/a$b is stored as /opt/a\\$b: reading the string value turns the two
        // backslashes into one, and the command line rules then turn \$ into a plain $. A
        // backslash in the path becomes four for the same reason, and 50% becomes 50%%.
        switch (c) {
            case '"':
            case '`':
            case '$':
                quoted += "\\\\";
                quoted += c;
                break;
            case '\\':
                quoted += "\\\\\\\\";
                break;
            case '%':
                quoted += "%%";
                break;
            // Line breaks and tabs need only the string value's escape, a single backslash. A raw
            // newline would end the Exec line early.
            case '\n':
                quoted += "\\n";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                quoted += c;
        }
    }
    // The field code stands outside the quotes as an argument of its own, the two-argument form
    // desktop_handler_runs looks for.
    return "\"" + quoted + "\" %u";
}

// Does nothing and prints nothing when a handler is in place, so it can be called on each start.
// The registration files are read only if the desktop's own answer is no.
void ensure_url_scheme(const UrlSchemeEnv& env, std::string_view exe_path, std::FILE* err) {
    const std::string desktop_file = handler_desktop_file_name();
    const fs::path applications_dir = env.data_home / "applications";
    const fs::path desktop_path = applications_dir / desktop_file;
    const fs::path mimeapps_path = env.config_home / "mimeapps.list";
    // Computed once for both the check and the write, so a later run with the same path recognises
    // the entry written here.
    const std::string exec_value = desktop_exec_value(exe_path);

    // The installed package's desktop entry, or our own from an earlier run, is in place.
    if (desktop_handler_runs(exe_path) ||
        already_registered(desktop_path, mimeapps_path, desktop_file, exec_value)) {
        return;
    }
    const auto registered = register_handler(applications_dir, desktop_path, env.config_home,
                                             mimeapps_path, desktop_file, exec_value);
    if (!registered) {
        print_line(err, "[protocol] failed to register ombrix-tvq handler: " +
                            registered.error().message + "\n");
        return;
    }
    print_line(err, "[protocol] ombrix-tvq handler ensured -> " + std::string(exe_path) + "\n");
}

}  // namespace tvq::host
