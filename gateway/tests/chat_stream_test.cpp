// stream_chat_request against the stand-in proxy's streamed chat completions, with its stream
// faults, recording the events the command emits.
#include "chat_stream.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <thread>

#include "devservices_client.hpp"

namespace tvq::gateway {
namespace {

using testing::control;
using testing::portal;
using testing::proxy;

struct Event {
    std::string name;
    nlohmann::json payload;
};

// The events in the order emitted.
class Recorder {
  public:
    Recorder() {
        m_sink.connect([this](std::string name, nlohmann::json payload) {
            std::lock_guard lock(m_mutex);
            m_events.push_back({std::move(name), std::move(payload)});
            m_changed.notify_all();
        });
    }
    const EventSink& sink() const { return m_sink; }
    std::vector<Event> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : events())
            out.push_back(e.name);
        return out;
    }
    // Waits until `count` chunk events have arrived.
    void wait_for_chunks(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            return std::count_if(m_events.begin(), m_events.end(), [](const Event& e) {
                       return e.name == "chat-stream-chunk";
                   }) >= static_cast<std::ptrdiff_t>(count);
        });
    }
    // The assistant text of the chunk events.
    std::string text() const {
        std::string out;
        for (const auto& e : events()) {
            if (e.name != "chat-stream-chunk")
                continue;
            auto chunk = nlohmann::json::parse(e.payload.get<std::string>());
            const auto& delta = chunk["choices"][0]["delta"];
            if (delta.contains("content") && delta["content"].is_string())
                out += delta["content"].get<std::string>();
        }
        return out;
    }

  private:
    EventSink m_sink;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

class ChatStream : public ::testing::Test {
  protected:
    void SetUp() override {
        control("POST", "/reset");
        auto tokens = control("POST", "/tokens", nlohmann::json::object());
        const std::string access = tokens["access_token"];
        auto key = http_request({portal("/api/account/tarvo-key?app=tvq"),
                                 "GET",
                                 {{"Authorization", "Bearer " + access}},
                                 {}});
        ASSERT_TRUE(key) << key.error().message;
        m_key = nlohmann::json::parse((*key)["body"].get<std::string>())["tarvoKey"];
    }

    ApiRequest chat(const std::string& prompt = "Hello there") const {
        nlohmann::json body = {{"model", "gpt-4o-mini"},
                               {"stream", true},
                               {"messages", {{{"role", "user"}, {"content", prompt}}}}};
        return {proxy("/v1/chat/completions"),
                "get",
                {{"X-Tarvo-Key", m_key}, {"Content-Type", "application/json"}},
                body.dump()};
    }

    static void stream_fault(nlohmann::json faults) {
        control("POST", "/faults",
                {{"path", "/v1/chat/completions"}, {"stream", std::move(faults)}});
    }

    std::string m_key;
};

void expect_clean_stream(const Recorder& recorder) {
    const auto names = recorder.names();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "chat-stream-headers");
    EXPECT_EQ(names.back(), "chat-stream-done");
    EXPECT_EQ(std::count(names.begin(), names.end(), "chat-stream-done"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "chat-stream-error"), 0);
    EXPECT_EQ(recorder.events().back().payload, "");
}

TEST_F(ChatStream, FaultsOfTheBodyGiveTheSameText) {
    const std::string text = "Blåbær ½ € ✓ 😀 — ferdig. Ønsker du mer?";
    const nlohmann::json rows[] = {
        {{"text", text}},
        {{"text", text}, {"splitLines", true}, {"pieceDelayMs", 5}},
        {{"text", text}, {"splitUtf8", true}, {"pieceDelayMs", 5}},
        {{"text", text}, {"crlf", true}},
        {{"text", text}, {"noise", true}},
        {{"text", text}, {"crlf", true}, {"splitUtf8", true}, {"noise", true}, {"pieceDelayMs", 5}},
    };
    for (const auto& faults : rows) {
        SCOPED_TRACE(faults.dump());
        stream_fault(faults);
        Recorder recorder;
        ChatStreams streams(recorder.sink());
        auto result = streams.stream(chat());
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_TRUE(result->is_null());
        expect_clean_stream(recorder);
        EXPECT_EQ(recorder.text(), text);
        const nlohmann::json headers = recorder.events().front().payload;
        EXPECT_EQ(headers["content-type"].get<std::string>().rfind("text/event-stream", 0), 0u);
    }
}

TEST_F(ChatStream, LastLineWithoutLineFeedIsDropped) {
    stream_fault({{"text", "abc"}, {"tailWithoutLf", true}});
    Recorder recorder;
    ChatStreams streams(recorder.sink());
    ASSERT_TRUE(streams.stream(chat()));
    expect_clean_stream(recorder);
    EXPECT_EQ(recorder.text(), "abc");
}

TEST_F(ChatStream, ErrorStatus) {
    control("POST", "/faults",
            {{"path", "/v1/chat/completions"}, {"preset", "insufficient_balance"}});
    Recorder recorder;
    ChatStreams streams(recorder.sink());
    auto result = streams.stream(chat());
    ASSERT_TRUE(result);
    ASSERT_EQ(recorder.names(),
              (std::vector<std::string>{"chat-stream-error", "chat-stream-done"}));
    const std::string raw = recorder.events()[0].payload;
    EXPECT_TRUE(raw.starts_with("{\"body\":")) << raw;
    const auto error = nlohmann::json::parse(raw);
    EXPECT_EQ(error["status"], 402);
    EXPECT_TRUE(nlohmann::json::parse(error["body"].get<std::string>()).is_object());
    EXPECT_EQ(raw, error.dump());  // compact, keys sorted
}

// The prompt goes only where the approved-API rule allows: a redirect to any other host, public or
// not, is answered as the error status it is and nothing is sent on.
TEST_F(ChatStream, RedirectsLeavingTheApprovedHostsAreNotFollowed) {
    const std::string targets[] = {"https://example.com/v1/chat/completions",
                                   "https://127.0.0.1:47444/v1/chat/completions",
                                   "http://proxy.localhost:47444/v1/chat/completions"};
    for (const int status : {307, 308}) {
        for (const auto& target : targets) {
            SCOPED_TRACE(fmt::format("{} to {}", status, target));
            control("DELETE", "/faults");
            control("POST", "/faults",
                    {{"path", "/v1/chat/completions"},
                     {"status", status},
                     {"headers", {{"Location", target}}},
                     {"body", ""}});
            Recorder recorder;
            ChatStreams streams(recorder.sink());
            auto result = streams.stream(chat());
            ASSERT_TRUE(result) << result.error().message;
            ASSERT_EQ(recorder.names(),
                      (std::vector<std::string>{"chat-stream-error", "chat-stream-done"}));
            const auto error = nlohmann::json::parse(recorder.events()[0].payload.get<std::string>());
            EXPECT_EQ(error["status"], status);
        }
    }
}

TEST_F(ChatStream, RedirectsWithinTheApprovedHostsAreFollowed) {
    control("POST", "/faults",
            {{"path", "/v1/chat/completions"},
             {"status", 307},
             {"headers", {{"Location", portal("/__echo")}}},
             {"body", ""}});
    Recorder recorder;
    ChatStreams streams(recorder.sink());
    ASSERT_TRUE(streams.stream(chat()));
    const auto names = recorder.names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "chat-stream-headers");
    EXPECT_EQ(names.back(), "chat-stream-done");
}

TEST_F(ChatStream, CutConnection) {
    stream_fault({{"cutAfter", 2}});
    Recorder recorder;
    ChatStreams streams(recorder.sink());
    ASSERT_TRUE(streams.stream(chat()));
    const auto events = recorder.events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().name, "chat-stream-headers");
    EXPECT_EQ(events[events.size() - 2].name, "chat-stream-error");
    EXPECT_EQ(events.back().name, "chat-stream-done");
    const std::string raw = events[events.size() - 2].payload;
    EXPECT_TRUE(raw.starts_with("{\"detail\":")) << raw;
    EXPECT_TRUE(raw.ends_with(",\"kind\":\"stream_io\"}")) << raw;
}

TEST_F(ChatStream, AbortEndsAStalledStreamAtOnce) {
    stream_fault({{"stallAfter", 2}});
    Recorder recorder;
    ChatStreams streams(recorder.sink());
    auto running = std::async(std::launch::async, [&] { return streams.stream(chat()); });
    recorder.wait_for_chunks(2);
    streams.abort();
    auto result = running.get();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->is_null());
    const auto names = recorder.names();
    EXPECT_EQ(names.back(), "chat-stream-done");
    EXPECT_EQ(std::count(names.begin(), names.end(), "chat-stream-error"), 0);
}

TEST_F(ChatStream, AnEarlierAbortDoesNotReachALaterStream) {
    Recorder recorder;
    ChatStreams streams(recorder.sink());
    streams.abort();  // nothing runs
    stream_fault({{"text", "still here"}});
    ASSERT_TRUE(streams.stream(chat()));
    expect_clean_stream(recorder);
    EXPECT_EQ(recorder.text(), "still here");
}

TEST_F(ChatStream, RefusedOrUnsentRequestsEmitNothing) {
    Recorder recorder;
    ChatStreams streams(recorder.sink());
    auto refused = streams.stream({"https://example.com/v1/chat/completions", "POST", {}, "{}"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.error().message,
        "Refusing stream request to unapproved host: https://example.com/v1/chat/completions");
    auto unsent = streams.stream({"https://proxy.localhost:1/v1", "POST", {}, "{}"});
    ASSERT_FALSE(unsent);
    EXPECT_TRUE(unsent.error().message.starts_with("Request failed: "));
    EXPECT_TRUE(unsent.error().message.ends_with(" (url: https://proxy.localhost:1/v1)"));
    EXPECT_TRUE(recorder.events().empty());
}

}  // namespace
}  // namespace tvq::gateway
