// The dialog plug-in's arguments and answers, free of GTK.
//
//   open    {options?: {title?, filters?: [{name, extensions: [..]}], multiple?, directory?,
//            defaultPath?}}                       → null, a path, or a list of paths when multiple
//   save    {options?: {title?, filters?, defaultPath?}}          → null or a path
//   ask     {message, title?, kind?, okLabel?, cancelLabel?}      → true for yes, else false
//   confirm {message, title?, kind?, okLabel?, cancelLabel?}      → true for OK, else false
//   message {message, title?, kind?, okLabel?}                    → null once dismissed
//
// A missing or null optional argument counts as not given; a present one must have its type.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tvq/result.hpp"

namespace tvq::shell::dialog {

struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;  // shell globs, "*.[pP][dD][fF]" for the extension "pdf"
};

struct FileRequest {
    std::string title;  // empty: the toolkit's own
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
    std::string default_path;  // empty when not given
};

enum class MessageKind { info, warning, error };

struct MessageRequest {
    std::string message;
    std::string title;
    // "warning", "error", any other text info; not given: the dialog's own choice.
    std::optional<MessageKind> kind;
    std::string ok_label;      // empty: the toolkit's own label
    std::string cancel_label;  // empty: the toolkit's own label
};

// The arguments of `open` and `save`; `save` reads neither `multiple` nor `directory`.
Result<FileRequest> parse_file_request(std::string_view command, const nlohmann::json& args);

// The arguments of `ask`, `confirm` and `message`.
Result<MessageRequest> parse_message_request(std::string_view command, const nlohmann::json& args);

// The glob that matches file names ending in "." + `extension`, whatever their letter case; "*"
// (or an empty extension) matches every name. Characters that globs treat specially stand for
// themselves.
std::string extension_pattern(std::string_view extension);

// Where a dialog starts: `folder` (may be empty) and, for saving, the suggested `name` (may be
// empty). A path ending in "/" or naming an existing directory (`is_directory`) is all folder.
struct StartPoint {
    std::string folder;
    std::string name;
};
StartPoint split_default_path(std::string_view path, bool is_directory);

// The answer of `open`: null for no choice; the one path, or every path in a list when `multiple`.
nlohmann::json open_answer(const std::vector<std::string>& paths, bool multiple);

}  // namespace tvq::shell::dialog
