// The gateway's commands through the dispatcher with their real bodies: every refusal that
// happens before a connection, decoding errors included, answered with its exact text, and no
// chat-stream event for a refused stream. Nothing here reaches the network or the browser.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "captured_call.hpp"
#include "command_table.hpp"
#include "commands.hpp"
#include "event_sink.hpp"

namespace tvq::host {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

using test_support::Captured;
using test_support::make_call;

// One row of the table below: a call that must be refused and the refusal it must get. The test
// compares the text as a whole, so a changed word, quote or space in a refusal fails its row.
struct RefusalCase {
    // Used only for the trace, so that a failure inside the loop tells which row it belongs to.
    const char* name;
    const char* command;
    // The whole payload, keyed by argument name. Rows on decoding leave out a key or give it a
    // wrong type or length; rows on a refused host, scheme or character must decode without error,
    // or they would stop at the decoding text instead.
    json args;
    std::string text;  // the exact rejection
};

// Builds a complete `req` object, so a row that uses it gets past the missing-field errors and
// fails on its headers or its host instead. The method is fixed to POST, which is why http_request
// texts built from it end in "method: POST)". The headers default to json::object() because an
// empty brace list would give null, not an empty object.
json request(std::string url, json headers = json::object(), json body = nullptr) {
    // In nlohmann's brace lists, pairs that each begin with a string make an object, so this
    // yields an object with four keys. The parameters were taken by value and are not read again,
    // so they can be moved.
    return {{"url", std::move(url)},
            {"method", "POST"},
            {"headers", std::move(headers)},
            {"body", std::move(body)}};
}

// Both the requests and the expected texts are built from this constant, but some rows spell the
// host and port out as literals, and the oidc_login refusals name the host alone. A change here
// has to be matched in those rows.
const std::string portal = "https://portal.localhost:47443";
// Must stay below `portal`: the two are initialised in the order of their definitions, and the
// other way round this would read a string that is not yet constructed. It already has a query, so
// rows append further parameters with `&`.
const std::string authorize = portal + "/connect/authorize?client_id=desktop";

// Some rows carry two mistakes to pin the order of the checks: the upload without token and
// filename must name `token`, and the login with a boolean url and a text as timeoutSecs must name
// `url`. A row meant for a later check has to pass the earlier ones, so the CR LF header rows use
// an approved host, and the backtick and dollar rows start from `authorize`, whose scheme and host
// are accepted.
std::vector<RefusalCase> refusal_cases() {
    return {
        // ---- http_request ----
        {"http_request: req missing", "http_request", json::object(),
         "invalid args `req` for command `http_request`: command http_request missing required "
         "key req"},
        {"http_request: req as a text",
         "http_request",
         {{"req", "https://portal.localhost:47443/"}},
         "invalid args `req` for command `http_request`: invalid type: string "
         "\"https://portal.localhost:47443/\", expected struct ApiRequest"},
        {"http_request: req as a number",
         "http_request",
         {{"req", 3}},
         "invalid args `req` for command `http_request`: invalid type: integer `3`, expected "
         "struct ApiRequest"},
        {"http_request: array of three",
         "http_request",
         {{"req", {portal + "/", "GET", json::object()}}},
         "invalid args `req` for command `http_request`: invalid length 3, expected struct "
         "ApiRequest with 4 elements"},
        {"http_request: array of five",
         "http_request",
         {{"req", {portal + "/", "GET", json::object(), nullptr, 1}}},
         "invalid args `req` for command `http_request`: invalid length 5, expected fewer "
         "elements in array"},
        {"http_request: object without headers",
         "http_request",
         {{"req", {{"url", portal + "/"}, {"method", "GET"}}}},
         "invalid args `req` for command `http_request`: missing field `headers`"},
        {"http_request: a header value that is not a text",
         "http_request",
         {{"req", request(portal + "/", {{"X-Count", 1}})}},
         "invalid args `req` for command `http_request`: invalid type: integer `1`, expected a "
         "string"},
        {"http_request: unapproved host",
         "http_request",
         {{"req", request("https://evil.example/api")}},
         "Refusing request to unapproved host: https://evil.example/api"},
        {"http_request: plain http to the portal",
         "http_request",
         {{"req", request("http://portal.localhost:47443/api")}},
         "Refusing request to unapproved host: http://portal.localhost:47443/api"},
        {"http_request: a look-alike host",
         "http_request",
         {{"req", request("https://portal.localhost.evil.example/")}},
         "Refusing request to unapproved host: https://portal.localhost.evil.example/"},
        {"http_request: a header value with CR LF",
         "http_request",
         {{"req", request(portal + "/api/me", {{"X-A", "1\r\nX-Injected: 2"}})}},
         "Request failed: invalid HTTP header value for \"X-A\" (url: " + portal +
             "/api/me, method: POST)"},
        {"http_request: a header name that is not a token",
         "http_request",
         {{"req", request(portal + "/api/me", {{"Bad Name", "1"}})}},
         "Request failed: invalid HTTP header name \"Bad Name\" (url: " + portal +
             "/api/me, method: POST)"},

        // ---- fetch_public_url ----
        {"fetch_public_url: url missing", "fetch_public_url", json::object(),
         "invalid args `url` for command `fetch_public_url`: command fetch_public_url missing "
         "required key url"},
        {"fetch_public_url: url null",
         "fetch_public_url",
         {{"url", nullptr}},
         "invalid args `url` for command `fetch_public_url`: invalid type: null, expected a "
         "string"},
        {"fetch_public_url: plain http",
         "fetch_public_url",
         {{"url", "http://example.com/"}},
         "URL must be a public https address (no localhost, no private IPs)"},
        {"fetch_public_url: localhost",
         "fetch_public_url",
         {{"url", "https://localhost/"}},
         "URL must be a public https address (no localhost, no private IPs)"},
        {"fetch_public_url: a private address",
         "fetch_public_url",
         {{"url", "https://192.168.1.10/"}},
         "URL must be a public https address (no localhost, no private IPs)"},
        {"fetch_public_url: loopback written as one number",
         "fetch_public_url",
         {{"url", "https://2130706433/"}},
         "URL must be a public https address (no localhost, no private IPs)"},
        {"fetch_public_url: IPv6 loopback",
         "fetch_public_url",
         {{"url", "https://[::1]/"}},
         "URL must be a public https address (no localhost, no private IPs)"},
        {"fetch_public_url: not a URL",
         "fetch_public_url",
         {{"url", "not a url"}},
         "URL must be a public https address (no localhost, no private IPs)"},

        // ---- upload_attachment ----
        {"upload_attachment: data missing",
         "upload_attachment",
         {{"url", portal + "/api/ai/attachments"}, {"token", ""}, {"filename", "a.pdf"}},
         "invalid args `data` for command `upload_attachment`: command upload_attachment missing "
         "required key data"},
        {"upload_attachment: a byte out of range",
         "upload_attachment",
         {{"url", portal + "/api/ai/attachments"},
          {"token", ""},
          {"filename", "a.pdf"},
          {"data", {1, 256}}},
         "invalid args `data` for command `upload_attachment`: invalid value: integer `256`, "
         "expected u8"},
        {"upload_attachment: data as a text",
         "upload_attachment",
         {{"url", portal + "/api/ai/attachments"},
          {"token", ""},
          {"filename", "a.pdf"},
          {"data", "%PDF"}},
         "invalid args `data` for command `upload_attachment`: invalid type: string \"%PDF\", "
         "expected a sequence"},
        {"upload_attachment: token missing, checked before filename",
         "upload_attachment",
         {{"url", portal + "/api/ai/attachments"}, {"data", {1}}},
         "invalid args `token` for command `upload_attachment`: command upload_attachment "
         "missing required key token"},
        {"upload_attachment: unapproved host",
         "upload_attachment",
         {{"url", "https://evil.example/upload"},
          {"token", "t"},
          {"filename", "a.pdf"},
          {"data", {1, 2}}},
         "Refusing request to unapproved host: https://evil.example/upload"},
        {"upload_attachment: a token with CR LF",
         "upload_attachment",
         {{"url", portal + "/api/ai/attachments"},
          {"token", "t\r\nX-Injected: 1"},
          {"filename", "a.pdf"},
          {"data", {1, 2}}},
         "Upload failed: invalid HTTP header value for \"Authorization\" (url: " + portal +
             "/api/ai/attachments)"},

        // ---- stream_chat_request ----
        {"stream_chat_request: req missing", "stream_chat_request", json::object(),
         "invalid args `req` for command `stream_chat_request`: command stream_chat_request "
         "missing required key req"},
        {"stream_chat_request: array of three",
         "stream_chat_request",
         {{"req", {portal + "/", "POST", json::object()}}},
         "invalid args `req` for command `stream_chat_request`: invalid length 3, expected "
         "struct ApiRequest with 4 elements"},
        {"stream_chat_request: unapproved host",
         "stream_chat_request",
         {{"req", request("https://evil.example/v1/chat/completions")}},
         "Refusing stream request to unapproved host: https://evil.example/v1/chat/completions"},
        {"stream_chat_request: a header value with LF",
         "stream_chat_request",
         {{"req", request("https://proxy.localhost:47444/v1/chat/completions",
                          {{"Authorization", "Bearer a\nb"}})}},
         "Request failed: invalid HTTP header value for \"Authorization\" (url: "
         "https://proxy.localhost:47444/v1/chat/completions)"},

        // ---- open_external_url ----
        {"open_external_url: url missing", "open_external_url", json::object(),
         "invalid args `url` for command `open_external_url`: command open_external_url missing "
         "required key url"},
        {"open_external_url: url as a number",
         "open_external_url",
         {{"url", 5}},
         "invalid args `url` for command `open_external_url`: invalid type: integer `5`, "
         "expected a string"},
        {"open_external_url: not a URL",
         "open_external_url",
         {{"url", "not a url"}},
         "Invalid URL: missing scheme"},
        {"open_external_url: file scheme",
         "open_external_url",
         {{"url", "file:///etc/passwd"}},
         "Only http(s) URLs are allowed, got 'file'"},
        {"open_external_url: scheme in upper case is reported lower case",
         "open_external_url",
         {{"url", "JAVASCRIPT:alert(1)"}},
         "Only http(s) URLs are allowed, got 'javascript'"},
        {"open_external_url: a quote",
         "open_external_url",
         {{"url", "https://example.com/?q=\"x"}},
         "Refusing to open URL containing unsafe character '\"'"},
        {"open_external_url: a semicolon",
         "open_external_url",
         {{"url", "https://example.com/a;b"}},
         "Refusing to open URL containing unsafe character ';'"},

        // ---- oidc_login ----
        {"oidc_login: timeoutSecs missing",
         "oidc_login",
         {{"url", authorize}},
         "invalid args `timeoutSecs` for command `oidc_login`: command oidc_login missing "
         "required key timeoutSecs"},
        {"oidc_login: negative timeout",
         "oidc_login",
         {{"url", authorize}, {"timeoutSecs", -1}},
         "invalid args `timeoutSecs` for command `oidc_login`: invalid value: integer `-1`, "
         "expected u64"},
        {"oidc_login: url checked before timeoutSecs",
         "oidc_login",
         {{"url", true}, {"timeoutSecs", "x"}},
         "invalid args `url` for command `oidc_login`: invalid type: boolean `true`, expected a "
         "string"},
        {"oidc_login: not a URL",
         "oidc_login",
         {{"url", "not a url"}, {"timeoutSecs", 30}},
         "Invalid URL: missing scheme"},
        {"oidc_login: plain http",
         "oidc_login",
         {{"url", "http://portal.localhost:47443/connect/authorize"}, {"timeoutSecs", 30}},
         "Only https URLs are allowed"},
        {"oidc_login: another host",
         "oidc_login",
         {{"url", "https://evil.example/connect/authorize"}, {"timeoutSecs", 30}},
         "Only portal.localhost is allowed as OIDC authority"},
        {"oidc_login: a subdomain other than www",
         "oidc_login",
         {{"url", "https://login.portal.localhost/connect/authorize"}, {"timeoutSecs", 30}},
         "Only portal.localhost is allowed as OIDC authority"},
        {"oidc_login: a backtick",
         "oidc_login",
         {{"url", authorize + "&state=`id`"}, {"timeoutSecs", 30}},
         "Refusing to open URL containing unsafe character '`'"},
        {"oidc_login: a dollar sign",
         "oidc_login",
         {{"url", authorize + "&state=$HOME"}, {"timeoutSecs", 30}},
         "Refusing to open URL containing unsafe character '$'"},
    };
}

// Sends the rows one after the other and waits for each answer before the next call, so a refusal
// belongs to exactly one row. An answer that is missing or of the wrong kind ends the whole test,
// while a wrong text only marks its row as failed and lets the others run.
TEST(GatewayCommands, RefusalsBeforeAnyConnectionAnswerTheirExactText) {
    // Declared before the dispatcher and therefore destroyed after it, also when an ASSERT leaves
    // the test early. The same holds for the mutex and the list, which the handler below uses by
    // reference.
    gateway::EventSink events;
    std::mutex events_mutex;
    std::vector<std::string> emitted;
    // Only the event's name is kept, since one event of whatever content is already too many. The
    // lock is there because command bodies may run on the dispatcher's workers while the list
    // belongs to the test's thread.
    events.connect([&](std::string event, json) {
        const std::lock_guard lock(events_mutex);
        emitted.push_back(std::move(event));
    });
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 2});
    // The handler is connected before the bodies are installed, so even an event from the first
    // row would be recorded.
    install_command_bodies(dispatcher, events);

    // The temporary vector lives until the loop ends, so `c` stays valid throughout the body.
    for (const RefusalCase& c : refusal_cases()) {
        SCOPED_TRACE(c.name);
        // A new one for each row, so that the answer to an earlier row cannot be read as the
        // answer to this one. It is shared with the call, which may be answered on another thread.
        auto captured = std::make_shared<Captured>();
        shell::Call call = make_call(c.command, c.args, captured);
        // The dispatcher has to accept even a call with malformed arguments: the refusal arrives
        // as the call's answer, not as a false return.
        ASSERT_TRUE(dispatcher.dispatch(call));
        // Must succeed before `answer` is dereferenced, because the optional is empty until the
        // call is answered.
        ASSERT_TRUE(captured->wait());
        // Alternative 0 is a result and 1 a rejection. This has to be an ASSERT, as std::get<1> on
        // a resolved call would throw in the next line. The std::get<0> in the message is
        // evaluated only when the check fails, so it does not throw for a rejection.
        ASSERT_EQ(captured->answer->index(), 1u) << "resolved " << std::get<0>(*captured->answer);
        EXPECT_EQ(std::get<1>(*captured->answer), c.text);
    }
    // Shut down before the list is examined, so that the check also covers events sent up to this
    // point and not just those sent before the last answer.
    dispatcher.shutdown();
    const std::lock_guard lock(events_mutex);
    // Compared with an empty vector instead of asking empty(), so that a failure prints the names
    // of the events.
    EXPECT_EQ(emitted, std::vector<std::string>{}) << "a refused stream emitted events";
    events.disconnect();
}

// The two argument-less commands never fail, whatever the payload and whether or not anything
// runs.
TEST(GatewayCommands, AbortAndCancelAnswerNullAtOnce) {
    // No handler is connected here: the two commands have to answer without anyone listening for
    // events.
    gateway::EventSink events;
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 1});
    install_command_bodies(dispatcher, events);
    for (const char* command : {"abort_chat_stream", "oidc_cancel_callback"}) {
        // An object, an array and a text: a command that tried to decode named arguments would
        // reject at least the last two, so a null answer to all three shows that the payload plays
        // no part.
        for (const json& args : {json::object(), json::array({1}), json("x")}) {
            SCOPED_TRACE(std::string(command) + " " + args.dump());
            auto captured = std::make_shared<Captured>();
            shell::Call call = make_call(command, args, captured);
            ASSERT_TRUE(dispatcher.dispatch(call));
            // There is no wait() here on purpose. The answer must be present when dispatch
            // returns, so a command moved to a worker would fail this check or make it depend on
            // timing.
            ASSERT_TRUE(captured->answer.has_value()) << "a synchronous command answers at once";
            // Guards the std::get<0> below, which would throw if the command had been rejected;
            // the rejection's text is read only for the failure message.
            ASSERT_EQ(captured->answer->index(), 0u) << std::get<1>(*captured->answer);
            EXPECT_EQ(std::get<0>(*captured->answer), json(nullptr));
        }
    }
    dispatcher.shutdown();
}

}  // namespace
}  // namespace tvq::host
