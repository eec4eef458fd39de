// Registration of the ombrix-tvq URL scheme for the current user: a desktop entry that handles
// x-scheme-handler/ombrix-tvq, made the default handler in the user's mimeapps.list.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <tvq/result.hpp>

namespace tvq::host {

inline constexpr std::string_view scheme_mime_type = "x-scheme-handler/ombrix-tvq";

// The base directories the registration writes under.
struct UrlSchemeEnv {
    std::filesystem::path data_home;    // the desktop entry goes to data_home/applications
    std::filesystem::path config_home;  // holds mimeapps.list
};

// $XDG_DATA_HOME and $XDG_CONFIG_HOME when set and absolute, else ~/.local/share and ~/.config.
Result<UrlSchemeEnv> url_scheme_env_from_process();

// "<application identifier>-handler.desktop".
std::string handler_desktop_file_name();

// The Exec value that starts exe_path with the URL: the path in double quotes, escaped as the
// desktop entry rules require (first the quoting rule, then the string-value rule; "%" doubled),
// followed by " %u".
std::string desktop_exec_value(std::string_view exe_path);

// Makes exe_path the user's handler of the scheme. When the desktop's handler of the scheme
// (GIO's default application for the type, as the process's XDG directories give it: the
// installed package's desktop entry, for one) starts exe_path with the URL, or when our desktop
// entry already holds our Exec value and mimeapps.list already names the entry as the default,
// nothing is written and nothing is printed. Otherwise the desktop entry is written, then the default in mimeapps.list
// (every other line of that file is kept), and one line goes to err:
//   "[protocol] ombrix-tvq handler ensured -> " + exe_path
// or, at the first failure, after which nothing more is written:
//   "[protocol] failed to register ombrix-tvq handler: " + the system's error text.
// err may be null; a failed write to it is ignored. Runs no other program.
void ensure_url_scheme(const UrlSchemeEnv& env, std::string_view exe_path, std::FILE* err);

}  // namespace tvq::host
