// The program's exit: abort_all_transfers() ends a request its peer holds, a stream waiting for its
// next line and a sign-in wait at once, and no transfer starts afterwards. The switch is one way
// for the whole process, so these cases live in an executable of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "chat_stream.hpp"
#include "devservices_client.hpp"
#include "http_client.hpp"
#include "http_commands.hpp"
#include "sign_in.hpp"

namespace tvq::gateway {
namespace {

using testing::control;
using testing::portal;
using testing::proxy;

void wait_for_faults_used(int count) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (testing::fault_calls_taken() < count) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the held calls never arrived";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST(Quit, AbortEndsEveryTransferInFlightAndAnyLaterOne) {
    control("POST", "/reset");
    auto tokens = control("POST", "/tokens", nlohmann::json::object());
    auto key =
        http_request({portal("/api/account/tarvo-key?app=tvq"),
                      "GET",
                      {{"Authorization", "Bearer " + tokens["access_token"].get<std::string>()}},
                      {}});
    ASSERT_TRUE(key) << key.error().message;
    const std::string tarvo_key =
        nlohmann::json::parse((*key)["body"].get<std::string>())["tarvoKey"];
    // A request the portal holds for ten minutes, and a stream that stops after two lines.
    // Rules that stay (times: null) keep counting the calls they took.
    control("POST", "/faults", {{"path", "/__echo/held"}, {"delayMs", 600000}, {"times", nullptr}});
    control(
        "POST", "/faults",
        {{"path", "/v1/chat/completions"}, {"stream", {{"stallAfter", 2}}}, {"times", nullptr}});

    auto held = std::async(std::launch::async, [] {
        return http_request({portal("/__echo/held"), "POST", {}, "{}"});
    });
    EventSink sink;
    ChatStreams streams(sink);
    const nlohmann::json body = {{"model", "gpt-4o-mini"},
                                 {"stream", true},
                                 {"messages", {{{"role", "user"}, {"content", "Hi"}}}}};
    auto stream = std::async(std::launch::async, [&] {
        return streams.stream({proxy("/v1/chat/completions"),
                               "POST",
                               {{"X-Tarvo-Key", tarvo_key}, {"Content-Type", "application/json"}},
                               body.dump()});
    });
    SignIn sign_in([](const std::string&) -> Result<void> { return {}; });
    auto waiting = std::async(std::launch::async, [&] {
        return sign_in.login(
            "https://portal.localhost:47443/connect/authorize?client_id=tvq-desktop", 600);
    });
    wait_for_faults_used(2);

    abort_all_transfers();
    // Each ends now, not when its peer lets go; ten seconds only bound a broken run.
    for (auto* pending : {&held, &stream})
        ASSERT_EQ(pending->wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);

    auto held_result = held.get();
    ASSERT_FALSE(held_result);
    EXPECT_EQ(held_result.error().message, "Request failed: the program is closing (url: " +
                                               portal("/__echo/held") + ", method: POST)");
    auto stream_result = stream.get();
    EXPECT_TRUE(stream_result) << stream_result.error().message;
    auto sign_in_result = waiting.get();
    ASSERT_FALSE(sign_in_result);
    EXPECT_TRUE(transfers_aborted());

    // Later transfers never start.
    auto later = http_request({portal("/__echo"), "GET", {}, {}});
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().message, "Request failed: the program is closing (url: " +
                                         portal("/__echo") + ", method: GET)");
}

}  // namespace
}  // namespace tvq::gateway
