// The network's commands through the dispatcher with their real bodies, against a stand-in portal
// that holds every request unanswered: the held transfers occupy none of the workers, so a file
// command and a quick request beside them answer at once; the exit then answers every held call.
// The exit's abort is one way for the whole process: this test has an executable of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "captured_call.hpp"
#include "command_table.hpp"
#include "commands.hpp"
#include "devservices_client.hpp"
#include "event_sink.hpp"
#include "http_client.hpp"
#include "test_files.hpp"

namespace tvq::host {
namespace {

using gateway::testing::control;
using gateway::testing::portal;
using nlohmann::json;
using namespace std::chrono_literals;

// Far below the minute a held request waits before it fails; only a broken run reaches it.
constexpr auto liveness_bound = 20s;

using test_support::Captured;

std::shared_ptr<Captured> dispatch(CommandDispatcher& dispatcher, std::string command, json args) {
    auto into = std::make_shared<Captured>();
    shell::Call call = test_support::make_call(std::move(command), std::move(args), into);
    EXPECT_TRUE(dispatcher.dispatch(call));
    return into;
}

json get(const std::string& url) {
    return {{"req", {{"url", url}, {"method", "GET"}, {"headers", json::object()}}}};
}

class NetworkCommands : public test_support::ScratchDirTest {};

TEST_F(NetworkCommands, HeldTransfersLeaveTheWorkersToOtherCommands) {
    control("POST", "/reset");
    control("POST", "/faults", {{"path", "/__echo/held"}, {"hang", true}, {"times", nullptr}});
    gateway::EventSink events;
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 2});
    install_command_bodies(dispatcher, events);

    // Many more held calls than workers, of every network command that goes to the portal.
    std::vector<std::shared_ptr<Captured>> held;
    for (int i = 0; i < 12; ++i)
        held.push_back(
            dispatch(dispatcher, "http_request", get(portal("/__echo/held?n=" + std::to_string(i)))));
    held.push_back(dispatch(dispatcher, "upload_attachment",
                            {{"url", portal("/__echo/held?n=upload")},
                             {"token", ""},
                             {"filename", "a.txt"},
                             {"data", json::array({104, 105})}}));
    held.push_back(dispatch(dispatcher, "stream_chat_request", get(portal("/__echo/held?n=stream"))));
    const int expected = static_cast<int>(held.size());
    const auto give_up = std::chrono::steady_clock::now() + liveness_bound;
    while (gateway::testing::fault_calls_taken() < expected) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the held calls never arrived";
        std::this_thread::sleep_for(20ms);
    }

    test_support::write_file(root() / "a.txt", "a");
    auto listed = dispatch(dispatcher, "fs_list_directory", {{"path", root().string()}});
    ASSERT_TRUE(listed->wait(liveness_bound)) << "the file command waited behind the held transfers";
    ASSERT_EQ(listed->answer->index(), 0U) << std::get<1>(*listed->answer);
    EXPECT_EQ(std::get<0>(*listed->answer).size(), 1U);

    auto quick = dispatch(dispatcher, "http_request", get(portal("/__echo")));
    ASSERT_TRUE(quick->wait(liveness_bound));
    ASSERT_EQ(quick->answer->index(), 0U) << std::get<1>(*quick->answer);
    EXPECT_EQ(std::get<0>(*quick->answer)["status"], 200);

    for (const auto& call : held)
        EXPECT_FALSE(call->has_answer());

    // The exit answers every held call before it returns.
    gateway::abort_all_transfers();
    for (int i = 0; i < expected; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(held[i]->has_answer());
        const std::string text = i < 12 ? "Request failed: the program is closing (url: " +
                                                 portal("/__echo/held?n=" + std::to_string(i)) +
                                                 ", method: GET)"
                                   : i == 12 ? "Upload failed: the program is closing (url: " +
                                                   portal("/__echo/held?n=upload") + ")"
                                             : "";
        if (i < 13)
            EXPECT_EQ(*held[i]->answer, shell::Answer(text));
        else  // an accepted stream ends with its events and answers null
            EXPECT_EQ(*held[i]->answer, shell::Answer(nlohmann::ordered_json(nullptr)));
    }
    dispatcher.shutdown();
}

}  // namespace
}  // namespace tvq::host
