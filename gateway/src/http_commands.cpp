/*
 * Turns each command into one transfer on the shared driver, and the outcome of that transfer into
 * a JSON answer or a failure text. The start_ forms check the URL first, on the calling thread,
 * then build the request and its options. After that, callbacks on the driver's thread gather the
 * body and hand the answer to `done`. The body lives in a shared_ptr that the callbacks hold
 * together, and it needs no lock because the driver runs callbacks one at a time. The plain forms
 * block on the start_ forms, so they must not be called on the driver's thread.
 */
#include "http_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <memory>
#include <random>

#include "http_client.hpp"
#include "text_decode.hpp"
#include "tvq/echo.hpp"
#include "url_guards.hpp"

namespace tvq::gateway {

namespace {

// The keys keep the order of insertion, so callers see status, body, headers. The body has to be
// decoded text by now, because a JSON string must be valid UTF-8 when it is written out.
nlohmann::ordered_json http_result(const ResponseHead& head, std::string body) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // A status line carries three digits, or the head holds 0, so narrowing to 16 bits loses
    // nothing.
    out["status"] = static_cast<std::uint16_t>(head.status);
    out["body"] = std::move(body);
    out["headers"] = head.headers.to_json();
    return out;
}

// Run on each redirect target. A target that fails it does not make the command fail: the exchange
// completes with the 3xx itself as the answer.
bool approved_hop(const Url& url) {
    return is_approved_api_url(url);
}
// Looks at the URL alone. The address that the name resolves to is checked separately, through
// public_peers_only.
bool public_hop(const Url& url) {
    return is_public_https_url(url);
}

// The name must be given in lower case, as HeaderMap stores it. A missing header gives an empty
// text.
std::string content_type_of(const ResponseHead& head) {
    return head.headers.get("content-type").value_or("");
}

// The file name inside a quoted Content-Disposition parameter, as browsers write it.
std::string escape_disposition_name(std::string_view name) {
    // A bare quote would end the parameter early, and a CR or LF would begin a new line in the
    // part's head. The name a"b.txt becomes a%22b.txt; a percent sign is left as it is.
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// Appends 32 hex digits of 4 bits each, 128 random bits, so that the delimiter practically never
// occurs among the file's bytes.
std::string random_boundary() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string out = "----tvq-boundary-";
    for (int i = 0; i < 32; ++i)
        out += "0123456789abcdef"[digit(device)];
    return out;
}

}  // namespace

// "patch" gives PATCH, while "head" or an empty text gives GET. The lambda takes unsigned char
// because std::toupper is undefined for negative values, which a plain char may hold.
std::string wire_method(std::string_view method) {
    std::string upper(method);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "PUT" || upper == "POST" || upper == "DELETE" || upper == "PATCH")
        return upper;
    return "GET";
}

namespace {

using Answer = Result<nlohmann::ordered_json>;

// The answer a start_ form gives, waited for on the calling thread.
Answer wait_for(const std::function<void(HttpDone)>& start) {
    // The promise is shared because std::function needs a callable that can be copied and a
    // promise can only be moved. The callback's own reference also keeps it alive until set_value
    // has returned, even if the waiting caller has already gone on.
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = answer->get_future();
    // A refused call runs the callback right here, before get(); the future is then simply ready.
    start([answer](Answer result) { answer->set_value(std::move(result)); });
    return future.get();
}

// What an exchange that keeps its whole body leaves for its answer.
struct Received {
    std::string body;
};

// Starts `out` on the shared driver with the body collected into one text; `answer` turns the
// outcome and the body into the command's answer. A transfer that cannot start ends as
// send_failed with the client's text.
void start_collecting(OutgoingRequest out, ExchangeOptions options,
                      std::function<Answer(const ExchangeOutcome&, std::string&)> answer,
                      HttpDone done) {
    // Outlives this function: on_body fills it and `finish` reads it, both after start_collecting
    // has returned.
    auto received = std::make_shared<Received>();
    options.on_body = [received](std::string_view piece) {
        received->body.append(piece);
        // The body has no size limit here; the transfer runs until the peer ends it, it fails or
        // stalls, or the driver closes.
        return true;
    };
    auto finish = [received, answer = std::move(answer), done](const ExchangeOutcome& outcome) {
        done(answer(outcome, received->body));
    };
    // `finish` is passed as a copy so that it can still be called below. A start that fails does
    // not call its own copy, so `done` gets one answer either way.
    auto started = start_exchange(std::move(out), std::move(options), finish);
    if (!started)
        finish({ExchangeOutcome::Kind::send_failed, started.error().message, {}});
}

}  // namespace

void start_http_request(const ApiRequest& req, HttpDone done,
                        const RequestOptions& request_options) {
    // A refusal calls `done` on this thread before the function returns, so the caller must not
    // hold a lock that `done` needs.
    auto url = parse_approved_api_url(req.url);
    if (!url)
        return done(tvq::unexpected(
            fmt::format("Refusing request to unapproved host: {}", echo_url(req.url))));
    OutgoingRequest out{std::move(*url), wire_method(req.method), {}, req.body};
    for (const auto& [name, value] : req.headers)
        out.headers.emplace_back(name, value);

    ExchangeOptions options;
    options.follow_guard = approved_hop;
    options.stall_timeout = request_options.stall_timeout;
    // The texts are made now because `req` is only a reference and may be gone when the outcome
    // arrives. The method shown is the one the caller gave, so "head" appears as such although GET
    // was sent.
    auto answer = [shown_url = echo_url(req.url), shown_method = echo_input(req.method)](
                      const ExchangeOutcome& outcome, std::string& body) -> Answer {
        switch (outcome.kind) {
            // Completed says nothing about the status: a 404 or 500 is a successful answer that
            // carries its status.
            case ExchangeOutcome::Kind::completed:
                return http_result(outcome.head, decode_body(body, content_type_of(outcome.head)));
            case ExchangeOutcome::Kind::read_failed:
                return tvq::unexpected(fmt::format("Read body failed: {}", outcome.error));
            // Covers send_failed and stopped, so a transfer cut off by the program's exit reads
            // "Request failed: the program is closing" followed by the URL and method.
            default:
                return tvq::unexpected(fmt::format("Request failed: {} (url: {}, method: {})",
                                                   outcome.error, shown_url, shown_method));
        }
    };
    start_collecting(std::move(out), std::move(options), std::move(answer), std::move(done));
}

Result<nlohmann::ordered_json> http_request(const ApiRequest& req,
                                            const RequestOptions& request_options) {
    // Capturing by reference is enough: wait_for calls this lambda before it returns, and the
    // arguments live until then.
    return wait_for([&](HttpDone done) { start_http_request(req, std::move(done), request_options); });
}

void start_fetch_public_url(const std::string& url, HttpDone done,
                            const FetchOptions& fetch_options) {
    auto parsed = parse_public_https_url(url);
    if (!parsed)
        return done(
            tvq::unexpected("URL must be a public https address (no localhost, no private IPs)"));

    // The whole body is counted, but no more than the limit plus one byte is kept.
    struct Page {
        std::string body;
        std::size_t length = 0;
    };
    auto page = std::make_shared<Page>();
    ExchangeOptions options;
    options.follow_guard = public_hop;
    // Captured by value because the options may be gone while hops are still being checked. With
    // no origin given, no exemption is installed at all.
    if (std::string origin = fetch_options.test_loopback_origin; !origin.empty())
        options.peer_check_exempt = [origin](const Url& u) { return u.origin() == origin; };
    // The URL guard cannot see where a name leads: a public name may resolve to a private address,
    // so the peer itself is checked too.
    options.public_peers_only = true;
    options.resolve = fetch_options.resolve;
    // Fixed once, before the start, so redirects do not renew it. The default stall limit applies
    // beside it, and whichever runs out first ends the transfer.
    options.deadline = std::chrono::steady_clock::now() + fetch_options.timeout;
    options.on_body = [page](std::string_view piece) {
        page->length += piece.size();
        // With 10485750 bytes kept and a piece of 100, there is room for 11, which makes 10485761,
        // one past the limit. Later pieces are then only counted. The test also keeps the unsigned
        // subtraction below from wrapping.
        if (page->body.size() <= public_fetch_limit)
            page->body.append(piece.substr(
                0, std::min(piece.size(), public_fetch_limit + 1 - page->body.size())));
        // Reading goes on past the limit so that the failure text can give the full length. Memory
        // stays bounded by the cap above and time by the deadline.
        return true;
    };
    auto finish = [page, done](const ExchangeOutcome& outcome) {
        switch (outcome.kind) {
            case ExchangeOutcome::Kind::completed:
                break;
            case ExchangeOutcome::Kind::read_failed:
                return done(tvq::unexpected(fmt::format("Read body failed: {}", outcome.error)));
            default:
                return done(tvq::unexpected(fmt::format("Request failed: {}", outcome.error)));
        }
        // Exactly 10485760 bytes pass and one more is refused. Past this test the kept body is
        // therefore the whole body.
        if (page->length > public_fetch_limit)
            return done(tvq::unexpected(fmt::format("Response too large ({} bytes, limit {})",
                                                    page->length, public_fetch_limit)));
        // Read as UTF-8 whatever the Content-Type says, unlike the other two commands, which hand
        // that header to decode_body.
        done(http_result(outcome.head, decode_utf8_lossy(page->body)));
    };
    auto started =
        start_exchange({std::move(*parsed), "GET", {}, std::nullopt}, std::move(options), finish);
    // start_exchange has not called `finish` in this case, so `done` is called here, with a text
    // of its own.
    if (!started)
        done(tvq::unexpected("Client build failed: " + started.error().message));
}

Result<nlohmann::ordered_json> fetch_public_url(const std::string& url,
                                                const FetchOptions& fetch_options) {
    return wait_for([&](HttpDone done) { start_fetch_public_url(url, std::move(done), fetch_options); });
}

void start_upload_attachment(const std::string& url, const std::string& token,
                             const std::string& filename, const std::vector<std::uint8_t>& data,
                             HttpDone done, const RequestOptions& request_options) {
    auto parsed = parse_approved_api_url(url);
    if (!parsed)
        return done(tvq::unexpected(
            fmt::format("Refusing request to unapproved host: {}", echo_url(url))));

    const std::string boundary = random_boundary();
    std::string body;
    // Only spares reallocations. The framing takes 170 bytes without the file name, which leaves
    // 86 for the name; a longer one just makes the string grow.
    body.reserve(data.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
            escape_disposition_name(filename) + "\"\r\n\r\n";
    // The bytes are copied into the request, so `data` need not outlive this call.
    body.append(data.begin(), data.end());
    // The CRLF in front of the closing delimiter belongs to the delimiter, not to the file;
    // without it the last line would not be recognised as the end.
    body += "\r\n--" + boundary + "--\r\n";

    OutgoingRequest out{std::move(*parsed), "POST", {}, std::move(body)};
    // The header names the boundary without the two dashes that introduce it in the body.
    out.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    // An empty token sends no Authorization header rather than an empty Bearer value.
    if (!token.empty())
        out.headers.emplace_back("Authorization", "Bearer " + token);

    ExchangeOptions options;
    options.follow_guard = approved_hop;
    options.stall_timeout = request_options.stall_timeout;
    // Only the shortened URL is kept for the failure text; the token does not go into it.
    auto answer = [shown_url = echo_url(url)](const ExchangeOutcome& outcome,
                                              std::string& received) -> Answer {
        switch (outcome.kind) {
            case ExchangeOutcome::Kind::completed:
                return http_result(outcome.head,
                                   decode_body(received, content_type_of(outcome.head)));
            case ExchangeOutcome::Kind::read_failed:
                return tvq::unexpected(fmt::format("Read body failed: {}", outcome.error));
            default:
                return tvq::unexpected(
                    fmt::format("Upload failed: {} (url: {})", outcome.error, shown_url));
        }
    };
    start_collecting(std::move(out), std::move(options), std::move(answer), std::move(done));
}

Result<nlohmann::ordered_json> upload_attachment(const std::string& url, const std::string& token,
                                                 const std::string& filename,
                                                 const std::vector<std::uint8_t>& data,
                                                 const RequestOptions& request_options) {
    return wait_for([&](HttpDone done) {
        start_upload_attachment(url, token, filename, data, std::move(done), request_options);
    });
}

}  // namespace tvq::gateway
