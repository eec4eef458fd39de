// The sign-in listener on 127.0.0.1:19847 with a scripted browser, and open_external_url.
#include "sign_in.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <thread>

namespace tvq::gateway {
namespace {

// One GET on a fresh connection; the whole answer as received.
std::string browser_get(const std::string& target) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(callback_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect comes back as plain text, which fails the caller's check for a status line
    // and shows up in its message.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "connect failed";
    }
    // MSG_NOSIGNAL on the send makes a connection the peer has already closed an error return
    // instead of a SIGPIPE that would end the test program.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:19847\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n = 0;
    // No length is parsed: recv() returns 0 once the listener closes its side, and that ends the
    // answer. A connection kept open would hold the script here, and Browser::join() with it.
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// True when the callback port can be bound right now (and frees it again).
bool port_is_free() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connections just closed by a test can linger in TIME_WAIT on this port. Without SO_REUSEADDR
    // they could make the bind fail although nobody listens any more.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(callback_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::listen(fd, 1) == 0;
    ::close(fd);
    return bound;
}

const std::string authorize =
    "https://portal.localhost:47443/connect/authorize?client_id=tvq-desktop";

// A launcher that records what it was handed and then runs `script` (the "browser") on a thread
// of its own.
class Browser {
  public:
    explicit Browser(std::function<void()> script = {}) : m_script(std::move(script)) {}
    // Destroying a std::thread that is still joinable ends the program, so the script is waited
    // for even when an ASSERT leaves the test early. Whatever the script captures by reference
    // must be declared before the Browser.
    ~Browser() { join(); }
    // Waits for the script to end.
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    // The returned function keeps a pointer to this Browser, so the Browser has to outlive the
    // sign-in that uses it. It serves one launch only: a second set_value() on the promise throws.
    BrowserLauncher launcher() {
        return [this](const std::string& url) -> Result<void> {
            std::lock_guard lock(m_mutex);
            m_urls.push_back(url);
            // The script needs answers from the listener. Run right here, it would keep the launch
            // call from returning until it had them all.
            if (m_script)
                m_thread = std::thread(m_script);
            m_launched.set_value();
            return {};
        };
    }
    // Returns once the launcher has recorded the URL. Call it once per Browser, as get_future()
    // throws the second time.
    void wait_launched() { m_launched.get_future().wait(); }
    std::vector<std::string> urls() {
        std::lock_guard lock(m_mutex);
        return m_urls;
    }

  private:
    std::function<void()> m_script;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_urls;
    std::promise<void> m_launched;
};

// The first three targets get a 404 and leave the sign-in waiting; only the fourth ends it.
// "/CALLBACK" among them shows that the path is compared with its case.
TEST(SignIn, CallbackAfterOtherPaths) {
    std::vector<std::string> answers;
    Browser browser([&] {
        for (const char* target :
             {"/favicon.ico", "/", "/CALLBACK", "/callback?code=abc&state=xyz"})
            answers.push_back(browser_get(target));
    });
    SignIn sign_in(browser.launcher());
    auto result = sign_in.login(authorize, 300);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ((*result)["url"], "http://127.0.0.1:19847/callback?code=abc&state=xyz");
    // The script thread may still be storing the last answer when login() returns, so `answers` is
    // read only after the join.
    browser.join();
    ASSERT_EQ(answers.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(answers[i].starts_with("HTTP/1.1 404 ")) << answers[i];
        EXPECT_TRUE(answers[i].ends_with("\r\n\r\nNot found"));
    }
    EXPECT_TRUE(answers[3].starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(answers[3].find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(answers[3].find("Connection: close\r\n"), std::string::npos);
    EXPECT_NE(answers[3].find("<title>Tarvoline</title>"), std::string::npos);
    EXPECT_NE(answers[3].find("✅ Login successful"), std::string::npos);
    EXPECT_NE(answers[3].find("Du kan lukke denne fanen og gå tilbake til Tarvoline."),
              std::string::npos);
    EXPECT_TRUE(port_is_free());
}

// The path needs only to begin with "/callback", and an error in the query is passed on like a
// code: login() succeeds with the full URL and leaves its meaning to the caller.
TEST(SignIn, CallbackVariantsAreHandedOver) {
    for (const char* target : {"/callback?error=access_denied", "/callbackX"}) {
        SCOPED_TRACE(target);
        Browser browser([target] { (void)browser_get(target); });
        SignIn sign_in(browser.launcher());
        auto result = sign_in.login(authorize, 300);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ((*result)["url"], std::string("http://127.0.0.1:19847") + target);
        // Free as soon as the result is handed over, so the next sign-in (the next round) binds.
        EXPECT_TRUE(port_is_free());
    }
}

// With a wait of 0 the browser is still launched, which the recorded URL shows, before the
// time-out is reported.
TEST(SignIn, TimeOutAfterBindAndLaunch) {
    Browser browser;
    SignIn sign_in(browser.launcher());
    auto result = sign_in.login(authorize, 0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "OIDC callback timed out");
    EXPECT_EQ(browser.urls(), std::vector<std::string>{authorize});
    EXPECT_TRUE(port_is_free());
}

// UINT64_MAX cannot be added to the current time, and login() has to return an error for it rather
// than wait or crash.
TEST(SignIn, DeadlineBeyondTheClockEndsWithoutResult) {
    Browser browser;
    SignIn sign_in(browser.launcher());
    auto result = sign_in.login(authorize, UINT64_MAX);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Listener thread died before sending callback");
}

TEST(SignIn, CancelFreesThePortAndSecondBindFails) {
    Browser browser;
    SignIn sign_in(browser.launcher());
    auto waiting = std::async(std::launch::async, [&] { return sign_in.login(authorize, 300); });
    // The launch comes after the bind, so from here on the port is taken and the second sign-in
    // must fail. It also keeps cancel() from coming too early, since a cancel made before login()
    // is forgotten.
    browser.wait_launched();

    Browser second_browser;
    SignIn second(second_browser.launcher());
    auto refused = second.login(authorize, 300);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Failed to bind 127.0.0.1:19847: Address already in use");
    // The bind failure is reported before any launch, so the user gets no page whose callback
    // would reach another sign-in.
    EXPECT_TRUE(second_browser.urls().empty());

    sign_in.cancel();
    auto result = waiting.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "OIDC callback cancelled by user");
    EXPECT_TRUE(port_is_free());
}

// A cancel with no login running must not end the next one. The wait of 0 tells the two apart: a
// leftover cancel would give "cancelled by user" instead of the time-out.
TEST(SignIn, CancelBeforeLoginIsCleared) {
    Browser browser;
    SignIn sign_in(browser.launcher());
    sign_in.cancel();
    auto result = sign_in.login(authorize, 0);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "OIDC callback timed out");
}

// `text` is compared as a prefix, because "Invalid URL: " is followed by the parser's own detail.
// The http row has the right host and is refused for its scheme alone; the last two rows pass the
// scheme and host checks and fail on one added character.
TEST(SignIn, RefusedBeforeAnythingIsBoundOrOpened) {
    const struct {
        std::string url;
        std::string text;
    } rows[] = {
        {"not a url", "Invalid URL: "},
        {"http://portal.localhost:47443/connect/authorize", "Only https URLs are allowed"},
        {"https://proxy.localhost:47444/connect/authorize",
         "Only portal.localhost is allowed as OIDC authority"},
        {"https://evil.example/connect/authorize",
         "Only portal.localhost is allowed as OIDC authority"},
        {authorize + "&x='", "Refusing to open URL containing unsafe character '''"},
        {authorize + "&x=\n", "Refusing to open URL containing unsafe character '\n'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        Browser browser;
        SignIn sign_in(browser.launcher());
        auto result = sign_in.login(row.url, 300);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().message.starts_with(row.text)) << result.error().message;
        EXPECT_TRUE(browser.urls().empty());
        EXPECT_TRUE(port_is_free());
    }
}

// The launcher's error ends the login at once instead of leaving it to wait for a callback nobody
// will send, and its text is kept behind the prefix.
TEST(SignIn, LaunchFailureClosesTheListener) {
    SignIn sign_in([](const std::string&) -> Result<void> {
        return tvq::unexpected("No such file or directory");
    });
    auto result = sign_in.login(authorize, 300);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Failed to open browser: No such file or directory");
    EXPECT_TRUE(port_is_free());
}

TEST(OpenExternalUrl, Table) {
    const struct {
        std::string url;
        std::optional<std::string> launched;  // none: refused with `text`
        std::string text;
    } rows[] = {
        {"mailto:someone@example.com", std::nullopt, "Only http(s) URLs are allowed, got 'mailto'"},
        {"HTTPS://Portal.Localhost/Help", "https://portal.localhost/Help", ""},
        {"http://example.com/a b", "http://example.com/a%20b", ""},
        {"https://example.com/$x", std::nullopt,
         "Refusing to open URL containing unsafe character '$'"},
        {"https://example.com/%24x", "https://example.com/%24x", ""},
        {"https://example.com/`", std::nullopt,
         "Refusing to open URL containing unsafe character '`'"},
        {"::", std::nullopt, "Invalid URL: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        std::vector<std::string> launched;
        auto result = open_external_url(row.url, [&](const std::string& url) -> Result<void> {
            launched.push_back(url);
            return {};
        });
        // A success carries a JSON null, and the launcher must have run exactly once. A refusal
        // must come before any launch.
        if (row.launched) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_TRUE(result->is_null());
            EXPECT_EQ(launched, std::vector<std::string>{*row.launched});
        } else {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().message.starts_with(row.text)) << result.error().message;
            EXPECT_TRUE(launched.empty());
        }
    }
    auto failed = open_external_url("https://example.com/", [](const std::string&) -> Result<void> {
        return tvq::unexpected("Permission denied");
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Failed to open browser: Permission denied");
}

}  // namespace
}  // namespace tvq::gateway
