/*
 * Turns the JSON arguments of the dialog commands into typed requests, and the chosen paths back
 * into a JSON answer. The small readers check one member at a time and fail with a bare reason
 * that says where in the argument it arose. The two parse functions then wrap that reason with the
 * argument and command names, so an error gets its full text in one place. Parsing stops at the
 * first failure, and no state is kept between calls.
 */
#include "plugins/dialog_options.hpp"
#include "tvq/json_reasons.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace tvq::shell::dialog {

namespace {

using nlohmann::json;


// A reason for a value found at `where` inside an argument ("" for the argument itself).
std::string at(std::string reason, std::string_view where) {
    if (where.empty())
        return reason;
    return fmt::format("{} at `{}`", reason, where);
}

std::string wrong_type(const json& value, std::string_view wanted, std::string_view where) {
    return at(fmt::format("invalid type: {}, expected {}", describe_json(value), wanted), where);
}

Unexpected invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return tvq::unexpected(invalid_args_text(key, command, reason), Errc::invalid_argument);
}

// A member of `object` that is present and not null.
const json* given(const json& object, std::string_view key) {
    // Anything but an object has no members, so a null or a list passed as `object` reads as if
    // nothing was given.
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into `object`, so it is valid only while that value lives unchanged.
    return &*it;
}

// Optional members; on failure the reason alone.
Result<std::optional<std::string>> optional_text(const json& object, std::string_view key,
                                                 std::string_view where) {
    const json* value = given(object, key);
    // The two layers differ: an empty optional is a member not given, a failed Result is one of
    // the wrong type.
    if (value == nullptr)
        return std::optional<std::string>();
    if (!value->is_string())
        return tvq::unexpected(wrong_type(*value, "a string", where));
    return std::optional<std::string>(value->get<std::string>());
}

Result<bool> optional_flag(const json& object, std::string_view key, std::string_view where) {
    const json* value = given(object, key);
    if (value == nullptr)
        return false;
    // Nothing is coerced: 0 or "true" is an error.
    if (!value->is_boolean())
        return tvq::unexpected(wrong_type(*value, "a boolean", where));
    return value->get<bool>();
}

Result<std::vector<FileFilter>> read_filters(const json& options) {
    const json* list = given(options, "filters");
    if (list == nullptr)
        return std::vector<FileFilter>();
    if (!list->is_array())
        return tvq::unexpected(wrong_type(*list, "a sequence", "filters"));
    std::vector<FileFilter> filters;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const json& entry = (*list)[i];
        // Reasons carry the full place, such as `filters[1].extensions[2]` for the third extension
        // of the second filter.
        std::string where = fmt::format("filters[{}]", i);
        if (!entry.is_object())
            return tvq::unexpected(wrong_type(entry, "a map", where));
        FileFilter filter;
        const json* name = given(entry, "name");
        if (name == nullptr)
            return tvq::unexpected(at("missing field `name`", where));
        if (!name->is_string()) {
            return tvq::unexpected(wrong_type(*name, "a string", where + ".name"));
        }
        filter.name = name->get<std::string>();
        const json* extensions = given(entry, "extensions");
        if (extensions == nullptr)
            return tvq::unexpected(at("missing field `extensions`", where));
        if (!extensions->is_array()) {
            return tvq::unexpected(wrong_type(*extensions, "a sequence", where + ".extensions"));
        }
        for (std::size_t k = 0; k < extensions->size(); ++k) {
            const json& extension = (*extensions)[k];
            if (!extension.is_string()) {
                return tvq::unexpected(
                    wrong_type(extension, "a string", fmt::format("{}.extensions[{}]", where, k)));
            }
            // "pdf", ".PDF" and "*.pdf" all give "*.[pP][dD][fF]", so comparing finished patterns
            // finds duplicates that the texts would hide.
            std::string pattern = extension_pattern(extension.get_ref<const std::string&>());
            if (std::find(filter.patterns.begin(), filter.patterns.end(), pattern) ==
                filter.patterns.end()) {
                filter.patterns.push_back(std::move(pattern));
            }
        }
        // A filter without extensions would match nothing and leave the dialog empty.
        if (!filter.patterns.empty())
            filters.push_back(std::move(filter));
    }
    return filters;
}

Result<FileRequest> read_file_request(std::string_view command, const json& options) {
    FileRequest request;
    auto title = optional_text(options, "title", "title");
    if (!title)
        return tvq::unexpected(std::move(title).error());
    request.title = title->value_or("");
    auto filters = read_filters(options);
    if (!filters)
        return tvq::unexpected(std::move(filters).error());
    request.filters = std::move(*filters);
    auto default_path = optional_text(options, "defaultPath", "defaultPath");
    if (!default_path)
        return tvq::unexpected(std::move(default_path).error());
    request.default_path = default_path->value_or("");
    // For `save` these two stay false and unread, so even a `multiple` of the wrong type passes
    // there.
    if (command == "open") {
        auto multiple = optional_flag(options, "multiple", "multiple");
        if (!multiple)
            return tvq::unexpected(std::move(multiple).error());
        request.multiple = *multiple;
        auto directory = optional_flag(options, "directory", "directory");
        if (!directory)
            return tvq::unexpected(std::move(directory).error());
        request.directory = *directory;
    }
    return request;
}

// Letter case counts: "Warning" reads as info. Not given stays apart from info because ask and
// confirm then show the question type instead.
std::optional<MessageKind> read_kind(const std::optional<std::string>& kind) {
    if (!kind)
        return std::nullopt;
    if (kind == "warning")
        return MessageKind::warning;
    if (kind == "error")
        return MessageKind::error;
    return MessageKind::info;
}

}  // namespace

Result<FileRequest> parse_file_request(std::string_view command, const json& args) {
    static const json none = json::object();
    const json* options = given(args, "options");
    // given() sees no members in a string or a list, so without this check one passed as `options`
    // would read as no options at all.
    if (options != nullptr && !options->is_object()) {
        return invalid_args("options", command, wrong_type(*options, "a map", ""));
    }
    auto request = read_file_request(command, options ? *options : none);
    if (!request)
        return invalid_args("options", command, request.error().message);
    return request;
}

Result<MessageRequest> parse_message_request(std::string_view command, const json& args) {
    MessageRequest request;
    // Unlike given(), this lets a null message through, which then fails as a wrong type and not
    // as missing. Indexing a const object needs the key to exist, hence contains() first.
    const json* message = args.is_object() && args.contains("message") ? &args["message"] : nullptr;
    if (message == nullptr) {
        return invalid_args("message", command,
                            fmt::format("command {} missing required key message", command));
    }
    if (!message->is_string()) {
        return invalid_args("message", command, wrong_type(*message, "a string", ""));
    }
    request.message = message->get<std::string>();
    struct Text {
        std::string_view key;
        std::string* into;
    };
    // `into` points at fields of the local request, so the loop fills it in place. The place stays
    // empty because invalid_args already names the key.
    for (auto [key, into] : {Text{"title", &request.title}, Text{"okLabel", &request.ok_label},
                             Text{"cancelLabel", &request.cancel_label}}) {
        auto text = optional_text(args, key, "");
        if (!text)
            return invalid_args(key, command, text.error().message);
        *into = text->value_or("");
    }
    auto kind_text = optional_text(args, "kind", "");
    if (!kind_text)
        return invalid_args("kind", command, kind_text.error().message);
    request.kind = read_kind(*kind_text);
    return request;
}

std::string extension_pattern(std::string_view extension) {
    if (extension.starts_with("*."))
        extension.remove_prefix(2);
    // "*.tar.gz", ".tar.gz" and "tar.gz" all end up as "tar.gz", while "*." and "." end up empty
    // and so match every name.
    while (extension.starts_with('.'))
        extension.remove_prefix(1);
    if (extension.empty() || extension == "*")
        return "*";
    std::string pattern = "*.";
    for (char c : extension) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // In ASCII the two cases differ only in bit 0x20: 'P' is 0x50 and 'p' is 0x70. Bytes
            // outside ASCII are copied unchanged further down, so the case of such letters still
            // counts.
            char lower = static_cast<char>(c | 0x20);
            char upper = static_cast<char>(lower & ~0x20);
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // The backslash makes the glob character literal: "a?" becomes "*.[aA]\?".
            pattern += '\\';
            pattern += c;
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// "/home/a/x.txt" splits into folder "/home/a" and name "x.txt"; with `is_directory` set the whole
// path is the folder and the name stays empty.
StartPoint split_default_path(std::string_view path, bool is_directory) {
    StartPoint start;
    if (path.empty())
        return start;
    if (is_directory || path.ends_with('/')) {
        // "/tmp//" becomes "/tmp". The size check keeps "/" itself from shrinking to nothing,
        // which would read as no folder.
        while (path.size() > 1 && path.ends_with('/'))
            path.remove_suffix(1);
        start.folder = path;
        return start;
    }
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        start.name = path;
        return start;
    }
    // For "/x.txt" the text before the slash is empty, which would read as no folder, so the root
    // is named outright.
    start.folder = slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
    start.name = path.substr(slash + 1);
    return start;
}

// No choice is null even when `multiple` is set, not an empty list. The save dialog answers
// through here too, with `multiple` false.
json open_answer(const std::vector<std::string>& paths, bool multiple) {
    if (paths.empty())
        return nullptr;
    if (multiple)
        return paths;
    return paths.front();
}

}  // namespace tvq::shell::dialog
