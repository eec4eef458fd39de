// One call from a page through the command channel, and the way it is answered.
//
// Free of GTK so the program's command table and the plug-ins can be tested without a display.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace tvq::shell {

// What a call ends in: one JSON value (records keep their keys in the order they were written),
// or one rejection text that reaches the page as a plain string.
using Answer = std::variant<nlohmann::ordered_json, std::string>;

// Answers one call exactly once. Copies share the call: the first answer wins and later ones are
// dropped. A call whose last responder goes away unanswered is rejected, so no page promise is
// left pending. Thread-safe: answers may come from any thread; the channel carries them to the
// page on the main loop.
class Responder {
public:
    using Sink = std::function<void(Answer)>;

    // `sink` receives the one answer on the thread that gives it.
    explicit Responder(Sink sink);

    void resolve(nlohmann::ordered_json value) const;
    void reject(std::string message) const;
    [[nodiscard]] bool answered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A responder whose answer is given on the thread that creates it (the main loop's): `send` runs
// there once, whichever thread answered, and is let go there as well, so what it holds (a page's
// reply, its script context) is never released by a worker that drops the last copy. `post`
// hands a task to that thread.
Responder responder_on_this_thread(std::function<void(std::function<void()>)> post,
                                   std::function<void(const Answer&)> send);

struct Call {
    std::string window_label;  // the calling window
    std::string origin;        // the page's origin when the call arrived
    std::string command;       // as sent: "take_launch_deeplink" or "plugin:sql|load"
    nlohmann::json args;       // as sent; commands decide what a non-object means
    Responder responder;
};

}  // namespace tvq::shell
