#include "http_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>

#include "http_client.hpp"
#include "text_decode.hpp"
#include "tvq/echo.hpp"
#include "url_guards.hpp"

namespace tvq::gateway {

namespace {

nlohmann::ordered_json http_result(const ResponseHead& head, std::string body) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["status"] = static_cast<std::uint16_t>(head.status);
    out["body"] = std::move(body);
    out["headers"] = head.headers.to_json();
    return out;
}

bool approved_hop(const Url& url) {
    return is_approved_api_url(url);
}
bool public_hop(const Url& url) {
    return is_public_https_url(url);
}

std::string content_type_of(const ResponseHead& head) {
    return head.headers.get("content-type").value_or("");
}

// The file name inside a quoted Content-Disposition parameter, as browsers write it.
std::string escape_disposition_name(std::string_view name) {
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

std::string random_boundary() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string out = "----tvq-boundary-";
    for (int i = 0; i < 32; ++i)
        out += "0123456789abcdef"[digit(device)];
    return out;
}

}  // namespace

std::string wire_method(std::string_view method) {
    std::string upper(method);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "PUT" || upper == "POST" || upper == "DELETE" || upper == "PATCH")
        return upper;
    return "GET";
}

Result<nlohmann::ordered_json> http_request(const ApiRequest& req,
                                            const RequestOptions& request_options) {
    auto url = parse_approved_api_url(req.url);
    if (!url)
        return tvq::unexpected(
            fmt::format("Refusing request to unapproved host: {}", echo_url(req.url)));
    OutgoingRequest out{std::move(*url), wire_method(req.method), {}, req.body};
    for (const auto& [name, value] : req.headers)
        out.headers.emplace_back(name, value);

    std::string body;
    ExchangeOptions options;
    options.follow_guard = approved_hop;
    options.stall_timeout = request_options.stall_timeout;
    options.on_body = [&body](std::string_view piece) {
        body.append(piece);
        return true;
    };
    ExchangeOutcome outcome = run_exchange(std::move(out), options);
    switch (outcome.kind) {
        case ExchangeOutcome::Kind::completed:
            return http_result(outcome.head, decode_body(body, content_type_of(outcome.head)));
        case ExchangeOutcome::Kind::read_failed:
            return tvq::unexpected(fmt::format("Read body failed: {}", outcome.error));
        default:
            return tvq::unexpected(fmt::format("Request failed: {} (url: {}, method: {})",
                                               outcome.error, echo_url(req.url),
                                               echo_input(req.method)));
    }
}

Result<nlohmann::ordered_json> fetch_public_url(const std::string& url,
                                                const FetchOptions& fetch_options) {
    auto parsed = parse_public_https_url(url);
    if (!parsed)
        return tvq::unexpected("URL must be a public https address (no localhost, no private IPs)");
    auto exchange = Exchange::create();
    if (!exchange)
        return tvq::unexpected("Client build failed: " + exchange.error().message);

    // The whole body is counted, but no more than the limit plus one byte is kept.
    std::string body;
    std::size_t length = 0;
    ExchangeOptions options;
    options.follow_guard = public_hop;
    if (const std::string& origin = fetch_options.test_loopback_origin; !origin.empty())
        options.peer_check_exempt = [&origin](const Url& u) { return u.origin() == origin; };
    options.public_peers_only = true;
    options.resolve = fetch_options.resolve;
    options.deadline = std::chrono::steady_clock::now() + fetch_options.timeout;
    options.on_body = [&](std::string_view piece) {
        length += piece.size();
        if (body.size() <= public_fetch_limit)
            body.append(
                piece.substr(0, std::min(piece.size(), public_fetch_limit + 1 - body.size())));
        return true;
    };
    ExchangeOutcome outcome = exchange->run({std::move(*parsed), "GET", {}, std::nullopt}, options);
    switch (outcome.kind) {
        case ExchangeOutcome::Kind::completed:
            break;
        case ExchangeOutcome::Kind::read_failed:
            return tvq::unexpected(fmt::format("Read body failed: {}", outcome.error));
        default:
            return tvq::unexpected(fmt::format("Request failed: {}", outcome.error));
    }
    if (length > public_fetch_limit)
        return tvq::unexpected(
            fmt::format("Response too large ({} bytes, limit {})", length, public_fetch_limit));
    return http_result(outcome.head, decode_utf8_lossy(body));
}

Result<nlohmann::ordered_json> upload_attachment(const std::string& url, const std::string& token,
                                                 const std::string& filename,
                                                 const std::vector<std::uint8_t>& data,
                                                 const RequestOptions& request_options) {
    auto parsed = parse_approved_api_url(url);
    if (!parsed)
        return tvq::unexpected(
            fmt::format("Refusing request to unapproved host: {}", echo_url(url)));

    const std::string boundary = random_boundary();
    std::string body;
    body.reserve(data.size() + 256);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
            escape_disposition_name(filename) + "\"\r\n\r\n";
    body.append(data.begin(), data.end());
    body += "\r\n--" + boundary + "--\r\n";

    OutgoingRequest out{std::move(*parsed), "POST", {}, std::move(body)};
    out.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    if (!token.empty())
        out.headers.emplace_back("Authorization", "Bearer " + token);

    std::string received;
    ExchangeOptions options;
    options.follow_guard = approved_hop;
    options.stall_timeout = request_options.stall_timeout;
    options.on_body = [&received](std::string_view piece) {
        received.append(piece);
        return true;
    };
    ExchangeOutcome outcome = run_exchange(std::move(out), options);
    switch (outcome.kind) {
        case ExchangeOutcome::Kind::completed:
            return http_result(outcome.head, decode_body(received, content_type_of(outcome.head)));
        case ExchangeOutcome::Kind::read_failed:
            return tvq::unexpected(fmt::format("Read body failed: {}", outcome.error));
        default:
            return tvq::unexpected(
                fmt::format("Upload failed: {} (url: {})", outcome.error, echo_url(url)));
    }
}

}  // namespace tvq::gateway
