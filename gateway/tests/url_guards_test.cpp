/*
 * Checks the guards that decide which URLs, hosts and addresses the gateway accepts, mostly
 * through tables of an input and the expected answer. Small helpers respell the build's own host
 * names in upper case, full-width letters, percent-encoding or look-alike letters, so that the
 * tables follow whatever names the build was given. The URL guards are given whole URLs and have
 * to judge the host that parsing yields, not the text as typed. The authority check takes a host
 * that is already parsed, and the address check takes either text or a socket address.
 */
#include "url_guards.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tvq/build_values.hpp>

namespace tvq::gateway {
namespace {

// Copied into strings so the tables can build URLs with +. The approved names come from the build,
// so several helpers below depend on their spelling: the proxy name needs a dot, an 'o' and at
// least three characters.
const std::string site(build::site_host);
const std::string proxy(build::proxy_host);

// Changes ASCII letters only, by the distance of 32 between the two cases: 'a' is 97 and becomes
// 65, 'A'. Digits, dots and bytes above 0x7F stay as they are.
std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return s;
}

// The same text in full-width forms (U+FF01..U+FF5E), which IDNA maps back to ASCII.
std::string full_width(std::string_view s) {
    std::string out;
    for (const char c : s) {
        // Works for '!' to '~' only; a space would land on U+FF00, outside the range. For example
        // 'a' (0x61) is 0x40 past '!', so it becomes U+FF41.
        const char32_t cp = 0xFF01 + static_cast<char32_t>(c - '!');
        // Code points in this range take three bytes in UTF-8: four bits, then six, then six.
        // U+FF41 is written as EF BD 81.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Every 'o' replaced by CYRILLIC SMALL LETTER O, which looks the same and is not mapped.
std::string cyrillic_o(std::string_view s) {
    std::string out;
    for (const char c : s) {
        // D0 BE is U+043E in UTF-8. A name without an 'o' would come back unchanged, and the table
        // row that expects a refusal would then be testing the approved host itself.
        out += c == 'o' ? std::string("\xD0\xBE") : std::string(1, c);
    }
    return out;
}

// Takes its string by value, so the caller's name stays intact and calls can be nested. With
// nesting, the inner insertion happens first and the outer position counts in the already
// lengthened text. A position past the end throws.
std::string with_inserted(std::string s, std::size_t at, std::string_view what) {
    return s.insert(at, what);
}

// Needs a dot in the name: without one, find() returns npos and replace() throws.
std::string encode_first_dot(std::string s) {
    return s.replace(s.find('.'), 1, "%2E");
}

// Writes the first byte as '%' and two hex digits, so "proxy" would become "%70roxy". The name
// must not be empty, because substr(1) would throw.
std::string encode_first_letter(const std::string& s) {
    static constexpr char digits[] = "0123456789ABCDEF";
    // Unsigned, so that a byte of 0x80 or more cannot turn into a negative index into digits.
    const auto c = static_cast<unsigned char>(s[0]);
    return std::string{'%', digits[c >> 4], digits[c & 0x0F]} + s.substr(1);
}

// One row for the two URL tables. The name is only used in failure messages.
struct UrlCase {
    std::string name;
    std::string url;
    bool expected;
};

TEST(IsApprovedApiUrl, Table) {
    const UrlCase cases[] = {
        // what the guard is for
        {"proxy", "https://" + proxy + "/v1/chat/completions", true},
        {"site", "https://" + site + "/api/me", true},
        {"www. + site", "https://www." + site + "/", true},
        {"provider 1", "https://api.openai.com/v1/models", true},
        {"provider 2", "https://api.mistral.ai/v1/chat/completions", true},
        {"provider 3", "https://api.anthropic.com/v1/messages", true},
        {"provider 4", "https://generativelanguage.googleapis.com/v1beta/models", true},
        // the stand-in model provider of development builds, never of a release build
        {"stand-in provider", "https://provider.localhost:47445/v1/chat/completions",
         tvq::build::dev_build},
        {"subdomain of the stand-in provider", "https://a.provider.localhost/", false},
        {"explicit port", "https://" + proxy + ":8443/v1/chat/completions", true},
        {"default port written", "https://" + proxy + ":443/", true},
        {"user name and password", "https://user:secret@" + proxy + "/", true},
        {"path, query and fragment", "https://" + proxy + "/a/../b?c=d&e#f", true},
        {"no path", "https://" + proxy, true},
        // scheme
        {"http", "http://" + proxy + "/", false},
        {"wss", "wss://" + proxy + "/", false},
        {"ftp", "ftp://" + proxy + "/", false},
        {"upper-case scheme", "HTTPS://" + proxy + "/", true},
        {"scheme without slashes", "https:" + proxy + "/x", true},
        {"scheme with backslashes", "https:\\\\" + proxy + "\\x", true},
        {"scheme with many slashes", "https:////" + proxy + "/", true},
        // host spelling
        {"upper-case host", "https://" + upper(proxy) + "/", true},
        {"www. + proxy", "https://www." + proxy + "/", false},
        {"www.www. + site", "https://www.www." + site + "/", false},
        {"trailing dot", "https://" + site + "./", false},
        {"proxy with trailing dot", "https://" + proxy + "./", false},
        {"approved name as a prefix", "https://" + site + ".evil.example/", false},
        {"approved name as a suffix", "https://evil" + site + "/", false},
        {"proxy name as a suffix", "https://evil" + proxy + "/", false},
        {"proxy name as a suffix after a hyphen", "https://evil-" + proxy + "/", false},
        {"subdomain of an approved name", "https://a." + proxy + "/", false},
        {"percent-encoded dot", "https://" + encode_first_dot(proxy) + "/", true},
        {"percent-encoded dot joining a longer name", "https://" + proxy + "%2Eevil.example/",
         false},
        {"percent-encoded letter", "https://" + encode_first_letter(proxy) + "/", true},
        {"full-width letters map to the approved host", "https://" + full_width(proxy) + "/", true},
        {"soft hyphen is ignored", "https://" + with_inserted(proxy, 2, "\xC2\xAD") + "/", true},
        {"look-alike Cyrillic letters", "https://" + cyrillic_o(proxy) + "/", false},
        {"tab and newline inside the host are dropped",
         "https://" + with_inserted(with_inserted(proxy, 3, "\t"), 1, "\n\r") + "/", true},
        {"leading and trailing controls and spaces", " \x01https://" + proxy + "/\n \x1F", true},
        {"space inside the host", "https://" + with_inserted(proxy, 2, " ") + "/", false},
        // user-information tricks
        {"approved name as user name", "https://" + proxy + "@evil.example/", false},
        {"approved name and port as user info", "https://" + proxy + ":443@evil.example/", false},
        {"approved name after @ in the fragment", "https://evil.example#@" + proxy + "/", false},
        {"approved name after @ in the query", "https://evil.example?@" + proxy + "/", false},
        {"backslash ends the host", "https://evil.example\\@" + proxy + "/", false},
        {"last @ wins", "https://a@b@" + proxy + "/", true},
        {"encoded @ stays in the host", "https://evil.example%40" + proxy + "/", false},
        // IP addresses
        {"IPv4", "https://127.0.0.1/", false},
        {"IPv4 in hex", "https://0x7f000001/", false},
        {"IPv6", "https://[::1]/", false},
        // not URLs
        {"no scheme", proxy + "/v1/chat/completions", false},
        {"empty", "", false},
        {"no host", "https://", false},
        {"port out of range", "https://" + proxy + ":65536/", false},
        {"forbidden host code point", "https://" + proxy + "^/", false},
    };
    // The trace holds both name and URL because several rows differ only in characters that are
    // hard to see, and a failed check does not stop the rows after it.
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.url);
        EXPECT_EQ(is_approved_api_url(c.url), c.expected);
    }
}

TEST(IsApprovedApiUrl, CallersSendTheSerialisation) {
    // What was tested is what goes out: the host in ASCII, no tabs, no credentials lost.
    const auto spaced = parse_approved_api_url("  https://" + with_inserted(proxy, 3, "\t\n") +
                                               "/v1/chat completions?x=a b");
    // An assertion rather than an expectation, since the next line reads through the result.
    ASSERT_TRUE(spaced);
    // The leading spaces, the tab and the line feed are gone, and a space is written as %20 in the
    // path and in the query alike, not as '+'.
    EXPECT_EQ(spaced->href(), "https://" + proxy + "/v1/chat%20completions?x=a%20b");

    const auto wide = parse_approved_api_url("https://u:p@" + full_width(proxy) + ":8443/");
    ASSERT_TRUE(wide);
    // Only the host changes spelling. The credentials and the port that is not the default have to
    // survive, or the request sent would differ from the one approved.
    EXPECT_EQ(wide->href(), "https://u:p@" + proxy + ":8443/");
    EXPECT_EQ(wide->port(), std::optional<std::uint16_t>(8443));

    // The parsing form refuses what the yes-or-no form refuses; plain http stands for the scheme
    // rule here.
    EXPECT_FALSE(parse_approved_api_url("http://" + proxy + "/"));
}

TEST(IsPublicHttpsUrl, Table) {
    const UrlCase cases[] = {
        // the private and special IPv4 ranges
        {"10/8", "https://10.0.0.5/", false},
        {"172.16/12 start", "https://172.16.0.1/", false},
        {"172.16/12 end", "https://172.31.255.255/", false},
        {"below 172.16/12", "https://172.15.255.255/", true},
        {"above 172.16/12", "https://172.32.0.1/", true},
        {"192.168/16", "https://192.168.1.1/", false},
        {"next to 192.168/16", "https://192.169.0.1/", true},
        {"link-local", "https://169.254.10.10/", false},
        {"next to link-local", "https://169.253.0.1/", true},
        {"multicast start", "https://224.0.0.1/", false},
        {"multicast end", "https://239.255.255.255/", false},
        {"above multicast", "https://240.0.0.1/", true},
        {"below multicast", "https://223.255.255.255/", true},
        {"broadcast", "https://255.255.255.255/", false},
        {"unspecified", "https://0.0.0.0/", false},
        {"0/8 other than 0.0.0.0", "https://0.1.2.3/", true},
        {"loopback", "https://127.0.0.1/", false},
        {"loopback elsewhere in 127/8", "https://127.200.1.1/", false},
        {"public IPv4", "https://8.8.8.8/", true},
        {"public IPv4 with port", "https://8.8.8.8:8443/", true},
        // shorthand and encoded IPv4 that the parser turns into a private address
        {"two-part loopback", "https://127.1/", false},
        {"hex loopback", "https://0x7f.1/", false},
        {"one hex number", "https://0x7F000001/", false},
        {"one decimal number", "https://2130706433/", false},
        {"octal", "https://0177.0.0.1/", false},
        {"one octal number", "https://017700000001/", false},
        {"zero alone", "https://0/", false},
        {"three parts in 10/8", "https://10.1.65535/", false},
        {"percent-encoded digit", "https://127.0.0.%31/", false},
        {"full-width digits", "https://" + full_width("127.0.0.1") + "/", false},
        {"trailing dot", "https://127.0.0.1./", false},
        {"hex 192.168", "https://0xc0.0xa8.1.1/", false},
        {"one number in 10/8", "https://167772161/", false},
        // IPv6
        {"IPv6 loopback", "https://[::1]/", false},
        {"IPv6 loopback in full", "https://[0:0:0:0:0:0:0:1]/", false},
        {"IPv6 unspecified", "https://[::]/", false},
        {"IPv6 multicast", "https://[ff02::1]/", false},
        {"IPv6 multicast, upper case", "https://[FF05::2]/", false},
        {"IPv6 documentation address", "https://[2001:db8::1]/", true},
        {"IPv6 with port", "https://[2001:db8::1]:8443/", true},
        {"IPv6 loopback with port", "https://[::1]:8443/", false},
        // names
        {"localhost", "https://localhost/", false},
        {"LOCALHOST", "https://LOCALHOST/", false},
        {"localhost with port", "https://localhost:8443/", false},
        {"percent-encoded localhost", "https://%6c%6f%63%61%6c%68%6f%73%74/", false},
        {"full-width localhost", "https://" + full_width("localhost") + "/", false},
        {".local", "https://printer.local/", false},
        {".LOCAL", "https://printer.LOCAL/", false},
        {".internal", "https://build.internal/", false},
        {".local not at the end", "https://printer.local.example/", true},
        {"public name", "https://example.org/", true},
        {"public name with credentials and path", "https://u:p@example.org/a?b#c", true},
        // scheme and parse failures
        {"http", "http://example.org/", false},
        {"no scheme", "example.org/page", false},
        {"empty", "", false},
        {"no host", "https://", false},
        {"bad IPv6", "https://[::1/", false},
        {"IPv4 out of range", "https://1.2.3.256/", false},
        // the host decides, not what precedes an @ or follows a # or \.
        {"public name as user name", "https://example.org@127.0.0.1/", false},
        {"public name in the fragment", "https://127.0.0.1#@example.org/", false},
        {"backslash ends the host", "https://127.0.0.1\\@example.org/", false},
        {"tab inside the address", "https://127.0.\t0.1/", false},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.url);
        // Input that does not parse gives false as well, so callers get one answer for "not
        // public" and "not a URL".
        EXPECT_EQ(is_public_https_url(c.url), c.expected);
    }
}

TEST(IsAllowedOidcAuthority, Table) {
    struct Case {
        std::string name;
        // Empty optional and empty string are separate rows because a parsed URL can lack a host
        // or have an empty one; both must be refused.
        std::optional<std::string> host;
        bool expected;
    };
    // The comparison is exact and does no normalising of its own. Upper case, a trailing dot or an
    // attached ":443" is therefore a mismatch, and callers must pass the parser's hostname, never
    // raw text.
    const Case cases[] = {
        {"site", site, true},
        {"www. + site", "www." + site, true},
        {"proxy", proxy, false},
        {"provider", "api.openai.com", false},
        {"no host", std::nullopt, false},
        {"empty host", "", false},
        {"upper case: the parser lower-cases first", upper(site), false},
        {"trailing dot", site + ".", false},
        {"longer name", site + ".evil.example", false},
        {"subdomain", "a." + site, false},
        {"with port", site + ":443", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view points into the string held by the row, which outlives the call. A missing host
        // stays a missing host instead of becoming an empty view.
        const std::optional<std::string_view> host =
            c.host ? std::optional<std::string_view>(*c.host) : std::nullopt;
        EXPECT_EQ(is_allowed_oidc_authority(host), c.expected);
    }
}

// Joins the parser and the check, as the table above cannot: spellings that the check alone
// refuses are accepted once the parser has normalised them.
TEST(IsAllowedOidcAuthority, TakesTheParsedHost) {
    for (const std::string& url :
         {"https://" + upper(site) + "/authorize", "https://" + full_width(site) + "/authorize",
          "https://user@www." + site + ":9999/"}) {
        SCOPED_TRACE(url);
        const auto parsed = Url::parse(url);
        ASSERT_TRUE(parsed);
        // hostname() leaves out the user name and the port, so "user@" and ":9999" do not affect
        // the answer.
        EXPECT_TRUE(is_allowed_oidc_authority(parsed->hostname()));
    }
    // Here the site is only the user name. The parsed host is evil.example, which is what the
    // check must see.
    const auto other = Url::parse("https://" + site + "@evil.example/");
    ASSERT_TRUE(other);
    EXPECT_FALSE(is_allowed_oidc_authority(other->hostname()));
}

// Reports the first character from a fixed list, or nothing. It reads the text as written and does
// not decode it, so "%24" passes although a bare '$' is reported.
TEST(FindUnsafeUrlChar, Table) {
    struct Case {
        std::string name;
        std::string text;
        // The character itself rather than a position, so a caller can name it in a message.
        std::optional<char32_t> expected;
    };
    // Order in the text decides, not order in the list: in "?a=`b`&c=$d'" the grave accent comes
    // first and is the answer. In the ill-formed row, C3 announces a second byte but '(' cannot be
    // one, so the scan must not swallow the '(' along with the broken sequence.
    const Case cases[] = {
        {"dollar sign", "https://example.org/?q=$x", U'$'},
        {"percent-encoded dollar sign", "https://example.org/?q=%24x", std::nullopt},
        {"line feed at the end", "https://example.org/\n", U'\n'},
        {"carriage return", "https://example.org/\rx", U'\r'},
        {"quotation mark", "https://example.org/\"x", U'"'},
        {"apostrophe", "https://example.org/it's", U'\''},
        {"left parenthesis", "https://example.org/(x", U'('},
        {"right parenthesis", "https://example.org/x)", U')'},
        {"semicolon", "https://example.org/a;b", U';'},
        {"backslash", "https://example.org\\x", U'\\'},
        {"grave accent", "https://example.org/`id`", U'`'},
        {"the first of several", "https://example.org/?a=`b`&c=$d'", U'`'},
        {"after non-ASCII text", "https://ex\xC3\xA4mple.org/\xE2\x82\xAC;", U';'},
        {"after ill-formed UTF-8", "https://example.org/\xFF\xC3(", U'('},
        {"percent-encoded forms", "https://example.org/%0A%0D%22%24%27%28%29%3B%5C%60",
         std::nullopt},
        {"tab is not in the list", "https://example.org/\tx", std::nullopt},
        {"other punctuation", "https://u:p@example.org:1/a-b_c~d!e*f+g,h=i&j?k#l[m]{n}|o<p>^q",
         std::nullopt},
        {"a plain URL", "https://example.org/path?query=1#fragment", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find_unsafe_url_char(c.text), c.expected);
    }
}

// Takes an address, not a URL host, and is stricter about spelling: "127.1" and "0x7f.0.0.1" are
// not expanded as the URL parser would do, just refused. False thus means either a special address
// or text that is no address.
TEST(IsPublicIpAddress, Text) {
    struct Case {
        const char* address;
        bool expected;
    };
    const Case cases[] = {
        {"8.8.8.8", true},
        {"93.184.216.34", true},
        {"172.15.255.255", true},
        {"10.1.2.3", false},
        {"127.0.0.1", false},
        {"127.53.0.1", false},
        {"0.0.0.0", false},
        {"255.255.255.255", false},
        {"169.254.169.254", false},
        {"224.0.0.251", false},
        {"172.16.0.1", false},
        {"192.168.0.1", false},
        {"2001:db8::1", true},
        {"[2001:db8::1]", true},
        {"2606:4700:4700::1111", true},
        {"::1", false},
        {"[::1]", false},
        {"::", false},
        {"ff02::fb", false},
        {"FF02::FB", false},
        // IPv4-mapped addresses reach the IPv4 address they carry
        {"::ffff:127.0.0.1", false},
        {"::ffff:7f00:1", false},
        {"::ffff:10.0.0.1", false},
        {"::ffff:192.168.1.1", false},
        {"::ffff:8.8.8.8", true},
        // a zone names the interface, not the address
        {"ff02::1%eth0", false},
        {"2001:db8::1%eth0", true},
        // not an address as a socket layer writes one
        {"", false},
        {"localhost", false},
        {"example.org", false},
        {"127.1", false},
        {"0x7f.0.0.1", false},
        {"010.0.0.1", false},
        {"1.2.3.4.5", false},
        {"1.2.3.4 ", false},
        {"::1::", false},
        {"[::1", false},
        {"[8.8.8.8]", false},
        {"%eth0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(is_public_ip_address(std::string_view(c.address)), c.expected);
    }
}

// Builds the structure that a socket call would hand over. Fields not set here are zero.
sockaddr_in ipv4_socket_address(const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(443);
    // inet_pton returns 1 only for a valid address, so a typing error in a table shows up here. It
    // is an expectation because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(inet_pton(AF_INET, text, &a.sin_addr), 1);
    return a;
}

// The IPv6 counterpart. The zeroed structure leaves the scope and flow fields at 0, so just the
// address can affect the answer.
sockaddr_in6 ipv6_socket_address(const char* text) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(443);
    EXPECT_EQ(inet_pton(AF_INET6, text, &a.sin6_addr), 1);
    return a;
}

// Going through a void pointer lets one helper serve both address structures with a static_cast.
const sockaddr* as_sockaddr(const void* p) {
    return static_cast<const sockaddr*>(p);
}

// Same rule as for text, but the input is memory with a stated length, so the length has to be
// checked against what the address family needs.
TEST(IsPublicIpAddress, SocketAddresses) {
    struct Case {
        const char* address;
        bool expected;
    };
    for (const Case& c : {Case{"93.184.216.34", true}, Case{"127.0.0.1", false},
                          Case{"10.0.0.1", false}, Case{"169.254.169.254", false}}) {
        SCOPED_TRACE(c.address);
        const sockaddr_in a = ipv4_socket_address(c.address);
        EXPECT_EQ(is_public_ip_address(as_sockaddr(&a), sizeof a), c.expected);
        // One byte short of a full sockaddr_in. Even the public address must be refused, which
        // shows that the length is looked at and not just the family.
        EXPECT_FALSE(is_public_ip_address(as_sockaddr(&a), sizeof a - 1));  // cut short
    }
    for (const Case& c : {Case{"2001:db8::1", true}, Case{"::1", false}, Case{"::", false},
                          Case{"ff02::1", false}, Case{"::ffff:127.0.0.1", false},
                          Case{"::ffff:192.168.1.1", false}, Case{"::ffff:93.184.216.34", true}}) {
        SCOPED_TRACE(c.address);
        const sockaddr_in6 a = ipv6_socket_address(c.address);
        EXPECT_EQ(is_public_ip_address(as_sockaddr(&a), sizeof a), c.expected);
        // This length would do for IPv4 but is too short for the IPv6 family that the structure
        // declares. A check against one fixed minimum would let it through and read past the
        // stated length.
        EXPECT_FALSE(is_public_ip_address(as_sockaddr(&a), sizeof(sockaddr_in)));  // cut short
    }
    // A local socket has no IP address. The length is ample, so the refusal has to come from the
    // family.
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    std::strcpy(local.sun_path, "/run/x");
    EXPECT_FALSE(is_public_ip_address(as_sockaddr(&local), sizeof local));
    // A null pointer with length 0 must give false without being read.
    EXPECT_FALSE(is_public_ip_address(nullptr, 0));
}

}  // namespace
}  // namespace tvq::gateway
