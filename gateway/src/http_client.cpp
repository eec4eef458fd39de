#include "http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <iterator>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "tvq/build_values.hpp"
#include "tvq/echo.hpp"
#include "tvq/handle.hpp"
#include "url_guards.hpp"

namespace tvq::gateway {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool is_tchar(unsigned char c) {
    if (std::isalnum(c))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

#ifdef TVQ_DEV_CA_FILE
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
#endif

// The development build trusts the development CA in addition to the system store; OpenSSL
// takes one bundle, so both go into one blob. Release builds use libcurl's default store.
const std::string* trust_bundle() {
#ifdef TVQ_DEV_CA_FILE
    static const std::string bundle = [] {
        std::string all = read_file("/etc/ssl/certs/ca-certificates.crt");
        if (!all.empty() && all.back() != '\n')
            all += '\n';
        all += read_file(TVQ_DEV_CA_FILE);
        return all;
    }();
    return bundle.empty() ? nullptr : &bundle;
#else
    return nullptr;
#endif
}

using EasyPtr = Handle<CURL, curl_easy_cleanup>;
using MultiPtr = Handle<CURLM, curl_multi_cleanup>;
using SlistPtr = Handle<curl_slist, curl_slist_free_all>;

// Appends to a list without losing it when curl_slist_append fails.
bool append(SlistPtr& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

// abort_all_transfers() has been called: one way, for the whole process.
std::atomic<bool>& process_closing() {
    static std::atomic<bool> closing{false};
    return closing;
}

bool is_followed_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

void HeaderMap::add(std::string_view name, std::string_view value) {
    for (unsigned char c : value)
        if (c != 0x09 && (c < 0x20 || c > 0x7E))
            return;
    std::string key = lower(name);
    for (auto& [k, v] : m_entries) {
        if (k == key) {
            v = std::string(value);
            return;
        }
    }
    m_entries.emplace_back(std::move(key), std::string(value));
}

std::optional<std::string> HeaderMap::get(std::string_view lower_name) const {
    for (const auto& [k, v] : m_entries)
        if (k == lower_name)
            return v;
    return std::nullopt;
}

nlohmann::ordered_json HeaderMap::to_json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [k, v] : m_entries)
        out[k] = v;
    return out;
}

HeaderLine read_header_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    HeaderLine out;
    if (line.starts_with("HTTP/")) {
        out.kind = HeaderLine::Kind::status;
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            // A status code has three digits; more are not read, so the number cannot overflow.
            for (std::size_t i = space + 1; i < line.size() && i < space + 4 &&
                                            std::isdigit(static_cast<unsigned char>(line[i]));
                 ++i)
                out.status = out.status * 10 + (line[i] - '0');
        }
        return out;
    }
    if (line.empty()) {
        out.kind = HeaderLine::Kind::end;
        return out;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return out;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    out.kind = HeaderLine::Kind::field;
    out.name = line.substr(0, colon);
    out.value = value;
    return out;
}

Result<void> check_request_header(std::string_view name, std::string_view value) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
            return is_tchar(static_cast<unsigned char>(c));
        }))
        return tvq::unexpected(fmt::format("invalid HTTP header name {:?}", echo_input(name)));
    // A lone CR or LF ends a header line for some peers just as CR LF does.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return tvq::unexpected(fmt::format("invalid HTTP header value for {:?}", echo_input(name)));
    return {};
}

namespace {

// One transfer: its request, its options and the state of the hop in progress. Lives on the
// driver's thread from its start to its outcome, at one address (libcurl holds pointers into it).
struct Transfer {
    EasyPtr easy{curl_easy_init()};
    char error_buffer[CURL_ERROR_SIZE] = {};
    OutgoingRequest request;
    ExchangeOptions options;
    ExchangeDone done;
    const std::atomic<bool>* closing = nullptr;  // the driver's
    int hop = 0;

    // What the hop in progress hands libcurl, kept until the hop ends.
    SlistPtr headers;
    SlistPtr resolve;

    // State of the hop in progress.
    ResponseHead head;
    std::optional<std::string> location;  // the raw Location value of the response in progress
    bool head_complete = false;           // a final (>= 200) head of this hop has ended
    std::optional<Url> redirect_target;   // this hop's response is a redirect being followed
    bool head_delivered = false;          // on_head has run for the final response
    bool stopped = false;
    std::string refused_peer;

    void start_hop() {
        head = {};
        location.reset();
        head_complete = false;
        redirect_target.reset();
        head_delivered = false;
        stopped = false;
        refused_peer.clear();
        error_buffer[0] = '\0';
    }

    [[nodiscard]] bool closing_now() const { return closing->load(); }

    void finish_head() {
        if (head_complete)
            return;
        head_complete = true;
        if (is_followed_status(head.status) && location && options.follow_guard) {
            auto target = Url::parse(*location, &request.url);
            if (target && options.follow_guard(*target)) {
                redirect_target = std::move(*target);
                return;
            }
        }
        head_delivered = true;
        if (options.on_head)
            options.on_head(head);
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto& self = *static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        const HeaderLine line = read_header_line(std::string_view(data, n));
        if (line.kind == HeaderLine::Kind::status) {
            self.head = {};
            self.location.reset();
            self.head_complete = false;
            self.head.status = line.status;
            return n;
        }
        if (line.kind == HeaderLine::Kind::end) {
            long code = 0;
            curl_easy_getinfo(self.easy.get(), CURLINFO_RESPONSE_CODE, &code);
            // A proxy's CONNECT answer and interim 1xx answers are not the response.
            if (self.head.status >= 200 && code != 0)
                self.finish_head();
            return n;
        }
        if (line.kind != HeaderLine::Kind::field)
            return n;
        if (iequals(line.name, "location"))
            self.location = std::string(line.value);
        self.head.headers.add(line.name, line.value);
        return n;
    }

    static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
        auto& self = *static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        self.finish_head();
        if (self.redirect_target)
            return n;  // the body of a redirect we follow: not read
        if (self.closing_now() || (self.options.should_stop && self.options.should_stop())) {
            self.stopped = true;
            return 0;
        }
        if (self.options.on_body && !self.options.on_body(std::string_view(data, n))) {
            self.stopped = true;
            return 0;
        }
        return n;
    }

    static curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
        auto& self = *static_cast<Transfer*>(user);
        if (!is_public_ip_address(&address->addr, address->addrlen)) {
            self.refused_peer = "refusing to connect to a non-public address";
            return CURL_SOCKET_BAD;
        }
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    [[nodiscard]] bool stop_requested() const {
        return stopped || closing_now() || (options.should_stop && options.should_stop());
    }

    [[nodiscard]] std::string error_text(CURLcode code) const {
        if (!refused_peer.empty())
            return refused_peer;
        if (error_buffer[0] != '\0')
            return error_buffer;
        return curl_easy_strerror(code);
    }

    [[nodiscard]] ExchangeOutcome stopped_outcome() {
        return {ExchangeOutcome::Kind::stopped,
                closing_now() ? std::string(closing_text) : std::string(), std::move(head)};
    }

    // Sets the easy handle up for the next hop; an outcome when the transfer ends before it.
    std::optional<ExchangeOutcome> set_up_hop() {
        using Kind = ExchangeOutcome::Kind;
        CURL* e = easy.get();
        curl_easy_reset(e);
        start_hop();
        headers.reset();
        resolve.reset();

        const std::string href = request.url.href();
        bool has_content_type = false;
        bool ok = true;
        for (const auto& [name, value] : request.headers) {
            if (auto checked = check_request_header(name, value); !checked)
                return ExchangeOutcome{Kind::send_failed, checked.error().message, {}};
            if (iequals(name, "content-type"))
                has_content_type = true;
            // "Name:" would remove the header: an empty value is written "Name;".
            ok = ok && append(headers, value.empty() ? name + ";" : name + ": " + value);
        }
        ok = ok && append(headers, "Expect:");
        if (request.body && !has_content_type)
            ok = ok && append(headers, "Content-Type:");
        for (const auto& entry : options.resolve)
            ok = ok && append(resolve, entry);
        if (!ok)
            return ExchangeOutcome{Kind::send_failed, "out of memory", {}};

        curl_easy_setopt(e, CURLOPT_URL, href.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
        if (resolve)
            curl_easy_setopt(e, CURLOPT_RESOLVE, resolve.get());
        if (const std::string* bundle = trust_bundle()) {
            curl_blob blob{const_cast<char*>(bundle->data()), bundle->size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
        if (options.public_peers_only &&
            !(options.peer_check_exempt && options.peer_check_exempt(request.url))) {
            curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Transfer::on_open_socket);
            curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
            // Every peer it talks to is checked on a socket of its own: none taken over from
            // another transfer, none left for one.
            curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        }
        if (options.stall_timeout.count() > 0) {
            // Below one byte a second for the whole time: nothing arrived.
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                             static_cast<long>(options.stall_timeout.count()));
        }
        if (options.deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *options.deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return ExchangeOutcome{Kind::send_failed, "operation timed out", {}};
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        }
        if (request.body) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
            if (request.method != "POST")
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        } else if (request.method != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (closing_now())
            return stopped_outcome();
        return std::nullopt;
    }

    // The hop's transfer has ended with `result`: the outcome, or none when the transfer goes on
    // to the redirect's target.
    std::optional<ExchangeOutcome> hop_ended(CURLcode result) {
        using Kind = ExchangeOutcome::Kind;
        if (stop_requested())
            return stopped_outcome();
        if (result != CURLE_OK) {
            if (head_delivered)
                return ExchangeOutcome{Kind::read_failed, error_text(result), std::move(head)};
            return ExchangeOutcome{Kind::send_failed, error_text(result), {}};
        }
        if (redirect_target) {
            if (hop >= max_redirects)
                return ExchangeOutcome{
                    Kind::send_failed,
                    fmt::format("too many redirects (more than {})", max_redirects),
                    {}};
            Url next = std::move(*redirect_target);
            const long status = head.status;
            // As browsers do: 303 turns into a GET, and so do 301 and 302 of a POST; the body
            // and the headers that describe it go with the method.
            if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
                request.method = "GET";
                request.body.reset();
                std::erase_if(request.headers, [](const auto& h) {
                    return iequals(h.first, "content-type") || iequals(h.first, "content-length") ||
                           iequals(h.first, "content-encoding") ||
                           iequals(h.first, "transfer-encoding");
                });
            }
            // Credentials stay with the host they were meant for.
            if (next.origin() != request.url.origin()) {
                std::erase_if(request.headers, [](const auto& h) {
                    return iequals(h.first, "authorization") || iequals(h.first, "cookie") ||
                           iequals(h.first, "proxy-authorization") ||
                           iequals(h.first, "www-authenticate");
                });
            }
            request.url = std::move(next);
            ++hop;
            return std::nullopt;
        }
        finish_head();
        return ExchangeOutcome{Kind::completed, {}, std::move(head)};
    }
};

}  // namespace

struct TransferDriver::Impl {
    MultiPtr multi;
    std::thread thread;
    bool started = false;  // the thread was started (it may have ended since: closed)
    std::atomic<bool> closing{false};

    std::mutex mutex;  // guards incoming and the start of closing
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::mutex close_mutex;  // serialises close() around the join

    // The driver's thread only.
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;

    static void finish(std::unique_ptr<Transfer> transfer, ExchangeOutcome outcome) {
        ExchangeDone done = std::move(transfer->done);
        try {
            done(std::move(outcome));
        } catch (...) {
            // The one who started it answers its own failures; nothing may end the driver.
        }
        done = nullptr;  // its captures go before the transfer's options do
    }

    // Starts the transfer's next hop, or gives its outcome.
    void begin_hop(std::unique_ptr<Transfer> transfer) {
        if (auto ended = transfer->set_up_hop())
            return finish(std::move(transfer), std::move(*ended));
        CURL* easy = transfer->easy.get();
        if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK)
            return finish(std::move(transfer),
                          {ExchangeOutcome::Kind::send_failed,
                           "the HTTP client could not start the transfer",
                           {}});
        running.emplace(easy, std::move(transfer));
    }

    std::unique_ptr<Transfer> take_running(CURL* easy) {
        auto it = running.find(easy);
        if (it == running.end())
            return nullptr;
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi.get(), easy);
        return transfer;
    }

    void end_all(const std::function<ExchangeOutcome(Transfer&)>& outcome_of) {
        while (!running.empty()) {
            std::unique_ptr<Transfer> transfer = take_running(running.begin()->first);
            ExchangeOutcome outcome = outcome_of(*transfer);
            finish(std::move(transfer), std::move(outcome));
        }
    }

    void run() {
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> arrived;
            bool closing_now = false;
            {
                const std::lock_guard lock(mutex);
                arrived.swap(incoming);
                closing_now = closing.load();
            }
            for (auto& transfer : arrived)
                begin_hop(std::move(transfer));
            if (closing_now) {
                // Nothing arrives any more: start() answers by itself once closing is set.
                end_all([](Transfer& t) { return t.stopped_outcome(); });
                return;
            }

            int still_running = 0;
            if (curl_multi_perform(multi.get(), &still_running) != CURLM_OK) {
                end_all([](Transfer&) {
                    return ExchangeOutcome{
                        ExchangeOutcome::Kind::send_failed, "the HTTP client failed", {}};
                });
            }
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
                if (msg->msg != CURLMSG_DONE)
                    continue;
                const CURLcode result = msg->data.result;
                std::unique_ptr<Transfer> transfer = take_running(msg->easy_handle);
                if (!transfer)
                    continue;
                if (auto ended = transfer->hop_ended(result))
                    finish(std::move(transfer), std::move(*ended));
                else
                    begin_hop(std::move(transfer));
            }
            // A stop asked for from outside (should_stop, or the exit) ends its transfer now,
            // not when its peer next sends something.
            std::vector<CURL*> to_stop;
            for (const auto& [easy, transfer] : running)
                if (transfer->stop_requested())
                    to_stop.push_back(easy);
            for (CURL* easy : to_stop) {
                std::unique_ptr<Transfer> transfer = take_running(easy);
                ExchangeOutcome outcome = transfer->stopped_outcome();
                finish(std::move(transfer), std::move(outcome));
            }
            // Wakes on a socket, on libcurl's own timers, on wakeup(), or after a second.
            (void)curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
    }
};

TransferDriver::TransferDriver() : m_impl(std::make_unique<Impl>()) {
    global_init();
    // Made before the shared driver, so that it is gone only after the driver has ended.
    (void)trust_bundle();
    m_impl->multi.reset(curl_multi_init());
    if (!m_impl->multi)
        return;
    try {
        m_impl->thread = std::thread([impl = m_impl.get()] { impl->run(); });
        m_impl->started = true;
    } catch (...) {
        // No thread: every start() is refused.
    }
}

TransferDriver::~TransferDriver() {
    close();
}

Result<void> TransferDriver::start(OutgoingRequest request, ExchangeOptions options,
                                   ExchangeDone done) {
    auto transfer = std::make_unique<Transfer>();
    Impl& impl = *m_impl;
    if (!transfer->easy || !impl.multi || !impl.started)
        return tvq::unexpected(std::string(client_failed_text));
    transfer->request = std::move(request);
    transfer->options = std::move(options);
    transfer->done = std::move(done);
    transfer->closing = &impl.closing;
    {
        const std::lock_guard lock(impl.mutex);
        if (!impl.closing.load()) {
            impl.incoming.push_back(std::move(transfer));
            curl_multi_wakeup(impl.multi.get());
            return {};
        }
    }
    Impl::finish(std::move(transfer),
                 {ExchangeOutcome::Kind::stopped, std::string(closing_text), {}});
    return {};
}

void TransferDriver::wakeup() {
    if (m_impl->multi)
        curl_multi_wakeup(m_impl->multi.get());
}

void TransferDriver::close() {
    Impl& impl = *m_impl;
    {
        const std::lock_guard lock(impl.mutex);
        impl.closing.store(true);
    }
    wakeup();
    const std::lock_guard join_lock(impl.close_mutex);
    if (impl.thread.joinable())
        impl.thread.join();
}

TransferDriver& TransferDriver::shared() {
    static TransferDriver driver;
    return driver;
}

bool transfers_aborted() {
    return process_closing().load();
}

void abort_all_transfers() {
    process_closing().store(true);
    TransferDriver::shared().close();
}

Result<void> start_exchange(OutgoingRequest request, ExchangeOptions options, ExchangeDone done) {
    return TransferDriver::shared().start(std::move(request), std::move(options), std::move(done));
}

ExchangeOutcome run_exchange(OutgoingRequest request, const ExchangeOptions& options) {
    auto outcome = std::make_shared<std::promise<ExchangeOutcome>>();
    std::future<ExchangeOutcome> answer = outcome->get_future();
    auto started = start_exchange(std::move(request), options, [outcome](ExchangeOutcome o) {
        outcome->set_value(std::move(o));
    });
    if (!started)
        return {ExchangeOutcome::Kind::send_failed, started.error().message, {}};
    return answer.get();
}

}  // namespace tvq::gateway
