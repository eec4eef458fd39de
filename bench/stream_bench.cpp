// Chat stream throughput: small chunks per second from the stand-in proxy through the stream
// body (ChatStreams::stream) to delivered events, against the stand-in's raw rate read with plain
// libcurl from the same route in the same run. Needs the stand-in running (scripts/devservices
// start). The events go to a recording sink standing in for the page.
#include <curl/curl.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "chat_stream.hpp"
#include "event_sink.hpp"
#include "http_commands.hpp"
#include "tvq/build_values.hpp"

namespace {

using namespace tvq::gateway;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened yields an empty string rather than an error; main relies on this to
// tell that the token file is absent.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Strips line endings from the end only, since a newline left on the token would end up inside a
// header value.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Both origins are joined directly to paths that begin with a slash.
const std::string portal(tvq::build::site_origin);
const std::string proxy(tvq::build::proxy_origin);

// Sends one JSON request and returns the parsed answer. A null `body` sends no body at all, while
// an empty object sends "{}". A request that yields no result throws with its error text, which
// main's handler prints.
nlohmann::json call(const std::string& method, const std::string& url, nlohmann::json body,
                    const std::string& header_name, const std::string& header_value) {
    ApiRequest req{url,
                   method,
                   {{header_name, header_value}, {"Content-Type", "application/json"}},
                   body.is_null() ? std::nullopt : std::optional<std::string>(body.dump())};
    auto result = http_request(req);
    if (!result)
        throw std::runtime_error(result.error().message);
    const std::string text = (*result)["body"];
    // Parsing runs with exceptions off: an empty answer becomes null, and text that is not JSON
    // becomes a discarded value instead of a throw.
    return text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
}

// State kept between write callbacks: `line` holds the unfinished line, because libcurl may cut
// the stream at any byte.
struct RawCount {
    std::string line;
    long chunks = 0;
};

// Libcurl's write callback. If "da" arrives in one call and "ta: {}\n" in the next, the first only
// fills `line` and the second completes it, giving one chunk.
std::size_t on_raw(char* data, std::size_t size, std::size_t count, void* user) {
    auto& c = *static_cast<RawCount*>(user);
    for (std::size_t i = 0; i < size * count; ++i) {
        if (data[i] != '\n') {
            c.line += data[i];
            continue;
        }
        // Blank separator lines and the closing [DONE] marker carry no content, so they stay out
        // of the count.
        if (c.line.starts_with("data: ") && c.line != "data: [DONE]")
            ++c.chunks;
        c.line.clear();
    }
    // Any other return value would make libcurl abort the transfer with a write error.
    return size * count;
}

}  // namespace

int main(int argc, char** argv) {
    const int duration_ms = argc > 1 ? std::stoi(argv[1]) : 3000;
    const std::string token =
        trimmed(read_file(std::string(TVQ_SOURCE_DIR) + "/.dev/devservices/control-token"));
    // Exit code 2 means the token is missing or empty; a failure during the run itself gives 1.
    if (token.empty()) {
        std::fprintf(stderr, "start the stand-in first: scripts/devservices start\n");
        return 2;
    }
    try {
        call("POST", portal + "/__control/reset", nullptr, "X-Control-Token", token);
        // The setup calls depend on each other: the access token from this answer authorizes the
        // next request, which returns the key both measurements send.
        const auto tokens = call("POST", portal + "/__control/tokens", nlohmann::json::object(),
                                 "X-Control-Token", token);
        const std::string access = tokens["access_token"];
        const std::string key = call("GET", portal + "/api/account/tarvo-key?app=tvq", nullptr,
                                     "Authorization", "Bearer " + access)["tarvoKey"];
        // Every stream of the run: content events back to back for duration_ms.
        call("POST", portal + "/__control/faults",
             {{"path", "/v1/chat/completions"},
              {"times", nullptr},
              {"stream", {{"durationMs", duration_ms}, {"chunkDelayMs", 0}}}},
             "X-Control-Token", token);

        // The same body goes to both measurements, so their rates stay comparable. The innermost
        // braces make `messages` an array holding one object.
        const nlohmann::json body = {{"model", "gpt-4o-mini"},
                                     {"stream", true},
                                     {"messages", {{{"role", "user"}, {"content", "Hi"}}}}};
        const std::string url = proxy + "/v1/chat/completions";

        // Raw: plain libcurl, counting data lines.
        RawCount raw;
        // The raw time covers handle setup, connecting, the transfer and cleanup, because the
        // handle is released at the end of the block, before the clock is read again.
        auto started = Clock::now();
        {
            std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> e(curl_easy_init(),
                                                                  &curl_easy_cleanup);
            curl_slist* headers = nullptr;
            headers = curl_slist_append(headers, ("X-Tarvo-Key: " + key).c_str());
            headers = curl_slist_append(headers, "Content-Type: application/json");
            // Libcurl does not copy CURLOPT_POSTFIELDS data, so this string has to live until the
            // transfer is over. Setting that option also makes the request a POST.
            const std::string payload = body.dump();
            const std::string ca = std::string(TVQ_SOURCE_DIR) + "/.dev/certs/ca.pem";
            curl_easy_setopt(e.get(), CURLOPT_URL, url.c_str());
            curl_easy_setopt(e.get(), CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(e.get(), CURLOPT_POSTFIELDS, payload.c_str());
            curl_easy_setopt(e.get(), CURLOPT_CAINFO, ca.c_str());
            curl_easy_setopt(e.get(), CURLOPT_WRITEFUNCTION, &on_raw);
            curl_easy_setopt(e.get(), CURLOPT_WRITEDATA, &raw);
            const CURLcode rc = curl_easy_perform(e.get());
            // The list must stay intact during the transfer, and is freed before the result check
            // so that the throw does not leak it.
            curl_slist_free_all(headers);
            if (rc != CURLE_OK)
                throw std::runtime_error(curl_easy_strerror(rc));
        }
        const double raw_s = std::chrono::duration<double>(Clock::now() - started).count();

        // Through the stream body to a recording sink.
        std::atomic<long> delivered{0};
        std::atomic<long> other{0};
        EventSink sink;
        // Connected before the stream starts, so that the first events are counted too.
        sink.connect([&](std::string event, nlohmann::json) {
            if (event == "chat-stream-chunk")
                delivered.fetch_add(1, std::memory_order_relaxed);
            else
                other.fetch_add(1, std::memory_order_relaxed);
        });
        ChatStreams streams(sink);
        started = Clock::now();
        auto answer = streams.stream({url,
                                      "POST",
                                      {{"X-Tarvo-Key", key}, {"Content-Type", "application/json"}},
                                      body.dump()});
        const double host_s = std::chrono::duration<double>(Clock::now() - started).count();
        // The callback refers to local counters, so it is detached as soon as the measurement
        // ends, also when the stream failed.
        sink.disconnect();
        if (!answer)
            throw std::runtime_error(answer.error().message);

        // Comes after both measurements, since both depend on the stream settings posted above.
        call("DELETE", portal + "/__control/faults", nullptr, "X-Control-Token", token);

        // With 60000 raw chunks and 57000 delivered, each in 3 s, the rates are 20000 and 19000:
        // the ratio 0.95 meets its target while the end-to-end rate misses its own.
        const double raw_rate = static_cast<double>(raw.chunks) / raw_s;
        const double host_rate = static_cast<double>(delivered.load()) / host_s;
        const double ratio = host_rate / raw_rate;
        fmt::print("raw libcurl read     {:>9} chunks in {:.3f} s  {:>10.0f} chunks/s\n",
                   raw.chunks, raw_s, raw_rate);
        fmt::print(
            "stream to events     {:>9} chunks in {:.3f} s  {:>10.0f} chunks/s  ({} other "
            "events)\n",
            delivered.load(), host_s, host_rate, other.load());
        fmt::print("ratio {:.3f} (target >= 0.9): {}\n", ratio, ratio >= 0.9 ? "met" : "NOT met");
        // A missed target changes only the printed word; the exit code remains 0.
        fmt::print("end to end {:.0f} chunks/s (target >= 20000): {}\n", host_rate,
                   host_rate >= 20000 ? "met" : "NOT met");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stream bench failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
