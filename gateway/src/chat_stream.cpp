/*
 * Runs each streamed chat request as one exchange on the shared driver and turns its callbacks
 * into sink events. The callbacks of a request share one Stream: the head callback records whether
 * the status is 2xx, and that decides whether body pieces are split into chunks or gathered as an
 * error text. The outcome handler then picks the closing events. Abort flags are set from other
 * threads under the mutex in Shared and read by the driver.
 */
#include "chat_stream.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "http_client.hpp"
#include "http_commands.hpp"
#include "sse_lines.hpp"
#include "text_decode.hpp"
#include "tvq/echo.hpp"
#include "url_guards.hpp"

namespace tvq::gateway {

namespace {

// Invalid UTF-8 is replaced, not thrown on: a throw while an outcome is reported would skip the
// done event and the answer.
std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json plain_object(const nlohmann::ordered_json& ordered) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : ordered.items())
        out[key] = value.get<std::string>();
    return out;
}

}  // namespace

// The running streams, for abort(); each transfer keeps it alive until its outcome.
struct ChatStreams::Shared {
    explicit Shared(const EventSink& s) : sink(s) {}
    const EventSink& sink;
    std::mutex mutex;
    std::vector<std::shared_ptr<std::atomic<bool>>> running;  // each stream's abort flag

    // Compares pointers, not flag values, so it removes just this stream's entry.
    void forget(const std::shared_ptr<std::atomic<bool>>& aborted) {
        const std::lock_guard lock(mutex);
        std::erase(running, aborted);
    }
};

namespace {

// One stream on its way: owned by its transfer's callbacks, on the driver's thread.
struct Stream {
    explicit Stream(const EventSink& s) : sink(s) {}
    const EventSink& sink;
    std::shared_ptr<std::atomic<bool>> aborted = std::make_shared<std::atomic<bool>>(false);
    bool success_status = false;
    // A full stop at "[DONE]", an abort and an overlong line all end as `stopped`; this tells the
    // last one apart.
    bool overflow = false;
    SseLineSplitter splitter{max_stream_line};
    std::string error_body;
};

}  // namespace

ChatStreams::ChatStreams(const EventSink& sink) : m_shared(std::make_shared<Shared>(sink)) {}

ChatStreams::~ChatStreams() {
    abort();
}

void ChatStreams::abort() {
    {
        const std::lock_guard lock(m_shared->mutex);
        for (const auto& aborted : m_shared->running)
            aborted->store(true);
    }
    // Without this the driver could sleep in its poll for up to a second before it looks at the
    // flags.
    TransferDriver::shared().wakeup();
}

// Must not be called on the driver's thread: that thread delivers the answer, so the wait would
// never end.
Result<nlohmann::ordered_json> ChatStreams::stream(const ApiRequest& req) {
    auto answer = std::make_shared<std::promise<Result<nlohmann::ordered_json>>>();
    auto future = answer->get_future();
    start(req, [answer](Result<nlohmann::ordered_json> result) {
        answer->set_value(std::move(result));
    });
    return future.get();
}

void ChatStreams::start(const ApiRequest& req, Done done) {
    auto url = parse_approved_api_url(req.url);
    if (!url)
        return done(tvq::unexpected(
            fmt::format("Refusing stream request to unapproved host: {}", echo_url(req.url))));

    OutgoingRequest out{std::move(*url), "POST", {}, req.body};
    for (const auto& [name, value] : req.headers)
        out.headers.emplace_back(name, value);

    auto stream = std::make_shared<Stream>(m_shared->sink);
    {
        // Registered before the exchange starts, so an abort() in between still reaches this
        // stream.
        const std::lock_guard lock(m_shared->mutex);
        m_shared->running.push_back(stream->aborted);
    }

    ExchangeOptions options;
    // A redirect that fails this check is not followed but delivered as the final response: a 302
    // then ends as an error event with status 302.
    options.follow_guard = [](const Url& target) { return is_approved_api_url(target); };
    options.should_stop = [aborted = stream->aborted] { return aborted->load(); };
    options.on_head = [stream](const ResponseHead& head) {
        stream->success_status = head.status >= 200 && head.status <= 299;
        if (stream->success_status)
            stream->sink.emit("chat-stream-headers", plain_object(head.headers.to_json()));
    };
    options.on_body = [stream](std::string_view piece) {
        if (!stream->success_status) {
            stream->error_body.append(piece);
            return true;
        }
        switch (stream->splitter.feed(piece, [&](std::string data) {
            stream->sink.emit("chat-stream-chunk", std::move(data));
        })) {
            case SseLineSplitter::Step::more:
                return true;
            case SseLineSplitter::Step::done:
                // Returning false makes the driver report `stopped` rather than a failed read.
                return false;
            case SseLineSplitter::Step::overflow:
                stream->overflow = true;
                return false;
        }
        return true;
    };

    // The URL text is made now because `req` may be gone when the outcome arrives.
    auto finish = [stream, shared = m_shared, done, shown_url = echo_url(req.url)](
                      const ExchangeOutcome& outcome) {
        shared->forget(stream->aborted);
        const EventSink& sink = stream->sink;
        const auto ended = [&] {
            sink.emit("chat-stream-done", "");
            done(nlohmann::ordered_json(nullptr));
        };
        const auto error = [&](const nlohmann::json& payload) {
            sink.emit("chat-stream-error", compact(payload));
        };
        switch (outcome.kind) {
            case ExchangeOutcome::Kind::send_failed:
                return done(tvq::unexpected(
                    fmt::format("Request failed: {} (url: {})", outcome.error, shown_url)));
            case ExchangeOutcome::Kind::completed:
                if (!stream->success_status) {
                    const std::string content_type =
                        outcome.head.headers.get("content-type").value_or("");
                    error({{"body", decode_body(stream->error_body, content_type)},
                           {"status", outcome.head.status}});
                }
                return ended();
            // After a non-2xx head, the part of the body already gathered is dropped and an empty
            // one reported.
            case ExchangeOutcome::Kind::read_failed:
                if (stream->success_status)
                    error({{"detail", outcome.error}, {"kind", "stream_io"}});
                else
                    error({{"body", ""}, {"status", outcome.head.status}});
                return ended();
            case ExchangeOutcome::Kind::stopped:
                // An abort wins over an overflow and ends without an error event; otherwise the
                // text names the limit, 8388608 bytes.
                if (stream->overflow && !stream->aborted->load())
                    error({{"detail", fmt::format("a line of the stream is longer than {} bytes",
                                                  max_stream_line)},
                           {"kind", "stream_io"}});
                return ended();
        }
        ended();
    };
    // When the start is refused the driver never calls `finish`, so it is called here, which also
    // takes the flag off the list.
    auto started = start_exchange(std::move(out), std::move(options), finish);
    if (!started)
        finish({ExchangeOutcome::Kind::send_failed, started.error().message, {}});
}

}  // namespace tvq::gateway
