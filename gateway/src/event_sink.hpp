// Where the gateway's events go: every window of the running shell once the host has connected
// it, nowhere before that (and nowhere again after disconnect()).
//
// Thread-safe: emit() may be called from any thread while connect()/disconnect() run on another.
#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace tvq::gateway {

class EventSink {
  public:
    using Emit = std::function<void(std::string event, nlohmann::json payload)>;

    void connect(Emit emit) {
        std::lock_guard lock(m_mutex);
        m_emit = std::move(emit);
    }
    void disconnect() { connect(nullptr); }

    // A sink without a receiver drops the event; a receiver that throws is ignored, as a failed
    // emit must not end a stream.
    void emit(std::string event, nlohmann::json payload) const {
        std::lock_guard lock(m_mutex);
        if (!m_emit)
            return;
        try {
            m_emit(std::move(event), std::move(payload));
        } catch (...) {
        }
    }

  private:
    mutable std::mutex m_mutex;
    Emit m_emit;
};

}  // namespace tvq::gateway
