/*
 * Builds the record the shell starts from, out of values fixed at build time and the asset table
 * handed in. generate_context checks first and fills afterwards: a malformed version, or settings
 * that aren't a JSON object, end it with an error before any field is set. The version parser
 * walks its text with string views and copies out just the pre-release and build parts. The record
 * holds pointers to the asset table and the capability list, so both must outlive it.
 */
#include "context.hpp"

#include <fmt/format.h>

#include <charconv>

#include "embedded_assets.hpp"
#include "tvq/build_values.hpp"

namespace tvq::context {

namespace {

// The default window icon: 32 x 32 RGBA pixels, generated from the bundle icon.
constexpr unsigned char icon_rgba[] = {
#include "icon_rgba.inc"
};
// 4096 bytes; the width and height given to default_icon in generate_context must agree with this.
static_assert(sizeof(icon_rgba) == 32 * 32 * 4);

// Digits with no leading zero: "0" passes, "01" and the empty text don't.
bool is_numeric_identifier(std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
        if (c < '0' || c > '9') return false;
    }
    return part.size() == 1 || part.front() != '0';
}

bool is_dot_separated_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // For the last part the count is npos, which takes the rest. A trailing dot puts start at
        // the text's end, where substr gives an empty part, refused below.
        std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty()) return false;
        for (char c : part) {
            bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '-';
            if (!ok) return false;
        }
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    auto fail = [&] { return tvq::unexpected(fmt::format("invalid semantic version: {}", text)); };
    SemanticVersion v;
    std::string_view rest = text;
    // The build part comes off first because it may hold a "-" itself: in "1.2.3+a-b" the dash
    // belongs to the build and starts no pre-release.
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        v.build = std::string(rest.substr(plus + 1));
        if (!is_dot_separated_identifiers(v.build)) return fail();
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        v.pre_release = std::string(rest.substr(dash + 1));
        if (!is_dot_separated_identifiers(v.pre_release)) return fail();
        rest = rest.substr(0, dash);
    }
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t dot = rest.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return fail();
        std::string_view part = rest.substr(0, dot);
        if (!is_numeric_identifier(part)) return fail();
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *fields[i]);
        // The part is all digits by now, so what can still fail is the range: 18446744073709551616
        // is one more than 64 bits hold.
        if (ec != std::errc() || end != part.data() + part.size()) return fail();
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return v;
}

std::string content_security_policy() {
    using namespace tvq::build;
    // The placeholders are filled by position, so the arguments must keep the order in which the
    // directives use them.
    return fmt::format(
        "default-src 'self'; "
        "connect-src 'self' ipc: http://ipc.localhost {} {}; "
        "script-src 'self'; "
        "style-src 'self' 'unsafe-inline' {}; "
        "font-src 'self' {} data:; "
        "img-src 'self' data: asset: http://asset.localhost; "
        "object-src 'none'; "
        "base-uri 'self'; "
        "frame-ancestors 'none'",
        site_origin, proxy_origin, font_style_origin, font_file_origin);
}

// The label is also the focus_window of the notifications in generate_context; the two must change
// together.
shell::WindowConfig main_window() {
    return shell::WindowConfig{
        .label = "main",
        .url = "index.html",
        .title = std::string(tvq::build::product_name),
        .width = 1200,
        .height = 800,
        .min_width = 900,
        .min_height = 600,
        .center = true,
        .maximized = true,
        .decorations = false,
    };
}

Result<shell::Context> generate_context(const shell::AssetTable& assets) {
    // Parsed as a check alone; the record carries the text itself.
    auto version = parse_semantic_version(tvq::build::version);
    if (!version) return tvq::unexpected(std::move(version).error());
    // With exceptions off, bad JSON comes back as a discarded value instead of a throw.
    auto settings = nlohmann::ordered_json::parse(tvq::build::plugin_settings_json, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) {
        return tvq::unexpected("the plug-in settings are not a JSON object");
    }
    shell::Context context;
    context.page = shell::PageNames{
        .scheme = "tvq",
        .handler = "tvq",
        .channel_global = "__TVQ_CHANNEL__",
        .label_global = "__TVQ_WINDOW_LABEL__",
    };
    context.product_name = std::string(tvq::build::product_name);
    context.version = std::string(tvq::build::version);
    context.identifier = std::string(tvq::build::identifier);
    context.windows.push_back(main_window());
    context.csp = content_security_policy();
    context.plugin_settings = std::move(settings);
    context.assets = &assets;
    context.capabilities = &capability_list();
    context.default_icon = shell::Icon{.rgba = icon_rgba, .width = 32, .height = 32};
    // The low-balance alerts: shown with the interface's own icon; a click brings the main
    // window forward.
    context.notifications = shell::NotificationOptions{
        .enabled = true,
        .icon_asset = "/icon.png",
        .focus_window = "main",
    };
    return context;
}

}  // namespace tvq::context
