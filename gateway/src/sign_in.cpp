/*
 * Opens checked URLs in the browser and, for a sign-in, catches the redirect that comes back.
 * login() binds a loopback port, launches the browser and then blocks on a future, while a
 * detached thread accepts connections one by one until a request for the callback path arrives.
 * The port must be listening before the browser starts, or a quick redirect would find nothing
 * there. The thread owns the socket and the promise. It shares only the cancel flag with the
 * SignIn object, and it also ends when the program's transfers are aborted.
 */
#include "sign_in.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "http_client.hpp"
#include "tvq/build_values.hpp"
#include "tvq/echo.hpp"
#include "url.hpp"
#include "url_guards.hpp"

namespace tvq::gateway {

namespace {

using Clock = std::chrono::steady_clock;
// The longest single wait in poll, and so about how long a cancel or the program's exit can go
// unnoticed.
constexpr auto listener_tick = std::chrono::milliseconds(200);
// Tested before each read of up to 4096 bytes, so the text can reach 20480 bytes before reading
// stops.
constexpr std::size_t max_request_head = 16 * 1024;
// Connections are served one after another, so this bounds how long a silent one can hold up the
// real callback.
constexpr auto max_request_wait = std::chrono::seconds(5);

// Sole owner of a descriptor, where a negative value means it owns none. It can be moved but not
// copied, so a descriptor is closed once.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            // The old descriptor is closed before the new one is taken, so assigning an empty Fd
            // closes a socket at once. The listener uses this to free its port.
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    [[nodiscard]] int get() const { return m_fd; }

  private:
    int m_fd;
};

// Each branch puts the high bits in a lead byte and six bits in each byte after it. U+202E takes
// the three-byte branch: 0xE0|2, 0x80|0 and 0x80|0x2E give E2 80 AE.
std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string unsafe_char_text(char32_t c) {
    return fmt::format("Refusing to open URL containing unsafe character '{}'", utf8_of(c));
}

// The Fd owns the socket from the first line on, so each failure path closes it. The error text is
// built before that close can change errno.
Result<Fd> bind_callback_listener() {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return tvq::unexpected(std::strerror(errno));
    int one = 1;
    // Lets a new sign-in bind while connections of the last one linger in TIME_WAIT; a port that
    // is listening still refuses the bind.
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(callback_port);
    // Bound to the IPv4 loopback address alone, so other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), 16) != 0)
        return tvq::unexpected(std::strerror(errno));
    return fd;
}

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // send may take only part of the data, so the rest is tried again. MSG_NOSIGNAL turns a
        // browser that has gone away into an error return; otherwise SIGPIPE would by default end
        // the process.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;  // a failure to answer the browser is ignored
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Content-Length counts bytes, as size() does, which matters for a page with characters beyond
// ASCII. One request is answered per connection, hence the close.
void answer(int fd, std::string_view status, std::string_view type, std::string_view body) {
    write_all(fd, fmt::format("HTTP/1.1 {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n"
                              "Connection: close\r\n\r\n{}",
                              status, type, body.size(), body));
}

// Rounds up, since 0.4 ms cut to 0 would make the loops spin until the deadline. A negative wait
// becomes 0, because poll takes a negative timeout as waiting forever. Callers cap the wait at
// listener_tick, so the count fits an int.
int poll_ms(Clock::duration wait) {
    return static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Clock::duration::zero()))
            .count());
}

// The request target of the first request on `connection`, or none when the peer sends no
// complete request line in time.
std::optional<std::string> read_target(int connection, const std::atomic<bool>& cancel,
                                       Clock::time_point deadline) {
    std::string head;
    // The shorter of the two limits counts: a connection accepted 2 seconds before the sign-in's
    // deadline gets 2 seconds, not 5.
    const auto give_up = std::min(deadline, Clock::now() + max_request_wait);
    while (head.find("\r\n") == std::string::npos && head.find('\n') == std::string::npos) {
        // Looked at before each wait, so a peer that sends a byte now and then cannot outlast the
        // limits.
        if (cancel.load() || transfers_aborted() || Clock::now() >= give_up ||
            head.size() > max_request_head)
            return std::nullopt;
        pollfd p{connection, POLLIN, 0};
        const int ready = ::poll(
            &p, 1, poll_ms(std::min<Clock::duration>(give_up - Clock::now(), listener_tick)));
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        // A timeout or an interrupted poll is no failure; the loop goes back to check the limits
        // and the cancel flag.
        if (ready <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        // Zero means the peer closed before its line was complete, which is treated like an error.
        if (n <= 0)
            return std::nullopt;
        head.append(chunk, static_cast<std::size_t>(n));
    }
    // From "GET /callback?code=1 HTTP/1.1" the text between the first two spaces is taken,
    // "/callback?code=1". A line with fewer than two spaces, or with nothing between them, gives
    // none.
    const std::string line = head.substr(0, head.find_first_of("\r\n"));
    const auto first = line.find(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const auto second = line.find(' ', first + 1);
    if (second == std::string::npos || second == first + 1)
        return std::nullopt;
    return line.substr(first + 1, second - first - 1);
}

using Outcome = Result<std::string>;

// Ends by setting the promise or, with a timeout that is too large, by dropping it unset, which
// login() sees as a future_error. The flag comes as a shared_ptr because this detached thread may
// outlive the object that started it.
void run_callback_listener(Fd server, std::uint64_t timeout_secs,
                           std::shared_ptr<std::atomic<bool>> cancel,
                           std::promise<Outcome> sender) {
    const auto now = Clock::now();
    const auto room =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
    // A deadline the clock cannot hold: end without a result.
    if (timeout_secs > static_cast<std::uint64_t>(room.count()))
        return;
    // The check above keeps this sum from overflowing and the conversion to a signed type from
    // changing the value.
    const auto deadline = now + std::chrono::seconds(static_cast<std::int64_t>(timeout_secs));

    while (true) {
        if (cancel->load() || transfers_aborted()) {
            server = Fd();  // the port is free before the waiting command hears of the end
            sender.set_value(tvq::unexpected("OIDC callback cancelled by user"));
            return;
        }
        const auto remaining = deadline - Clock::now();
        // A timeout of 0 ends here in the first round, before any connection is accepted.
        if (remaining <= Clock::duration::zero()) {
            server = Fd();
            sender.set_value(tvq::unexpected("OIDC callback timed out"));
            return;
        }
        pollfd p{server.get(), POLLIN, 0};
        const int ready =
            ::poll(&p, 1, poll_ms(std::min<Clock::duration>(remaining, listener_tick)));
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0) {
            // Closing the socket may overwrite errno, so the error is saved first and put back for
            // the text.
            const int error = errno;
            server = Fd();
            errno = error;
            sender.set_value(
                tvq::unexpected(fmt::format("Listener error: {}", std::strerror(errno))));
            return;
        }
        Fd connection(::accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC));
        // The client may have gone between poll and accept; the sign-in keeps waiting for the next
        // one.
        if (connection.get() < 0)
            continue;
        auto target = read_target(connection.get(), *cancel, deadline);
        // A connection without a usable request is closed by its Fd and does not end the sign-in.
        if (!target)
            continue;
        // Only the beginning is compared, because the target carries the query with the sign-in's
        // result.
        if (target->starts_with("/callback")) {
            // As on every other way out, the port is free before the waiting command hears of
            // the result: a sign-in started right after this one can bind it. The browser's
            // connection stays open for its answer.
            server = Fd();
            // The request line holds only the path and query, so scheme, host and port are put
            // back in front. login() may return while the page below is still being sent.
            sender.set_value(fmt::format("http://127.0.0.1:{}{}", callback_port, *target));
            answer(connection.get(), "200 OK", "text/html; charset=utf-8", sign_in_success_page());
            return;
        }
        // Browsers also ask for things like /favicon.ico; these get an answer and the wait goes
        // on.
        answer(connection.get(), "404 Not Found", "text/plain; charset=utf-8", "Not found");
    }
}

}  // namespace

// The text is a format string: doubled braces come out as single ones for the CSS and the script,
// and {0} is the product name in each place.
std::string sign_in_success_page() {
    return fmt::format(
        R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{0}</title>
<style>
body {{ margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center; background: #0d1117; color: #e6edf3; font-family: -apple-system, Segoe UI, sans-serif; }}
.card {{ text-align: center; padding: 2.5rem; max-width: 420px; }}
h1 {{ color: #00b4d8; font-size: 1.5rem; margin: 0 0 .5rem; }}
p {{ color: #7d8590; margin: 0.5rem 0; }}
</style>
</head>
<body>
<div class="card">
<h1>✅ Login successful</h1>
<p>You can close this tab and return to {0}.</p>
<p>Du kan lukke denne fanen og gå tilbake til {0}.</p>
</div>
<script>setTimeout(function () {{ window.close(); }}, 2000);</script>
</body>
</html>
)",
        tvq::build::product_name);
}

// Blocks the calling thread until the listener reports, so cancelling has to come from another
// thread through the shared flag. The URL checks come first, so a refused URL neither binds the
// port nor opens a browser.
Result<nlohmann::ordered_json> SignIn::login(const std::string& url, std::uint64_t timeout_secs) {
    auto parsed = Url::parse(url);
    if (!parsed)
        return tvq::unexpected(fmt::format("Invalid URL: {}", parsed.error().message));
    if (parsed->scheme() != "https")
        return tvq::unexpected("Only https URLs are allowed");
    const auto& host = parsed->host();
    if (!is_allowed_oidc_authority(host ? std::optional<std::string_view>(host->text)
                                        : std::nullopt))
        return tvq::unexpected(
            fmt::format("Only {} is allowed as OIDC authority", tvq::build::site_host));
    // The text is checked as the caller gave it, while the browser gets the parsed form from
    // href().
    if (auto c = find_unsafe_url_char(url))
        return tvq::unexpected(unsafe_char_text(*c));

    // Clears a cancel left from an earlier sign-in, which would end the new listener in its first
    // round. It has to happen before the thread starts.
    m_cancel->exchange(false);
    auto server = bind_callback_listener();
    if (!server)
        return tvq::unexpected(
            fmt::format("Failed to bind 127.0.0.1:{}: {}", callback_port, server.error().message));
    // No thread exists yet, so returning here closes the socket and frees the port through
    // `server`.
    if (auto launched = m_launch(parsed->href()); !launched)
        return tvq::unexpected(fmt::format("Failed to open browser: {}", launched.error().message));

    std::promise<Outcome> sender;
    std::future<Outcome> receiver = sender.get_future();
    try {
        // The socket and the promise are moved into the thread and the flag is shared with it.
        // Detaching is enough because the future, not a join, tells when the result is there.
        std::thread(run_callback_listener, std::move(*server), timeout_secs, m_cancel,
                    std::move(sender))
            .detach();
    } catch (const std::system_error&) {
        return tvq::unexpected("Listener thread died before sending callback");
    }
    try {
        Outcome outcome = receiver.get();
        if (!outcome)
            return tvq::unexpected(std::move(outcome).error());
        nlohmann::ordered_json result = nlohmann::ordered_json::object();
        result["url"] = std::move(*outcome);
        return result;
    } catch (const std::future_error&) {
        // Reached when the thread ended without setting a value, as it does for a timeout that the
        // clock cannot hold.
        return tvq::unexpected("Listener thread died before sending callback");
    }
}

// Differs from login() in that plain http and any host are accepted and nothing is waited for.
// Success is a JSON null, given as soon as the launcher reports no failure.
Result<nlohmann::ordered_json> open_external_url(const std::string& url,
                                                 const BrowserLauncher& launch) {
    auto parsed = Url::parse(url);
    if (!parsed)
        return tvq::unexpected(fmt::format("Invalid URL: {}", parsed.error().message));
    if (parsed->scheme() != "http" && parsed->scheme() != "https")
        return tvq::unexpected(
            fmt::format("Only http(s) URLs are allowed, got '{}'", echo_input(parsed->scheme())));
    if (auto c = find_unsafe_url_char(url))
        return tvq::unexpected(unsafe_char_text(*c));
    if (auto launched = launch(parsed->href()); !launched)
        return tvq::unexpected(fmt::format("Failed to open browser: {}", launched.error().message));
    return nlohmann::ordered_json(nullptr);
}

}  // namespace tvq::gateway
