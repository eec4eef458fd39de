// A responder made on the main thread answers there, and lets go of what its sink holds there,
// whichever thread answers and whichever drops the last copy.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tvq/shell/call.hpp"

namespace tvq::shell {
namespace {

// The tasks posted to the main thread, run when the test says so.
class MainQueue {
  public:
    void post(std::function<void()> task) {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        m_changed.notify_all();
    }
    void run_one() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_tasks.empty(); });
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        task();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
};

// Stands for the page's reply: records the thread that releases it.
class Held {
  public:
    explicit Held(std::thread::id* released_on) : m_released_on(released_on) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { *m_released_on = std::this_thread::get_id(); }

  private:
    std::thread::id* m_released_on;
};

struct Seen {
    std::optional<std::string> answer;
    std::thread::id answered_on;
    std::thread::id released_on;
};

Responder make(MainQueue& queue, Seen& seen) {
    auto held = std::make_shared<Held>(&seen.released_on);
    return responder_on_this_thread(
        [&queue](std::function<void()> task) { queue.post(std::move(task)); },
        [&seen, held](const Answer& answer) {
            seen.answer = answer.index() == 0 ? std::get<0>(answer).dump() : std::get<1>(answer);
            seen.answered_on = std::this_thread::get_id();
        });
}

TEST(ResponderOnThisThread, AWorkerThatOutlivesTheAnswerReleasesNothing) {
    MainQueue queue;
    Seen seen;
    std::mutex mutex;
    std::condition_variable changed;
    bool delivered = false;
    {
        Responder responder = make(queue, seen);
        std::thread worker([&, copy = responder] {
            copy.resolve(42);
            // The worker keeps its copy until the main thread has answered, as a loaded
            // machine may make it; it then holds the last copy of the sink.
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return delivered; });
        });
        responder = Responder([](Answer) {});  // the main thread's copy goes first
        queue.run_one();
        {
            std::lock_guard lock(mutex);
            delivered = true;
        }
        changed.notify_all();
        worker.join();
    }
    EXPECT_EQ(seen.answer, "42");
    EXPECT_EQ(seen.answered_on, std::this_thread::get_id());
    EXPECT_EQ(seen.released_on, std::this_thread::get_id());
}

TEST(ResponderOnThisThread, AnsweredOnTheMainThreadAtOnce) {
    MainQueue queue;
    Seen seen;
    make(queue, seen).reject("no");
    EXPECT_EQ(seen.answer, "no");
    EXPECT_EQ(seen.released_on, std::this_thread::get_id());
}

TEST(ResponderOnThisThread, DroppedUnansweredOnAWorkerIsRejectedOnTheMainThread) {
    MainQueue queue;
    Seen seen;
    std::thread([copy = make(queue, seen)] {}).join();
    EXPECT_FALSE(seen.answer);
    queue.run_one();
    EXPECT_EQ(seen.answer, "the command ended without an answer");
    EXPECT_EQ(seen.answered_on, std::this_thread::get_id());
    EXPECT_EQ(seen.released_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace tvq::shell
