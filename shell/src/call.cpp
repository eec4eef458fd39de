#include "tvq/shell/call.hpp"

#include <atomic>

namespace tvq::shell {

struct Responder::State {
    explicit State(Sink s) : sink(std::move(s)) {}
    ~State() {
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

}  // namespace tvq::shell
