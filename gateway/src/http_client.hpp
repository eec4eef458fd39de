// The HTTP client under the gateway's commands: libcurl, redirects followed by hand so that every
// hop's target passes the caller's URL guard again.
//
// Every transfer of the process runs on one thread of its own (TransferDriver) through one
// libcurl multi handle: a transfer waiting for a silent peer holds a socket and a little memory,
// never a thread that other commands need. Nothing is shared between transfers but that thread,
// libcurl's global state and the trust bundle.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api_request.hpp"
#include "tvq/result.hpp"
#include "url.hpp"

namespace tvq::gateway {

inline constexpr int max_redirects = 10;

// Response headers by the gateway's rule: a value is taken only when every byte is a tab or in
// 0x20..0x7E; names in lower case; a name seen again replaces the earlier value.
class HeaderMap {
  public:
    void add(std::string_view name, std::string_view value);
    void clear() { m_entries.clear(); }
    [[nodiscard]] std::optional<std::string> get(std::string_view lower_name) const;
    [[nodiscard]] nlohmann::ordered_json to_json() const;

  private:
    std::vector<std::pair<std::string, std::string>> m_entries;
};

// One line of a response head as libcurl hands it over, with or without its line ending.
struct HeaderLine {
    enum class Kind {
        status,  // "HTTP/1.1 200 OK": a new head begins
        end,     // the empty line that ends a head
        field,   // "Name: value"
        other,   // anything else: ignored
    };
    Kind kind = Kind::other;
    long status = 0;         // status: the three-digit code after the first space (0 if none)
    std::string_view name;   // field: as written
    std::string_view value;  // field: without the blanks and tabs around it
};
HeaderLine read_header_line(std::string_view line);

// True when `name` is an HTTP token and `value` holds no CR, LF or NUL.
Result<void> check_request_header(std::string_view name, std::string_view value);

struct OutgoingRequest {
    Url url;
    std::string method;  // what goes on the wire: GET, POST, PUT, DELETE or PATCH
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
};

// What the final response of an exchange looked like.
struct ResponseHead {
    long status = 0;
    HeaderMap headers;
};

struct ExchangeOptions {
    // Every redirect target must pass this; one that does not is answered as the 3xx itself.
    std::function<bool(const Url&)> follow_guard;
    // One deadline over every hop, from the start of connecting until the body has been read.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Refuse to connect to an address that is not public (is_public_ip_address).
    bool public_peers_only = false;
    // Test hook (fetch_public_url's test origin): a hop whose URL this accepts skips the check
    // above. Never set by the program.
    std::function<bool(const Url&)> peer_check_exempt;
    // Extra CURLOPT_RESOLVE entries ("host:port:address"): tests point public names at loopback.
    std::vector<std::string> resolve;
    // The final response's head, once it is complete and before any of its body.
    std::function<void(const ResponseHead&)> on_head;
    // A piece of the final response's body; answering false stops the transfer.
    std::function<bool(std::string_view)> on_body;
    // Looked at whenever the transfer wakes up (data or wakeup()); true stops the transfer.
    std::function<bool()> should_stop;
    // A low-speed limit, not a deadline: the transfer fails once this long has passed without a
    // byte sent or received (from connecting on, across every hop), and runs on for as long as
    // bytes keep coming. Whole seconds; zero turns the limit off.
    std::chrono::seconds stall_timeout = default_stall_timeout;
};

// The text of a transfer ended by abort_all_transfers() or TransferDriver::close().
inline constexpr std::string_view closing_text = "the program is closing";

// Thread-safe, one way, for the program's exit: stops every transfer running now at once (also
// one waiting for its peer), and every later one before it connects. Each ends as stopped, with
// closing_text as its error. Returns once every transfer has given its outcome. The sign-in
// listener ends as well (sign_in.hpp). Never from a transfer's own callback.
void abort_all_transfers();
// Thread-safe: abort_all_transfers() has been called.
[[nodiscard]] bool transfers_aborted();

// How an exchange ended.
struct ExchangeOutcome {
    enum class Kind {
        completed,    // the whole final response arrived
        send_failed,  // no complete final response head arrived (connect, TLS, send, redirects)
        read_failed,  // the head arrived, reading the body failed
        stopped,      // on_body or should_stop ended it, or the driver closed
    };
    Kind kind = Kind::completed;
    std::string error;  // the client's error text; closing_text when stopped for the exit
    ResponseHead head;
};

// The text of an exchange whose client could not be set up.
inline constexpr std::string_view client_failed_text = "the HTTP client could not be created";

// Given the outcome of a transfer, once.
using ExchangeDone = std::function<void(ExchangeOutcome)>;

// Runs any number of transfers at once on one thread of its own. The callbacks of a transfer's
// options and then its `done` run on that thread, one at a time: they must be short and must
// never wait for another transfer.
class TransferDriver {
  public:
    // Starts the thread; a driver that cannot start refuses every transfer (start()).
    TransferDriver();
    // close().
    ~TransferDriver();
    TransferDriver(const TransferDriver&) = delete;
    TransferDriver& operator=(const TransferDriver&) = delete;

    // Thread-safe; returns at once. Fails, without calling `done`, with client_failed_text when
    // no client can be set up. Once closed, `done` runs before start() returns, on the calling
    // thread, with the outcome stopped and closing_text.
    Result<void> start(OutgoingRequest request, ExchangeOptions options, ExchangeDone done);

    // Thread-safe: every running transfer's should_stop is looked at now.
    void wakeup();

    // Thread-safe, idempotent; never from one of the driver's callbacks. Ends every transfer as
    // stopped with closing_text, and every later one at its start; returns once each has given
    // its outcome and the thread has ended.
    void close();

    // The driver of the gateway's commands; abort_all_transfers() closes it.
    static TransferDriver& shared();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// start() on the shared driver.
Result<void> start_exchange(OutgoingRequest request, ExchangeOptions options, ExchangeDone done);

// One request on the shared driver, waited for on the calling thread (which must not be the
// driver's); a client that cannot be set up ends as send_failed. The options' callbacks run on
// the driver's thread while the caller waits.
ExchangeOutcome run_exchange(OutgoingRequest request, const ExchangeOptions& options);

}  // namespace tvq::gateway
