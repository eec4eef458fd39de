/*
 * Carries the one answer of a call back to the thread that must send it. Copies of a Responder
 * share one State, whose flag lets the first resolve or reject through and drops the rest. The
 * sink made by responder_on_this_thread sends at once when answered on the owning thread and
 * otherwise posts the answer there.
 */
#include "tvq/shell/call.hpp"

#include <atomic>
#include <thread>
#include <utility>

namespace tvq::shell {

struct Responder::State {
    explicit State(Sink s) : sink(std::move(s)) {}
    ~State() {
        // Runs when the last Responder copy goes, so a call nobody answered still gets an error.
        if (!done.exchange(true)) sink(Answer(std::string("the command ended without an answer")));
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void answer(Answer a) {
        if (!done.exchange(true)) sink(std::move(a));
    }

    Sink sink;
    std::atomic<bool> done{false};
};

Responder::Responder(Sink sink) : m_state(std::make_shared<State>(std::move(sink))) {}

void Responder::resolve(nlohmann::ordered_json value) const {
    m_state->answer(Answer(std::in_place_index<0>, std::move(value)));
}

void Responder::reject(std::string message) const {
    m_state->answer(Answer(std::in_place_index<1>, std::move(message)));
}

bool Responder::answered() const { return m_state->done.load(); }

Responder responder_on_this_thread(std::function<void(std::function<void()>)> post,
                                   std::function<void(const Answer&)> send) {
    using Send = std::function<void(const Answer&)>;
    // Copies of `deliver` share this one function, so emptying it through one copy empties it for
    // all.
    auto held = std::make_shared<Send>(std::move(send));
    // Runs on the owning thread, once: the sink is called at most once per call.
    auto deliver = [held](const Answer& answer) {
        Send once = std::exchange(*held, nullptr);
        once(answer);
    };  // `once` and all it holds end here, on the owning thread
    return Responder([post = std::move(post), deliver, owner = std::this_thread::get_id()](
                         Answer answer) {
        if (std::this_thread::get_id() == owner) return deliver(answer);
        post([deliver, answer = std::move(answer)] { deliver(answer); });
    });
}

}  // namespace tvq::shell
