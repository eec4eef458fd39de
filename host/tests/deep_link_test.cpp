/*
 * Checks how a launch link is picked out of the program's arguments and how it is then held until
 * it is taken. The table test calls find_deep_link row by row and compares the whole result. The
 * LaunchDeepLink tests share one slot, filled by set_launch_deep_link and emptied by
 * take_launch_deeplink, so both discard any leftover value before they begin.
 */
#include "deep_link.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tvq::host {
namespace {

struct FindCase {
    const char* name;
    // The views point at string literals, so they stay valid for as long as the table is used.
    std::vector<std::string_view> args;
    std::optional<std::string> expected;
};

TEST(FindDeepLink, TakesTheFirstArgumentWithThePrefix) {
    const FindCase cases[] = {
        {"no arguments", {}, std::nullopt},
        {"only the program", {"/opt/tarvoline/tarvoline"}, std::nullopt},
        {"link after the program",
         {"/opt/tarvoline/tarvoline", "ombrix-tvq://handoff?code=1"},
         "ombrix-tvq://handoff?code=1"},
        {"two links: the earlier wins",
         {"tarvoline", "ombrix-tvq://first", "ombrix-tvq://second"},
         "ombrix-tvq://first"},
        {"argument 0 is scanned too",
         {"ombrix-tvq://zero", "ombrix-tvq://one"},
         "ombrix-tvq://zero"},
        {"prefix alone is a link", {"tarvoline", "ombrix-tvq://"}, "ombrix-tvq://"},
        {"upper-case prefix", {"tarvoline", "OMBRIX-TVQ://x"}, std::nullopt},
        {"mixed-case prefix", {"tarvoline", "Ombrix-tvq://x"}, std::nullopt},
        {"one slash", {"tarvoline", "ombrix-tvq:/x"}, std::nullopt},
        {"prefix cut short", {"tarvoline", "ombrix-tvq:"}, std::nullopt},
        {"prefix not at the start",
         {"tarvoline", " ombrix-tvq://x", "--url=ombrix-tvq://y"},
         std::nullopt},
        {"non-matching arguments before the link are skipped",
         {"tarvoline", "--flag", "ombrix-tv://x", "ombrix-tvq://z"},
         "ombrix-tvq://z"},
        {"stored unchanged, without parsing",
         {"tarvoline", "ombrix-tvq:// spaced %20 \xC3\xA6 \xFF"},
         "ombrix-tvq:// spaced %20 \xC3\xA6 \xFF"},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_deep_link(c.args), c.expected);
    }
}

TEST(LaunchDeepLink, TakeHandsTheValueBackOnce) {
    (void)take_launch_deeplink();  // start from an empty slot
    // An empty slot answers nullopt.
    EXPECT_EQ(take_launch_deeplink(), std::nullopt);

    const std::vector<std::string_view> args = {"tarvoline", "ombrix-tvq://"};
    const auto link = find_deep_link(args);
    ASSERT_TRUE(link.has_value());
    // The prefix alone is stored, so a link with nothing after it must also survive the round
    // trip.
    set_launch_deep_link(*link);

    EXPECT_EQ(take_launch_deeplink(), std::optional<std::string>("ombrix-tvq://"));
    EXPECT_EQ(take_launch_deeplink(), std::nullopt);
}

TEST(LaunchDeepLink, ConcurrentTakesHandTheValueToExactlyOne) {
    (void)take_launch_deeplink();
    set_launch_deep_link("ombrix-tvq://once");

    std::atomic<int> received{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            // A thread that finds the slot empty gets nullopt and does not count; two threads
            // receiving the same value would make the total 2.
            if (const auto link = take_launch_deeplink()) {
                EXPECT_EQ(*link, "ombrix-tvq://once");
                ++received;
            }
        });
    }
    for (std::thread& t : threads) {
        // Joining before the count is read means no take is still running, and the captured locals
        // outlive the threads.
        t.join();
    }
    EXPECT_EQ(received.load(), 1);
}

}  // namespace
}  // namespace tvq::host
