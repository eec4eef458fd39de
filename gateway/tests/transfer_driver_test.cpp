// The transfer driver over real TLS against the stand-in portal: transfers that a silent peer
// holds cost it no more than a socket each, so a quick one beside them answers at once; a stop
// asked for ends a held transfer at once, a deadline ends it in time, and closing the driver ends
// every transfer with its outcome and refuses later ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devservices_client.hpp"
#include "http_client.hpp"

namespace tvq::gateway {
namespace {

using namespace std::chrono_literals;
using testing::control;
using testing::portal;

constexpr auto bound = 20s;  // only bounds a broken run

// The outcomes of the transfers a test started, as they arrive.
struct Outcomes {
    // Guards arrived, which the driver's thread fills while the test's thread counts and waits.
    std::mutex mutex;
    std::condition_variable changed;
    // Tests index this without the lock only once the outcomes they expect are in, after
    // wait_for() or close().
    std::vector<ExchangeOutcome> arrived;

    ExchangeDone collect() {
        return [this](ExchangeOutcome outcome) {
            const std::lock_guard lock(mutex);
            arrived.push_back(std::move(outcome));
            changed.notify_all();
        };
    }
    std::size_t count() {
        const std::lock_guard lock(mutex);
        return arrived.size();
    }
    // Returns false if fewer than n outcomes came within the bound. The predicate is checked
    // before sleeping, so an outcome that arrived earlier is not missed.
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [&] { return arrived.size() >= n; });
    }
};

// The result of the parse is taken without a check, so the address passed in has to be a valid
// URL.
OutgoingRequest get(const std::string& url) {
    return {Url::parse(url).value(), "GET", {}, std::nullopt};
}

// Polls the portal's count until it has taken that many held requests. ASSERT_LT needs a function
// that returns void, hence no result here.
void wait_for_held(int count) {
    const auto give_up = std::chrono::steady_clock::now() + bound;
    while (testing::fault_calls_taken() < count) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the held requests never arrived";
        std::this_thread::sleep_for(20ms);
    }
}

class TransferDriverTest : public ::testing::Test {
  protected:
    // Tests compare the portal's count of held calls with exact numbers, so each begins with a
    // reset. The fault is posted after it and matches the path whatever the query, which lets the
    // tests number their requests with ?n=.
    void SetUp() override {
        control("POST", "/reset");
        control("POST", "/faults", {{"path", "/__echo/held"}, {"hang", true}, {"times", nullptr}});
    }
};

TEST_F(TransferDriverTest, ManyHeldTransfersLeaveAQuickOneToAnswer) {
    TransferDriver driver;
    Outcomes held;
    constexpr int many = 64;
    for (int i = 0; i < many; ++i)
        ASSERT_TRUE(driver.start(get(portal("/__echo/held?n=" + std::to_string(i))), {},
                                 held.collect()));
    // Without this wait the quick transfer could be answered before the others were really being
    // held, and the test would prove nothing.
    wait_for_held(many);

    Outcomes quick;
    ASSERT_TRUE(driver.start(get(portal("/__echo")), {}, quick.collect()));
    ASSERT_TRUE(quick.wait_for(1));
    EXPECT_EQ(quick.arrived[0].kind, ExchangeOutcome::Kind::completed) << quick.arrived[0].error;
    EXPECT_EQ(quick.arrived[0].head.status, 200);
    // Still zero after the quick answer, so the quick transfer did not have to wait for a held one
    // to end.
    EXPECT_EQ(held.count(), 0U);

    // Closing ends every held one, each with its outcome, before close() returns.
    driver.close();
    // Counted without waiting: close() has to have delivered the 64 outcomes by the time it
    // returns.
    ASSERT_EQ(held.count(), static_cast<std::size_t>(many));
    for (const ExchangeOutcome& outcome : held.arrived) {
        EXPECT_EQ(outcome.kind, ExchangeOutcome::Kind::stopped);
        EXPECT_EQ(outcome.error, closing_text);
    }

    // A later transfer is answered at once, on the caller's thread, and never sent.
    const auto caller = std::this_thread::get_id();
    // Plain variables are enough, since the callback is expected to run inside start() on this
    // same thread.
    std::thread::id answered_on;
    ExchangeOutcome later;
    // start() still returns true after closing; the refusal is reported through the outcome alone.
    ASSERT_TRUE(driver.start(get(portal("/__echo/held?n=late")), {}, [&](ExchangeOutcome o) {
        answered_on = std::this_thread::get_id();
        later = std::move(o);
    }));
    EXPECT_EQ(answered_on, caller);
    EXPECT_EQ(later.kind, ExchangeOutcome::Kind::stopped);
    EXPECT_EQ(later.error, closing_text);
    // Still 64 and not 65, which shows that the late request never reached the portal.
    EXPECT_EQ(testing::fault_calls_taken(), many);
}

TEST_F(TransferDriverTest, AStopAskedForEndsAHeldTransferAtOnceAndNoOther) {
    TransferDriver driver;
    // Atomic because the test's thread sets it while the driver may be reading it through
    // should_stop.
    std::atomic<bool> stop{false};
    ExchangeOptions stoppable;
    stoppable.should_stop = [&stop] { return stop.load(); };
    Outcomes stopped;
    Outcomes other;
    ASSERT_TRUE(driver.start(get(portal("/__echo/held?n=1")), stoppable, stopped.collect()));
    ASSERT_TRUE(driver.start(get(portal("/__echo/held?n=2")), {}, other.collect()));
    // Both requests must be in the portal's hands first, so that the stop meets a transfer already
    // under way.
    wait_for_held(2);

    // The flag is set before the wakeup, so a check that the wakeup prompts already sees true.
    stop.store(true);
    driver.wakeup();
    ASSERT_TRUE(stopped.wait_for(1));
    EXPECT_EQ(stopped.arrived[0].kind, ExchangeOutcome::Kind::stopped);
    // An asked-for stop carries an empty error, whereas closing the driver reports the same kind
    // with closing_text.
    EXPECT_EQ(stopped.arrived[0].error, "");
    EXPECT_EQ(other.count(), 0U);
    driver.close();
    EXPECT_EQ(other.count(), 1U);
}

TEST_F(TransferDriverTest, TimeLimitsEndTheirOwnTransferOnly) {
    TransferDriver driver;
    ExchangeOptions deadline;
    // A deadline is a point in time, so its second starts running here, before start(); the stall
    // limit below is a length of time.
    deadline.deadline = std::chrono::steady_clock::now() + 1s;
    ExchangeOptions stall;
    stall.stall_timeout = 1s;
    Outcomes past_deadline;
    Outcomes stalled;
    Outcomes other;
    ASSERT_TRUE(driver.start(get(portal("/__echo/held?n=1")), deadline, past_deadline.collect()));
    ASSERT_TRUE(driver.start(get(portal("/__echo/held?n=2")), stall, stalled.collect()));
    ASSERT_TRUE(driver.start(get(portal("/__echo/held?n=3")), {}, other.collect()));
    ASSERT_TRUE(past_deadline.wait_for(1));
    ASSERT_TRUE(stalled.wait_for(1));
    // Both limits end in the same kind, send_failed, so the error text is what tells a passed
    // deadline from a stalled transfer.
    EXPECT_EQ(past_deadline.arrived[0].kind, ExchangeOutcome::Kind::send_failed);
    EXPECT_NE(past_deadline.arrived[0].error.find("timed out"), std::string::npos)
        << past_deadline.arrived[0].error;
    EXPECT_EQ(stalled.arrived[0].kind, ExchangeOutcome::Kind::send_failed);
    EXPECT_NE(stalled.arrived[0].error.find("too slow"), std::string::npos)
        << stalled.arrived[0].error;
    EXPECT_EQ(other.count(), 0U);
}

TEST_F(TransferDriverTest, CallbacksOfOneTransferComeInOrderOnTheDriversThread) {
    TransferDriver driver;
    std::vector<std::string> seen;  // written on the driver's thread only, read after done
    std::thread::id head_thread;
    std::thread::id done_thread;
    ExchangeOptions options;
    options.on_head = [&](const ResponseHead& head) {
        head_thread = std::this_thread::get_id();
        seen.push_back("head " + std::to_string(head.status));
    };
    // A body may come in several pieces. Repeats are folded into one entry to keep the expected
    // list independent of how it was split. Reading back() relies on on_head having added its
    // entry first.
    options.on_body = [&](std::string_view) {
        if (seen.back() != "body")
            seen.push_back("body");
        return true;
    };
    Outcomes outcome;
    ASSERT_TRUE(driver.start(get(portal("/__echo/bytes/200000")), options,
                             [&, done = outcome.collect()](ExchangeOutcome o) {
                                 // Recorded before done() is called: the test's thread wakes on
                                 // that call and then reads seen and the thread ids, relying on
                                 // the mutex in Outcomes to make these writes visible.
                                 done_thread = std::this_thread::get_id();
                                 seen.push_back("done");
                                 done(std::move(o));
                             }));
    ASSERT_TRUE(outcome.wait_for(1));
    EXPECT_EQ(outcome.arrived[0].kind, ExchangeOutcome::Kind::completed);
    EXPECT_EQ(seen, (std::vector<std::string>{"head 200", "body", "done"}));
    EXPECT_EQ(head_thread, done_thread);
    EXPECT_NE(done_thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace tvq::gateway
