// The one-shot HTTP commands: http_request, fetch_public_url and upload_attachment. Each answers
// an HttpResult as an ordered JSON object {status, body, headers}, or its exact failure text.
//
// Every call is a transfer of its own on the shared TransferDriver: thread-safe, and a call that
// waits for its peer holds no thread. The start_ forms return at once and give their answer to
// `done` (on the driver's thread, or on the calling thread when the call is refused before any
// transfer); the plain forms wait for it, for callers that have a thread to spare. Texts that show a URL show it without its
// user-info, and no more than 200 characters of any input (tvq/echo.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api_request.hpp"
#include "tvq/result.hpp"

namespace tvq::gateway {

inline constexpr std::size_t public_fetch_limit = 10485760;

struct RequestOptions {
    // The request fails ("Request failed: …") once this long passes without a byte sent or
    // received; one that keeps receiving runs on, however long it takes. Tests shorten it.
    std::chrono::seconds stall_timeout = default_stall_timeout;
};

// The answer of one HTTP command, given once.
using HttpDone = std::function<void(Result<nlohmann::ordered_json>)>;

void start_http_request(const ApiRequest& req, HttpDone done, const RequestOptions& options = {});
Result<nlohmann::ordered_json> http_request(const ApiRequest& req,
                                            const RequestOptions& options = {});

struct FetchOptions {
    // CURLOPT_RESOLVE entries ("host:port:address"), for tests that point a name at loopback.
    std::vector<std::string> resolve;
    // Test hook, never set by the program: a hop to exactly this origin (the stand-in's, such as
    // "https://portal.localhost:47443") may connect to a loopback peer. Every URL is still
    // checked as public, and every other hop's peer must be public as always.
    std::string test_loopback_origin{};
    // The one deadline over every hop, from the start of connecting until the body is read.
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
};
void start_fetch_public_url(const std::string& url, HttpDone done,
                            const FetchOptions& options = {});
Result<nlohmann::ordered_json> fetch_public_url(const std::string& url,
                                                const FetchOptions& options = {});

void start_upload_attachment(const std::string& url, const std::string& token,
                             const std::string& filename, const std::vector<std::uint8_t>& data,
                             HttpDone done, const RequestOptions& options = {});
Result<nlohmann::ordered_json> upload_attachment(const std::string& url, const std::string& token,
                                                 const std::string& filename,
                                                 const std::vector<std::uint8_t>& data,
                                                 const RequestOptions& options = {});

// The method that goes on the wire for the method a caller gave: PUT, POST, DELETE and PATCH in
// any case as such, everything else GET.
std::string wire_method(std::string_view method);

}  // namespace tvq::gateway
