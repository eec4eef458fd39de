// The streamed chat request: sends a POST, cuts the server-sent-events body into lines as it
// arrives and reports it as four events to every window:
//   "chat-stream-headers"  object of response headers (2xx only, before any chunk)
//   "chat-stream-chunk"    text after "data: " of each data line but "data: [DONE]"
//   "chat-stream-error"    text: compact JSON {"body","status"} or {"detail","kind":"stream_io"}
//   "chat-stream-done"     "" — always last, unless the request was refused or never sent
//
// Each stream has an abort flag of its own: abort() ends every stream running at the time of the
// call, at once (also one that is waiting for its next byte), and never one started later.
#pragma once

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "api_request.hpp"
#include "event_sink.hpp"
#include "tvq/result.hpp"

namespace tvq::gateway {

// A line of the stream longer than this ends the stream as a read failure.
inline constexpr std::size_t max_stream_line = 8 * 1024 * 1024;

class Exchange;

class ChatStreams {
  public:
    // `sink` must outlive this object.
    explicit ChatStreams(const EventSink& sink) : m_sink(sink) {}
    ChatStreams(const ChatStreams&) = delete;
    ChatStreams& operator=(const ChatStreams&) = delete;

    // Thread-safe; blocks until the stream has ended. Answers null, or rejects without any
    // event.
    Result<nlohmann::ordered_json> stream(const ApiRequest& req);

    // Thread-safe; returns at once.
    void abort();

  private:
    struct Running {
        std::atomic<bool> aborted{false};
        Exchange* exchange = nullptr;
    };

    const EventSink& m_sink;
    std::mutex m_mutex;
    std::vector<Running*> m_running;
};

}  // namespace tvq::gateway
