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

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "api_request.hpp"
#include "event_sink.hpp"
#include "tvq/result.hpp"

namespace tvq::gateway {

// A line of the stream longer than this ends the stream as a read failure.
inline constexpr std::size_t max_stream_line = 8 * 1024 * 1024;

class ChatStreams {
  public:
    // The answer of one stream: null once it has ended, or its rejection (no event was sent).
    using Done = std::function<void(Result<nlohmann::ordered_json>)>;

    // `sink` must outlive this object; streams still running when it goes are aborted.
    explicit ChatStreams(const EventSink& sink);
    ~ChatStreams();
    ChatStreams(const ChatStreams&) = delete;
    ChatStreams& operator=(const ChatStreams&) = delete;

    // Thread-safe; returns at once. The events and then `done` come from the shared
    // TransferDriver's thread (a refusal: from the calling thread), in the order above.
    void start(const ApiRequest& req, Done done);

    // start(), waited for on the calling thread.
    Result<nlohmann::ordered_json> stream(const ApiRequest& req);

    // Thread-safe; returns at once.
    void abort();

  private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace tvq::gateway
