// Events on their way to the pages: queued from any thread in order, handed over in one script per
// window per flush, and run in the page's script engine (JavaScriptCore, no display needed) as one
// listener call per event, in order.

#include "event_queue.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <thread>
#include <vector>

namespace tvq::shell {
namespace {

constexpr std::string_view channel = "__CHANNEL__";

// Runs `script` in a fresh engine whose listener table records every call, and answers the record
// as JSON text: [[name, payload], ...]. `throw_on`: an event name the table throws on after
// recording it.
std::string run_in_page(const std::string& script, const std::string& throw_on = "") {
    JSCContext* context = jsc_context_new();
    const std::string setup =
        "var window = globalThis; var seen = []; window.__CHANNEL__ = { event(name, payload) { "
        "seen.push([name, payload]); if (name === " +
        nlohmann::json(throw_on).dump() + ") throw new Error('listener failed'); } };";
    g_object_unref(jsc_context_evaluate(context, setup.c_str(), -1));
    JSCValue* result = jsc_context_evaluate(context, script.c_str(), -1);
    JSCException* exception = jsc_context_get_exception(context);
    EXPECT_EQ(exception, nullptr) << (exception ? jsc_exception_get_message(exception) : "");
    EXPECT_TRUE(jsc_value_is_undefined(result));  // never a Promise, nor anything else
    g_object_unref(result);
    JSCValue* record = jsc_context_evaluate(context, "JSON.stringify(seen)", -1);
    char* text = jsc_value_to_string(record);
    std::string out = text;
    g_free(text);
    g_object_unref(record);
    g_object_unref(context);
    return out;
}

TEST(EventQueue, OnlyTheFirstPushOfABatchAsksForAFlush) {
    EventQueue queue;
    EXPECT_TRUE(queue.push(std::nullopt, "a", 1));
    EXPECT_FALSE(queue.push(std::nullopt, "b", 2));
    EXPECT_FALSE(queue.push("main", "c", 3));
    EXPECT_EQ(queue.take().size(), 3U);
    EXPECT_TRUE(queue.take().empty());
    EXPECT_TRUE(queue.push(std::nullopt, "d", 4));  // a new batch
}

TEST(EventQueue, EachWindowGetsItsEventsInOrderInOneScript) {
    EventQueue queue;
    (void)queue.push(std::nullopt, "chat-stream-chunk", "one");
    (void)queue.push("quickchat", "to-quickchat", nlohmann::json{{"n", 1}});
    (void)queue.push(std::nullopt, "chat-stream-chunk", "two");
    (void)queue.push("main", "to-main", nullptr);
    (void)queue.push(std::nullopt, "chat-stream-done", "");
    const std::vector<QueuedEvent> events = queue.take();

    EXPECT_EQ(run_in_page(batch_script(channel, "main", events)),
              R"([["chat-stream-chunk","one"],["chat-stream-chunk","two"],["to-main",null],)"
              R"(["chat-stream-done",""]])");
    EXPECT_EQ(run_in_page(batch_script(channel, "quickchat", events)),
              R"([["chat-stream-chunk","one"],["to-quickchat",{"n":1}],)"
              R"(["chat-stream-chunk","two"],["chat-stream-done",""]])");
    EXPECT_EQ(batch_script(channel, "other", {{"main", "\"x\"", "1"}}), "");
}

TEST(EventQueue, AThrowingListenerTableStillGetsTheNextEvent) {
    EventQueue queue;
    for (const char* name : {"a", "b", "c"})
        (void)queue.push(std::nullopt, name, name);
    EXPECT_EQ(run_in_page(batch_script(channel, "main", queue.take()), "b"),
              R"([["a","a"],["b","b"],["c","c"]])");
}

TEST(EventQueue, NamesAndPayloadsCannotBreakOutOfTheScript) {
    const std::vector<std::string> hostile = {
        "\"]); seen.push('injected'); ([\"", "</script>",         "\u2028\u2029", "\\", "`${1}`",
        std::string("nul\0inside", 10),      "\xff\xfe not UTF-8"};
    EventQueue queue;
    nlohmann::json expected = nlohmann::json::array();
    for (const std::string& text : hostile) {
        (void)queue.push(std::nullopt, text, text);
        // Text that is not UTF-8 crosses with its bad bytes replaced.
        const std::string sent =
            nlohmann::json::parse(
                nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace))
                .get<std::string>();
        expected.push_back({sent, sent});
    }
    EXPECT_EQ(run_in_page(batch_script(channel, "main", queue.take())), expected.dump());
}

// Several streams emit at once: every event arrives once, each thread's in its order, and the
// batches asked for add up to what was pushed.
TEST(EventQueue, PushesFromManyThreadsKeepEachThreadsOrder) {
    EventQueue queue;
    constexpr int threads = 4;
    constexpr int per_thread = 5000;
    std::vector<std::thread> workers;
    std::vector<QueuedEvent> taken;
    std::atomic<int> flushes_asked{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&queue, &flushes_asked, t] {
            for (int i = 0; i < per_thread; ++i) {
                if (queue.push(std::nullopt, std::to_string(t), i))
                    ++flushes_asked;
            }
        });
    }
    int flushes = 0;
    while (static_cast<int>(taken.size()) < threads * per_thread) {
        std::vector<QueuedEvent> batch = queue.take();
        if (batch.empty())
            continue;
        ++flushes;
        taken.insert(taken.end(), batch.begin(), batch.end());
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(flushes_asked.load(), flushes);
    std::vector<int> next(threads, 0);
    for (const QueuedEvent& event : taken) {
        const int t = nlohmann::json::parse(event.name).get<std::string>()[0] - '0';
        EXPECT_EQ(std::stoi(event.payload), next[t]++);
    }
    EXPECT_EQ(next, std::vector<int>(threads, per_thread));
}

}  // namespace
}  // namespace tvq::shell
