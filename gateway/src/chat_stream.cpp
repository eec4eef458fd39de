#include "chat_stream.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "http_client.hpp"
#include "http_commands.hpp"
#include "sse_lines.hpp"
#include "text_decode.hpp"
#include "tvq/echo.hpp"
#include "url_guards.hpp"

namespace tvq::gateway {

namespace {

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

void ChatStreams::abort() {
    std::lock_guard lock(m_mutex);
    for (Running* running : m_running) {
        running->aborted.store(true);
        running->exchange->wakeup();
    }
}

Result<nlohmann::ordered_json> ChatStreams::stream(const ApiRequest& req) {
    auto url = parse_approved_api_url(req.url);
    if (!url)
        return tvq::unexpected(
            fmt::format("Refusing stream request to unapproved host: {}", echo_url(req.url)));

    auto exchange = Exchange::create();
    if (!exchange)
        return tvq::unexpected(fmt::format("Request failed: {} (url: {})", exchange.error().message,
                                           echo_url(req.url)));
    Running running;
    running.exchange = &*exchange;
    {
        std::lock_guard lock(m_mutex);
        m_running.push_back(&running);
    }
    struct Unregister {
        ChatStreams& self;
        Running* running;
        ~Unregister() {
            std::lock_guard lock(self.m_mutex);
            std::erase(self.m_running, running);
        }
    } unregister{*this, &running};

    OutgoingRequest out{std::move(*url), "POST", {}, req.body};
    for (const auto& [name, value] : req.headers)
        out.headers.emplace_back(name, value);

    bool success_status = false;
    bool saw_done = false;
    bool overflow = false;
    SseLineSplitter splitter(max_stream_line);
    std::string error_body;

    ExchangeOptions options;
    options.follow_guard = [](const Url& target) { return is_approved_api_url(target); };
    options.should_stop = [&running] { return running.aborted.load(); };
    options.on_head = [&](const ResponseHead& head) {
        success_status = head.status >= 200 && head.status <= 299;
        if (success_status)
            m_sink.emit("chat-stream-headers", plain_object(head.headers.to_json()));
    };
    options.on_body = [&](std::string_view piece) {
        if (!success_status) {
            error_body.append(piece);
            return true;
        }
        switch (splitter.feed(
            piece, [&](std::string data) { m_sink.emit("chat-stream-chunk", std::move(data)); })) {
            case SseLineSplitter::Step::more:
                return true;
            case SseLineSplitter::Step::done:
                saw_done = true;
                return false;
            case SseLineSplitter::Step::overflow:
                overflow = true;
                return false;
        }
        return true;
    };

    ExchangeOutcome outcome = exchange->run(std::move(out), options);
    const auto done = [&]() -> Result<nlohmann::ordered_json> {
        m_sink.emit("chat-stream-done", "");
        return nlohmann::ordered_json(nullptr);
    };
    const auto error = [&](nlohmann::json payload) {
        m_sink.emit("chat-stream-error", compact(payload));
    };

    switch (outcome.kind) {
        case ExchangeOutcome::Kind::send_failed:
            return tvq::unexpected(
                fmt::format("Request failed: {} (url: {})", outcome.error, echo_url(req.url)));
        case ExchangeOutcome::Kind::completed:
            if (!success_status) {
                const std::string content_type =
                    outcome.head.headers.get("content-type").value_or("");
                error({{"body", decode_body(error_body, content_type)},
                       {"status", outcome.head.status}});
            }
            return done();
        case ExchangeOutcome::Kind::read_failed:
            if (success_status)
                error({{"detail", outcome.error}, {"kind", "stream_io"}});
            else
                error({{"body", ""}, {"status", outcome.head.status}});
            return done();
        case ExchangeOutcome::Kind::stopped:
            if (overflow && !running.aborted.load())
                error({{"detail", fmt::format("a line of the stream is longer than {} bytes",
                                              max_stream_line)},
                       {"kind", "stream_io"}});
            (void)saw_done;
            return done();
    }
    return done();
}

}  // namespace tvq::gateway
