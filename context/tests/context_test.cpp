/*
 * Checks the context, the embedded assets and the capability list as they are built into the
 * program, against names, counts and keys written out here. The tests share no state of their own;
 * those that need generated data fetch it through embedded_assets() or capability_list(). A change
 * to the interface, the capability files or the build values can therefore fail them with no
 * change to the code. The case tables run under SCOPED_TRACE, which names the failing case.
 */
#include "context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "embedded_assets.hpp"
#include "tvq/build_values.hpp"
#include "tvq/shell/assets.hpp"


namespace {

using tvq::context::parse_semantic_version;

TEST(Context, PolicyKeepsItsDirectiveOrderAndSources) {
    // The policy is spelled out whole, so a directive moved, a source dropped or a space added
    // fails the test.
    const std::string expected =
        "default-src 'self'; "
        "connect-src 'self' ipc: http://ipc.localhost " +
        std::string(tvq::build::site_origin) + " " + std::string(tvq::build::proxy_origin) +
        "; script-src 'self'; "
        "style-src 'self' 'unsafe-inline' " +
        std::string(tvq::build::font_style_origin) +
        "; font-src 'self' " + std::string(tvq::build::font_file_origin) +
        " data:; img-src 'self' data: asset: http://asset.localhost; "
        "object-src 'none'; base-uri 'self'; frame-ancestors 'none'";
    EXPECT_EQ(tvq::context::content_security_policy(), expected);
}

TEST(Context, RecordCarriesTheMainWindowSettingsAndAssets) {
    const auto& assets = tvq::context::embedded_assets();
    auto context = tvq::context::generate_context(assets);
    ASSERT_TRUE(context) << context.error().message;
    EXPECT_EQ(context->product_name, "Tarvoline");
    EXPECT_EQ(context->version, "1.53.133");
    // The address is compared: the context points at the table handed in and holds no copy.
    EXPECT_EQ(context->assets, &assets);
    // The SQL plug-in opens the database at start and holds the interface's schema list.
    const auto& sql = context->plugin_settings.at("sql");
    EXPECT_EQ(context->plugin_settings.size(), 1u);
    EXPECT_EQ(sql.at("preload").dump(), R"(["sqlite:tvq.db"])");
    ASSERT_TRUE(sql.at("batches").at("schema").is_array());
    EXPECT_GT(sql.at("batches").at("schema").size(), 20u);
    // 32 x 32 pixels of four bytes each.
    EXPECT_EQ(context->default_icon.rgba.size(), 4096u);

    ASSERT_EQ(context->windows.size(), 1u);
    const auto& main = context->windows.front();
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Tarvoline");
    EXPECT_EQ(main.width, 1200);
    EXPECT_EQ(main.height, 800);
    EXPECT_EQ(main.min_width, 900);
    EXPECT_EQ(main.min_height, 600);
    EXPECT_TRUE(main.center);
    EXPECT_TRUE(main.maximized);
    EXPECT_FALSE(main.decorations);
    // main_window() sets none of these three, so they pin the defaults of WindowConfig.
    EXPECT_TRUE(main.visible);
    EXPECT_TRUE(main.resizable);
    EXPECT_FALSE(main.always_on_top);
}

TEST(Context, EmbeddedInterfaceHasItsPageIconAndScriptHashes) {
    const auto& assets = tvq::context::embedded_assets();
    ASSERT_NE(assets.find("/index.html"), nullptr);
    ASSERT_NE(assets.find("/icon.png"), nullptr);
    std::vector<std::string> expected_hashes;
    // The hashes are computed again from the decompressed bytes, so stored hashes that don't match
    // the table's own content fail below.
    for (const auto& entry : assets.entries) {
        if (!tvq::shell::is_script_path(entry.path)) continue;
        const auto bytes = tvq::shell::decompress(entry);
        ASSERT_TRUE(bytes) << entry.path;
        expected_hashes.push_back(tvq::shell::sha256_source(*bytes));
    }
    // The interface is split into modules loaded on demand; every one of them must be allowed.
    EXPECT_GT(expected_hashes.size(), 5u);
    // Copied so that both lists can be sorted: the order in the table doesn't matter, but a
    // missing, extra or repeated hash does.
    std::vector<std::string> listed(assets.global_script_hashes.begin(),
                                    assets.global_script_hashes.end());
    std::sort(expected_hashes.begin(), expected_hashes.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected_hashes);

    const auto index = tvq::shell::decompress(*assets.find("/index.html"));
    ASSERT_TRUE(index);
    const auto page = tvq::shell::page_policy(tvq::context::content_security_policy(), assets,
                                              "/index.html", std::vector<unsigned char>(*index));
    ASSERT_TRUE(page) << page.error().message;
    const std::string_view policy = page->policy;
    // If script-src is missing, find gives npos and substr throws, which fails the test.
    const auto script_src = policy.substr(policy.find("script-src "));
    for (const auto& hash : expected_hashes) {
        // The search stops at the directive's closing ";", so a hash listed under another
        // directive doesn't count.
        EXPECT_NE(script_src.substr(0, script_src.find(';')).find(hash), std::string_view::npos)
            << hash;
    }
}

// WebKit decodes WOFF2, the first source of every face, so no other font format is ever fetched.
TEST(Context, EmbeddedFontsAreWoff2Only) {
    std::size_t fonts = 0;
    for (const auto& entry : tvq::context::embedded_assets().entries) {
        const std::string_view path = entry.path;
        EXPECT_FALSE(path.ends_with(".woff") || path.ends_with(".ttf") || path.ends_with(".otf"))
            << path;
        // A bool adds 0 or 1; the check after the loop keeps the test from passing on a table with
        // no fonts at all.
        fonts += path.ends_with(".woff2");
    }
    EXPECT_GT(fonts, 0u);
}

TEST(Capabilities, ResolveToTheGrantedCommandKeys) {
    const auto& list = tvq::context::capability_list();
    ASSERT_EQ(list.capabilities.size(), 1u);
    const auto& capability = list.capabilities.front();
    EXPECT_TRUE(capability.local_only);
    ASSERT_EQ(capability.windows.size(), 2u);
    EXPECT_EQ(capability.windows[0], "main");
    EXPECT_EQ(capability.windows[1], "quickchat");

    std::map<std::string, int> per_plugin;
    for (auto key : capability.commands) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        auto bar = key.find('|');
        ASSERT_NE(bar, std::string_view::npos) << key;
        // 7 is the length of "plugin:". In "plugin:sql|execute" the bar is at 10, so substr(7, 3)
        // gives "sql".
        ++per_plugin[std::string(key.substr(7, bar - 7))];
    }
    const std::map<std::string, int> expected = {
        {"app", 7},   {"dialog", 5}, {"event", 4},  {"image", 5},   {"menu", 22},
        {"path", 8},  {"process", 1}, {"resources", 1}, {"shell", 1}, {"sql", 5},
        {"tray", 11}, {"webview", 5}, {"window", 38},
    };
    // Whole maps are compared, so a plug-in that isn't listed fails the test just as a changed
    // count does.
    EXPECT_EQ(per_plugin, expected);
    // The counts above add up to 113; granting one more command means changing both numbers.
    EXPECT_EQ(capability.commands.size(), 113u);
}

struct AclCase {
    const char* key;
    const char* window;
    bool local;
    bool admitted;
};

TEST(Capabilities, AdmitOnlyGrantedCommandsOfOurWindowsFromTheLocalOrigin) {
    // The first six are admitted. Each of the others fails on one point: a command not granted, a
    // window the capability doesn't list ("Main" differs from "main" by case alone), or a call
    // that isn't local.
    const AclCase cases[] = {
        {"plugin:sql|execute", "main", true, true},
        {"plugin:sql|execute", "quickchat", true, true},
        {"plugin:sql|batch", "quickchat", true, true},
        {"plugin:window|start_dragging", "quickchat", true, true},
        {"plugin:process|exit", "main", true, true},
        {"plugin:app|version", "main", true, true},
        {"plugin:process|restart", "main", true, false},
        {"plugin:global-shortcut|register", "main", true, false},
        {"plugin:shell|execute", "main", true, false},
        {"plugin:shell|spawn", "quickchat", true, false},
        {"plugin:window|set_title", "main", true, false},
        {"plugin:window|maximize", "main", true, false},
        {"plugin:sql|execute", "settings", true, false},
        {"plugin:sql|execute", "Main", true, false},
        {"plugin:sql|execute", "main", false, false},
        {"plugin:sql|nothing", "main", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.window);
        auto admitted =
            tvq::shell::admit(tvq::context::capability_list(), c.key, c.window, c.local);
        EXPECT_EQ(admitted.has_value(), c.admitted);
        // The refusal reads the same whatever the reason, so it doesn't tell whether command,
        // window or origin was at fault.
        if (!c.admitted) {
            EXPECT_EQ(admitted.error().message,
                      std::string("Command ") + c.key + " not allowed by ACL");
        }
    }
}

// The three numbers count for valid texts; for the others they are zeros the test doesn't read.
struct VersionCase {
    const char* text;
    bool valid;
    std::uint64_t major, minor, patch;
};

TEST(SemanticVersion, ParsesOnlyStrictVersions) {
    // 2^64 - 1 still fits a field and 2^64 doesn't. The suffixes in "1.2.3-beta.1+build.5" must
    // parse, but their stored text isn't compared.
    const VersionCase cases[] = {
        {"1.53.133", true, 1, 53, 133},
        {"0.0.0", true, 0, 0, 0},
        {"1.2.3-beta.1+build.5", true, 1, 2, 3},
        {"18446744073709551615.0.0", true, UINT64_MAX, 0, 0},
        {"18446744073709551616.0.0", false, 0, 0, 0},
        {"1.2", false, 0, 0, 0},
        {"1.2.3.4", false, 0, 0, 0},
        {"01.2.3", false, 0, 0, 0},
        {"1.2.3-", false, 0, 0, 0},
        {"1.2.3-be..ta", false, 0, 0, 0},
        {" 1.2.3", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = parse_semantic_version(c.text);
        // ASSERT rather than EXPECT: past this line a valid case is known to have a value to read.
        ASSERT_EQ(v.has_value(), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(v->major, c.major);
        EXPECT_EQ(v->minor, c.minor);
        EXPECT_EQ(v->patch, c.patch);
    }
}

}  // namespace
