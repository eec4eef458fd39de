// A call for the dispatcher as the shell would deliver it, and the one answer it receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "tvq/shell/call.hpp"

namespace tvq::host::test_support {

// One call's answer, and the thread it came from.
struct Captured {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<shell::Answer> answer;
    std::thread::id thread;

    // False when no answer came within `bound` (a liveness bound: only a broken run reaches it).
    bool wait(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, bound, [this] { return answer.has_value(); });
    }
    bool has_answer() {
        const std::lock_guard lock(mutex);
        return answer.has_value();
    }
};

inline shell::Call make_call(std::string command, nlohmann::json args,
                             const std::shared_ptr<Captured>& into) {
    return shell::Call{
        .window_label = "main",
        .origin = "tvq://localhost",
        .command = std::move(command),
        .args = std::move(args),
        .responder = shell::Responder([into](shell::Answer answer) {
            const std::lock_guard lock(into->mutex);
            into->answer = std::move(answer);
            into->thread = std::this_thread::get_id();
            into->changed.notify_all();
        }),
    };
}

}  // namespace tvq::host::test_support
