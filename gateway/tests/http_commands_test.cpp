// http_request, fetch_public_url and upload_attachment over real TLS against the stand-in
// services' echo routes.
#include "http_commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "devservices_client.hpp"

namespace tvq::gateway {
namespace {

using testing::control;
using testing::portal;
using testing::proxy;

nlohmann::ordered_json ok(const Result<nlohmann::ordered_json>& result) {
    if (!result) {
        ADD_FAILURE() << result.error().message;
        return nullptr;
    }
    return *result;
}

nlohmann::json echo_of(const nlohmann::ordered_json& result) {
    return nlohmann::json::parse(result["body"].get<std::string>());
}

// The values the echo saw for a header name (any case), in order.
std::vector<std::string> echoed_header(const nlohmann::json& echo, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& pair : echo["headers"]) {
        std::string n = pair[0];
        std::transform(n.begin(), n.end(), n.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (n == name)
            out.push_back(pair[1]);
    }
    return out;
}

class HttpCommands : public ::testing::Test {
  protected:
    void SetUp() override { control("POST", "/reset"); }
};

TEST_F(HttpCommands, MethodsAsSent) {
    const struct {
        const char* given;
        const char* sent;
    } rows[] = {{"patch", "PATCH"}, {"post", "POST"},   {"Put", "PUT"}, {"delete", "DELETE"},
                {"head", "GET"},    {"options", "GET"}, {"", "GET"},    {"BREW", "GET"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.given);
        auto result = ok(http_request({portal("/__echo"), row.given, {}, std::nullopt}));
        ASSERT_FALSE(result.is_null());
        EXPECT_EQ(result["status"], 200);
        EXPECT_EQ(echo_of(result)["method"], row.sent);
    }
}

TEST_F(HttpCommands, BodyAndHeadersAsGiven) {
    const struct {
        std::optional<std::string> body;
        std::map<std::string, std::string> headers;
        std::optional<std::string> content_type;  // what the echo must see
    } rows[] = {
        {std::nullopt, {}, std::nullopt},
        {std::string(), {}, std::nullopt},
        {std::string("{\"a\":\"blåbær\"}"),
         {{"Content-Type", "application/json"}},
         "application/json"},
        {std::string("raw bytes"), {}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body.value_or("(none)"));
        auto headers = row.headers;
        headers["X-Custom"] = "value\twith tab";
        headers["X-Empty"] = "";
        auto result = ok(http_request({portal("/__echo"), "POST", headers, row.body}));
        ASSERT_FALSE(result.is_null());
        const auto echo = echo_of(result);
        EXPECT_EQ(echo["body"], row.body.value_or(""));
        EXPECT_EQ(echoed_header(echo, "x-custom"), std::vector<std::string>{"value\twith tab"});
        EXPECT_EQ(echoed_header(echo, "x-empty"), std::vector<std::string>{""});
        EXPECT_TRUE(echoed_header(echo, "expect").empty());
        EXPECT_EQ(echoed_header(echo, "accept"), std::vector<std::string>{"*/*"});
        const auto types = echoed_header(echo, "content-type");
        if (row.content_type)
            EXPECT_EQ(types, std::vector<std::string>{*row.content_type});
        else
            EXPECT_TRUE(types.empty());
    }
}

TEST_F(HttpCommands, CallersAcceptReplacesTheDefault) {
    auto result = ok(http_request({proxy("/__echo"), "GET", {{"Accept", "text/plain"}}, {}}));
    EXPECT_EQ(echoed_header(echo_of(result), "accept"), std::vector<std::string>{"text/plain"});
}

TEST_F(HttpCommands, ErrorStatusIsAnAnswer) {
    auto result = ok(http_request({portal("/__echo/status/500"), "GET", {}, {}}));
    EXPECT_EQ(result["status"], 500);
    EXPECT_EQ(echo_of(result)["method"], "GET");
}

TEST_F(HttpCommands, HeaderRule) {
    auto result = ok(http_request({portal("/__echo/header-bytes"), "GET", {}, {}}));
    const auto& headers = result["headers"];
    EXPECT_FALSE(headers.contains("x-echo-latin1"));
    EXPECT_FALSE(headers.contains("x-echo-utf8"));
    EXPECT_EQ(headers["x-echo-plain"], "visible ascii\tand a tab");
    EXPECT_EQ(headers["set-cookie"], "second=2; Path=/");
    EXPECT_EQ(headers["content-type"].get<std::string>().rfind("application/json", 0), 0u);
}

TEST_F(HttpCommands, CharsetsAndByteOrderMarks) {
    const std::string norwegian = "Blåbærsyltetøy — ½ € ✓ 😀";
    const std::string latin = "Blåbærsyltetøy, crème brûlée, 25 °C";
    const std::string latin_as_utf8 =
        "Bl\uFFFDb\uFFFDrsyltet\uFFFDy, cr\uFFFDme br\uFFFDl\uFFFDe, 25 \uFFFDC";
    const struct {
        const char* query;
        std::string expected;
    } rows[] = {
        {"charset=utf-8", norwegian},
        {"charset=iso-8859-1", latin},
        {"charset=iso-8859-1&declare=none", latin_as_utf8},
        {"charset=iso-8859-1&declare=x-unknown-charset", latin_as_utf8},
        {"charset=utf-16le&bom=1&declare=none", norwegian},
        {"charset=utf-16be&bom=1&declare=iso-8859-1", norwegian},
        {"charset=utf-16le&declare=utf-16le", norwegian},
        {"charset=utf-8&bom=1&declare=utf-16be", norwegian},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        auto result =
            ok(http_request({portal(std::string("/__echo/text?") + row.query), "GET", {}, {}}));
        EXPECT_EQ(result["status"], 200);
        EXPECT_EQ(result["body"], row.expected);
    }
    // fetch_public_url reads everything as UTF-8; the stand-in is not public, so this is the
    // decoder the command uses.
}

TEST_F(HttpCommands, RedirectChains) {
    auto ten = ok(http_request({portal("/__echo/redirect/10"), "GET", {}, {}}));
    EXPECT_EQ(ten["status"], 200);
    EXPECT_EQ(echo_of(ten)["path"], "/__echo/redirect/0");

    auto eleven = http_request({portal("/__echo/redirect/11"), "get", {}, {}});
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().message, "Request failed: too many redirects (more than 10) (url: " +
                                          portal("/__echo/redirect/11") + ", method: get)");
}

TEST_F(HttpCommands, RedirectMethodRules) {
    const struct {
        int status;
        const char* method;
        const char* body;
    } rows[] = {{307, "POST", "payload"},
                {308, "POST", "payload"},
                {303, "GET", ""},
                {302, "GET", ""},
                {301, "GET", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        auto result =
            ok(http_request({portal(fmt::format("/__echo/redirect/2?status={}", row.status)),
                             "POST",
                             {{"Content-Type", "text/plain"}},
                             std::string("payload")}));
        const auto echo = echo_of(result);
        EXPECT_EQ(echo["method"], row.method);
        EXPECT_EQ(echo["body"], row.body);
    }
}

TEST_F(HttpCommands, RedirectsLeavingTheApprovedHostsAreAnswered) {
    const std::string targets[] = {"https://127.0.0.1:47443/__echo", "https://example.com/",
                                   "http://portal.localhost:47443/__echo"};
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        control("DELETE", "/faults");
        control("POST", "/faults",
                {{"path", "/__echo/away"},
                 {"status", 302},
                 {"headers", {{"Location", target}}},
                 {"body", ""}});
        auto result = ok(http_request({portal("/__echo/away"), "GET", {}, {}}));
        EXPECT_EQ(result["status"], 302);
        EXPECT_EQ(result["headers"]["location"], target);
    }
}

TEST_F(HttpCommands, CrossHostRedirectDropsCredentials) {
    control("POST", "/faults",
            {{"path", "/__echo/to-proxy"},
             {"status", 307},
             {"headers", {{"Location", proxy("/__echo")}}},
             {"body", ""}});
    auto result = ok(http_request({portal("/__echo/to-proxy"),
                                   "GET",
                                   {{"Authorization", "Bearer secret"}, {"X-Keep", "1"}},
                                   {}}));
    const auto echo = echo_of(result);
    EXPECT_TRUE(echoed_header(echo, "authorization").empty());
    EXPECT_EQ(echoed_header(echo, "x-keep"), std::vector<std::string>{"1"});
}

TEST_F(HttpCommands, RefusalsSendNothing) {
    control("DELETE", "/log");
    const struct {
        Result<nlohmann::ordered_json> result;
        std::string text;
    } rows[] = {
        {http_request({"https://example.com/x", "GET", {}, {}}),
         "Refusing request to unapproved host: https://example.com/x"},
        {http_request({"http://portal.localhost:47443/__echo", "GET", {}, {}}),
         "Refusing request to unapproved host: http://portal.localhost:47443/__echo"},
        {upload_attachment("https://127.0.0.1:47443/__echo", "", "a.txt", {}),
         "Refusing request to unapproved host: https://127.0.0.1:47443/__echo"},
        {fetch_public_url("https://localhost:47443/__echo"),
         "URL must be a public https address (no localhost, no private IPs)"},
        {fetch_public_url("https://10.0.0.1/"),
         "URL must be a public https address (no localhost, no private IPs)"},
        // A name under .localhost passes the URL test; its loopback address does not.
        {fetch_public_url(portal("/__echo")),
         "Request failed: refusing to connect to a non-public address"},
        {http_request({portal("/__echo"), "get", {{"X-Bad", "a\r\nInjected: 1"}}, {}}),
         "Request failed: invalid HTTP header value for \"X-Bad\" (url: " + portal("/__echo") +
             ", method: get)"},
        // A lone CR or LF ends a header line for some peers just as CR LF does.
        {http_request({portal("/__echo"), "get", {{"X-Bad", "a\rInjected: 1"}}, {}}),
         "Request failed: invalid HTTP header value for \"X-Bad\" (url: " + portal("/__echo") +
             ", method: get)"},
        {http_request({portal("/__echo"), "get", {{"X-Bad", "a\nInjected: 1"}}, {}}),
         "Request failed: invalid HTTP header value for \"X-Bad\" (url: " + portal("/__echo") +
             ", method: get)"},
        {http_request({portal("/__echo"), "get", {{"X-Bad", "\n"}}, {}}),
         "Request failed: invalid HTTP header value for \"X-Bad\" (url: " + portal("/__echo") +
             ", method: get)"},
        {http_request({portal("/__echo"), "get", {{"X-Bad", std::string("a\0b", 3)}}, {}}),
         "Request failed: invalid HTTP header value for \"X-Bad\" (url: " + portal("/__echo") +
             ", method: get)"},
        {upload_attachment(portal("/__echo"), "tok\ren", "a.txt", {}),
         "Upload failed: invalid HTTP header value for \"Authorization\" (url: " +
             portal("/__echo") + ")"},
        {http_request({portal("/__echo"), "get", {{"Bad Name", "x"}}, {}}),
         "Request failed: invalid HTTP header name \"Bad Name\" (url: " + portal("/__echo") +
             ", method: get)"},
        // A public name that resolves to loopback: the connected address is checked.
        {fetch_public_url("https://example.com:47443/__echo",
                          {.resolve = {"example.com:47443:127.0.0.1"}}),
         "Request failed: refusing to connect to a non-public address"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_FALSE(row.result);
        EXPECT_EQ(row.result.error().message, row.text);
    }
    auto log = control("GET", "/log");
    const auto& entries = log.is_array() ? log : log["entries"];
    for (const auto& entry : entries)
        EXPECT_NE(entry.value("path", ""), "/__echo") << entry.dump();
}

TEST_F(HttpCommands, ConnectFailure) {
    auto result = http_request({"https://portal.localhost:1/", "GET", {}, {}});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("Request failed: "));
    EXPECT_TRUE(
        result.error().message.ends_with("(url: https://portal.localhost:1/, method: GET)"));
}

TEST_F(HttpCommands, UploadAttachment) {
    const std::vector<std::uint8_t> data = {0x00, 0xFF, 'h', 'i', '\r', '\n'};
    const struct {
        const char* token;
        std::vector<std::string> authorization;
    } rows[] = {{"", {}}, {"tok123", {"Bearer tok123"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token);
        auto result = ok(upload_attachment(portal("/__echo"), row.token, "my \"file\".bin", data));
        const auto echo = echo_of(result);
        EXPECT_EQ(echo["method"], "POST");
        EXPECT_EQ(echoed_header(echo, "authorization"), row.authorization);
        const auto type = echoed_header(echo, "content-type");
        ASSERT_EQ(type.size(), 1u);
        ASSERT_TRUE(type[0].starts_with("multipart/form-data; boundary="));
        const std::string boundary = type[0].substr(type[0].find('=') + 1);
        const std::string expected = "--" + boundary +
                                     "\r\nContent-Disposition: form-data; name=\"file\"; "
                                     "filename=\"my %22file%22.bin\"\r\n\r\n" +
                                     std::string(data.begin(), data.end()) + "\r\n--" + boundary +
                                     "--\r\n";
        // Base64 of the body as the server received it.
        const std::string b64 = echo["bodyBase64"];
        static const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string decoded;
        unsigned bits = 0;
        int count = 0;
        for (char c : b64) {
            if (c == '=')
                break;
            bits = (bits << 6) | static_cast<unsigned>(alphabet.find(c));
            count += 6;
            if (count >= 8) {
                count -= 8;
                decoded += static_cast<char>((bits >> count) & 0xFF);
            }
        }
        EXPECT_EQ(decoded, expected);
    }
}

// fetch_public_url against the stand-in: its name passes the URL check and the test hook lets
// the one stand-in origin's loopback peer through (the program never sets it).
FetchOptions stand_in_fetch(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return {.resolve = {},
            .test_loopback_origin = std::string(tvq::build::site_origin),
            .timeout = timeout};
}

TEST_F(HttpCommands, FetchPublicUrlAnswersUpToTheLimitExactly) {
    const struct {
        std::size_t size;
        std::optional<std::string> refusal;
    } rows[] = {
        {0, std::nullopt},
        {10485760, std::nullopt},
        {10485761, "Response too large (10485761 bytes, limit 10485760)"},
        {10485760 + 65536, "Response too large (10551296 bytes, limit 10485760)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        auto result =
            fetch_public_url(portal(fmt::format("/__echo/bytes/{}", row.size)), stand_in_fetch());
        if (row.refusal) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, *row.refusal);
            continue;
        }
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ((*result)["status"], 200);
        const auto& body = (*result)["body"].get_ref<const std::string&>();
        EXPECT_EQ(body.size(), row.size);
        EXPECT_EQ(body.find_first_not_of('a'), std::string::npos);
        EXPECT_EQ((*result)["headers"]["content-type"], "application/octet-stream");
    }
}

TEST_F(HttpCommands, FetchPublicUrlReadsEveryCharsetAsUtf8) {
    // The Latin-1 "é" is the single byte 0xE9: not UTF-8.
    auto result = ok(fetch_public_url(
        portal("/__echo/text?charset=iso-8859-1&declare=iso-8859-1&text=caf%C3%A9"),
        stand_in_fetch()));
    EXPECT_EQ(result["body"], "caf\xEF\xBF\xBD");
}

TEST_F(HttpCommands, FetchPublicUrlStillChecksOtherPeersWithTheHookSet) {
    auto result = fetch_public_url("https://example.com:47443/__echo",
                                   {.resolve = {"example.com:47443:127.0.0.1"},
                                    .test_loopback_origin = std::string(tvq::build::site_origin)});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Request failed: refusing to connect to a non-public address");
}

TEST_F(HttpCommands, FetchPublicUrlGivesUpAtItsDeadline) {
    // The deadline is shortened for the test; the answer comes 30 s late.
    control("POST", "/faults", {{"path", "/__echo/slow"}, {"delayMs", 30000}});
    auto result =
        fetch_public_url(portal("/__echo/slow"), stand_in_fetch(std::chrono::milliseconds(300)));
    ASSERT_FALSE(result);
    const std::string& text = result.error().message;
    EXPECT_TRUE(text.starts_with("Request failed: ")) << text;
    EXPECT_NE(text.find("timed out"), std::string::npos) << text;
}

TEST_F(HttpCommands, RefusalTextsShowNoCredentialsAndNoMoreThanTwoHundredCharacters) {
    const std::string huge(10 * 1024 * 1024, 'a');
    const std::string cut = std::string(200, 'a') + "\u2026";
    const std::string host = "https://portal.localhost:1/";
    const struct {
        Result<nlohmann::ordered_json> result;
        std::string text;
    } rows[] = {
        {http_request({"https://user:secret@example.com/x", "GET", {}, {}}),
         "Refusing request to unapproved host: https://example.com/x"},
        {http_request({"https://user:secret@" + huge, "GET", {}, {}}),
         "Refusing request to unapproved host: https://" + std::string(192, 'a') + "\u2026"},
        {upload_attachment("https://u:pw@example.com/up", "", "a.txt", {}),
         "Refusing request to unapproved host: https://example.com/up"},
        {http_request({host, huge, {}, {}}), "Request failed: "},
        {http_request({portal("/__echo"), "get", {{"Bad " + huge, "x"}}, {}}),
         "Request failed: invalid HTTP header name \"Bad " + std::string(196, 'a') +
             "\u2026\" (url: " + portal("/__echo") + ", method: get)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 80));
        ASSERT_FALSE(row.result);
        const std::string& text = row.result.error().message;
        EXPECT_TRUE(text.starts_with(row.text)) << text.substr(0, 400);
        EXPECT_EQ(text.find("secret"), std::string::npos);
        EXPECT_EQ(text.find("pw@"), std::string::npos);
        EXPECT_LT(text.size(), 1000u);
    }
    // The refused connection to port 1: the method is cut as well.
    const std::string& refused = rows[3].result.error().message;
    EXPECT_TRUE(refused.ends_with("(url: " + host + ", method: " + cut + ")")) << refused.size();
}

// Where user-info reaches the text of a failed transfer, it is gone as well.
TEST_F(HttpCommands, AFailedTransferShowsItsUrlWithoutUserInfo) {
    auto result = http_request({"https://user:secret@portal.localhost:1/x", "GET", {}, {}});
    ASSERT_FALSE(result);
    const std::string& text = result.error().message;
    EXPECT_TRUE(text.starts_with("Request failed: ")) << text;
    EXPECT_TRUE(text.ends_with("(url: https://portal.localhost:1/x, method: GET)")) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

// A request whose peer sends nothing ends at the stall time (shortened here from a minute),
// however long the peer would have held it.
TEST_F(HttpCommands, ASilentPeerEndsTheRequestAtTheStallTime) {
    control("POST", "/faults", {{"path", "/__echo/held"}, {"delayMs", 30000}});
    auto result = http_request({portal("/__echo/held"), "POST", {}, "{}"},
                               {.stall_timeout = std::chrono::seconds(1)});
    ASSERT_FALSE(result) << (*result)["status"];
    const std::string& text = result.error().message;
    EXPECT_TRUE(text.starts_with("Request failed: ")) << text;
    EXPECT_TRUE(text.ends_with("(url: " + portal("/__echo/held") + ", method: POST)")) << text;
}

// The stall time is a low-speed limit, not a deadline: a stream that keeps sending for longer
// than it arrives whole. The gaps between its chunks stay far below the stall time, so that a
// busy machine's pauses do not make a stall of them.
TEST_F(HttpCommands, APeerThatKeepsSendingOutlivesTheStallTime) {
    auto tokens = control("POST", "/tokens", nlohmann::json::object());
    auto key =
        http_request({portal("/api/account/tarvo-key?app=tvq"),
                      "GET",
                      {{"Authorization", "Bearer " + tokens["access_token"].get<std::string>()}},
                      {}});
    ASSERT_TRUE(key) << key.error().message;
    const std::string tarvo_key =
        nlohmann::json::parse((*key)["body"].get<std::string>())["tarvoKey"];
    control("POST", "/faults",
            {{"path", "/v1/chat/completions"},
             {"stream", {{"durationMs", 8000}, {"chunkDelayMs", 400}}}});
    const nlohmann::json body = {{"model", "gpt-4o-mini"},
                                 {"stream", true},
                                 {"messages", {{{"role", "user"}, {"content", "Hi"}}}}};
    auto result = http_request({proxy("/v1/chat/completions"),
                                "POST",
                                {{"X-Tarvo-Key", tarvo_key}, {"Content-Type", "application/json"}},
                                body.dump()},
                               {.stall_timeout = std::chrono::seconds(3)});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ((*result)["status"], 200);
    EXPECT_NE((*result)["body"].get<std::string>().find("data: [DONE]"), std::string::npos);
}

}  // namespace
}  // namespace tvq::gateway
