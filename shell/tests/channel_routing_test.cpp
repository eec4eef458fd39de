// Where the command channel sends a call: by the page's origin, the calling window and the
// capability list, as the channel sees them when a message arrives.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tvq/shell/capabilities.hpp"

namespace tvq::shell {
namespace {

// The asset origin these tests give the shell.
constexpr std::string_view own_origin = "app://localhost";

// The windows "main" and "quickchat" may call two plug-in commands from the asset origin; any
// origin may call one more.
constexpr std::array<std::string_view, 2> windows = {"main", "quickchat"};
constexpr std::array<std::string_view, 2> local_commands = {"plugin:event|listen",
                                                            "plugin:sql|select"};
constexpr std::array<std::string_view, 1> any_origin_commands = {"plugin:app|version"};
// Both entries name the same windows and differ in the origin rule: listening and selecting need
// the asset origin, asking for the version does not. The window is checked in either case, so the
// second entry is open to foreign origins but not to unknown windows.
constexpr std::array<Capability, 2> capabilities = {
    Capability{.windows = windows, .local_only = true, .commands = local_commands},
    Capability{.windows = windows, .local_only = false, .commands = any_origin_commands},
};
constexpr CapabilityList list{.capabilities = capabilities};

struct RouteCase {
    const char* name;
    std::string_view command;
    std::string_view window;
    std::string_view origin;
    // The route taken: "program", or "PLUGIN COMMAND"; or the refusal text.
    std::string expected;
};

// Folds the three outcomes into one string, so a case needs a single expected value. The order
// matters: the route may be read only when there is no error, and plugin and command are used only
// when the route is not the program's.
std::string describe(const Result<CallRoute>& route) {
    if (!route)
        return route.error().message;
    if (route->program)
        return "program";
    return std::string(route->plugin) + " " + std::string(route->command);
}

TEST(ChannelRouting, RefusesForeignOriginsAndUnknownWindows) {
    const RouteCase cases[] = {
        {"a program command from the asset origin", "take_launch_deeplink", "main",
         "app://localhost", "program"},
        {"a program command from the quick-chat window", "take_launch_deeplink", "quickchat",
         "app://localhost", "program"},
        {"a program command from a foreign origin", "take_launch_deeplink", "main",
         "https://evil.example", "Command take_launch_deeplink not allowed by ACL"},
        {"a program command from a look-alike origin", "store_credential", "main",
         "app://localhost.evil", "Command store_credential not allowed by ACL"},
        {"a program command from a page without an address", "get_credential", "main", "",
         "Command get_credential not allowed by ACL"},
        {"a plug-in command from the asset origin", "plugin:sql|select", "main", "app://localhost",
         "sql select"},
        {"a plug-in command from a foreign origin", "plugin:sql|select", "main",
         "https://evil.example", "Command plugin:sql|select not allowed by ACL"},
        {"a plug-in command granted to any origin", "plugin:app|version", "quickchat",
         "https://evil.example", "app version"},
        {"a plug-in command from an unknown window", "plugin:sql|select", "evil", "app://localhost",
         "Command plugin:sql|select not allowed by ACL"},
        {"a window label that only begins like a known one", "plugin:sql|select", "main2",
         "app://localhost", "Command plugin:sql|select not allowed by ACL"},
        {"a window without a label", "plugin:app|version", "", "app://localhost",
         "Command plugin:app|version not allowed by ACL"},
        {"a plug-in command nobody was granted", "plugin:sql|execute", "main", "app://localhost",
         "Command plugin:sql|execute not allowed by ACL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(route_call(&list, c.command, c.window, c.origin, own_origin)), c.expected);
    }
}

// A null list grants nothing, not even the command that any origin may call. Program commands do
// not depend on the list and still pass.
TEST(ChannelRouting, WithoutACapabilityListNoPluginCommandPasses) {
    EXPECT_EQ(describe(route_call(nullptr, "plugin:app|version", "main", own_origin, own_origin)),
              "Command plugin:app|version not allowed by ACL");
    EXPECT_EQ(describe(route_call(nullptr, "take_launch_deeplink", "main", own_origin, own_origin)),
              "program");
}

// The name comes from the page and can be of any length, so the message keeps the first 200 of
// these 100000 characters and marks the cut with one ellipsis. Without the "plugin:" prefix the
// name is treated as a program command, and the foreign origin gets it refused.
TEST(ChannelRouting, ARefusalEchoesNoMoreThanTwoHundredCharactersOfTheName) {
    const std::string name(100000, 'x');
    const std::string text = describe(route_call(&list, name, "main", "https://evil.example", own_origin));
    EXPECT_EQ(text, "Command " + std::string(200, 'x') + "\u2026 not allowed by ACL");
}

TEST(ChannelRouting, OnlyPagesOfTheAssetOriginAreOwn) {
    const struct {
        const char* uri;
        bool own;
    } cases[] = {
        {"app://localhost", true},
        {"app://localhost/", true},
        {"app://localhost/index.html?x=1#y", true},
        {"app://localhost?x", true},
        {"app://localhost#x", true},
        {"app://localhost.evil/", false},
        {"app://localhost:8080/", false},
        {"app://localhost@evil/", false},
        {"app://localhostx/", false},
        {"https://localhost/", false},
        {"APP://localhost/", false},
        {"about:blank", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        // The last case has a null address, which is replaced here by a readable label for the
        // trace.
        SCOPED_TRACE(c.uri ? c.uri : "(none)");
        EXPECT_EQ(is_own_origin(own_origin, c.uri), c.own);
    }
}

}  // namespace
}  // namespace tvq::shell
