// The URL parser against the WHATWG conformance data (web-platform-tests), read from the shared
// test-data folder beside the repository, plus the parser's own API.
#include "url.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tvq::gateway {
namespace {

using nlohmann::json;

// Hosts whose expected form depends on Unicode data newer than the platform's ICU 72 (Unicode
// 15.0): UTS #46 for Unicode 15.1 and 16.0 maps U+1E9E to U+00DF instead of "ss", makes U+180E
// and U+206B ignored, and no longer disallows U+04C0, U+2183 and U+2F868. They are still run; a
// difference is reported, not counted as a fault, and vanishes once the platform catches up.
const std::set<std::string> newer_unicode_hosts = {
    "\u1E9E.com",      // ẞ.com
    "\u1E9E.foo.com",  // ẞ.foo.com
    "look\u180Eout.net", "look\u206Bout.net", "\u04C0.com", "\U0002F868.com", "\u2183.com",
};

// Gives the parsed array, or nothing after recording a failure, so callers simply return. Missing
// data thus fails the test rather than skipping it, and a run without the shared folder cannot
// look like a pass.
std::optional<json> load(std::string_view name) {
    const std::filesystem::path path = std::filesystem::path(TVQ_WPT_URL_DIR) / name;
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot read the WHATWG URL test data " << path
                      << ": the shared test-data folder must sit beside the repository "
                         "(../shared/testdata/wpt-url)";
        return std::nullopt;
    }
    // The last argument turns exceptions off: broken JSON gives a discarded value, for which
    // is_array() is false, so the next check catches it.
    json data = json::parse(in, nullptr, false);
    // An empty array is refused too, because the loops over it would check nothing and still pass.
    if (!data.is_array() || data.empty()) {
        ADD_FAILURE() << path << " is not the expected JSON array";
        return std::nullopt;
    }
    return data;
}

// The data follows the URL API, where search is "" both for no query and for an empty one, while
// Url keeps the two apart. "?x" comes back with its question mark, and a bare "?" as "".
std::string search_of(const Url& url) {
    return url.query() && !url.query()->empty() ? "?" + *url.query() : "";
}

// Same rule for the fragment: absent and empty both become "".
std::string hash_of(const Url& url) {
    return url.fragment() && !url.fragment()->empty() ? "#" + *url.fragment() : "";
}

// Empty when the port is absent, which includes a written port equal to the scheme's default.
std::string port_of(const Url& url) {
    return url.port() ? std::to_string(*url.port()) : "";
}

// Joins name and port as the data's host field does. IPv6 needs no extra care, since hostname()
// already includes the brackets.
std::string host_of(const Url& url) {
    std::string host(url.hostname());
    if (url.port()) {
        host += ":" + port_of(url);
    }
    return host;
}

TEST(UrlConformance, UrlTestData) {
    const auto data = load("urltestdata.json");
    if (!data) {
        return;
    }
    int run = 0;
    for (const json& t : *data) {
        // The array mixes plain strings, which serve as remarks, with the objects that hold cases.
        if (!t.is_object()) {
            continue;  // comments
        }
        const std::string input = t.at("input").get<std::string>();
        // Dumped as JSON so that tabs, line feeds and other control characters in the input appear
        // as escapes in the message.
        SCOPED_TRACE("input: " + json(input).dump() + " base: " + t.at("base").dump());
        ++run;
        // Declared outside the if so that it is still alive when its address is passed to the
        // parser below.
        std::optional<Url> base;
        if (!t.at("base").is_null()) {
            auto parsed_base = Url::parse(t.at("base").get<std::string>());
            if (!parsed_base) {
                // A base that fails to parse is a fault in its own right; going on without it
                // would test a different case.
                ADD_FAILURE() << "the base itself does not parse";
                continue;
            }
            base = std::move(*parsed_base);
        }
        const auto url = Url::parse(input, base ? &*base : nullptr);
        // The key is present only in some cases, so a missing one counts as false.
        if (t.value("failure", false)) {
            // The message is evaluated only if the check fails, which is when url holds a value,
            // so reading href() there is valid.
            EXPECT_FALSE(url) << "parsed as " << url->href();
            continue;
        }
        if (!url) {
            ADD_FAILURE() << "refused: " << url.error().message;
            continue;
        }
        EXPECT_EQ(url->href(), t.at("href").get<std::string>());
        // scheme() has no colon, but the data's protocol field does: "https" against "https:".
        EXPECT_EQ(url->scheme() + ":", t.at("protocol").get<std::string>());
        EXPECT_EQ(url->username(), t.at("username").get<std::string>());
        EXPECT_EQ(url->password(), t.at("password").get<std::string>());
        EXPECT_EQ(host_of(*url), t.at("host").get<std::string>());
        EXPECT_EQ(url->hostname(), t.at("hostname").get<std::string>());
        EXPECT_EQ(port_of(*url), t.at("port").get<std::string>());
        EXPECT_EQ(url->pathname(), t.at("pathname").get<std::string>());
        EXPECT_EQ(search_of(*url), t.at("search").get<std::string>());
        EXPECT_EQ(hash_of(*url), t.at("hash").get<std::string>());
        // Some cases carry no origin; for those nothing is compared.
        if (t.contains("origin")) {
            EXPECT_EQ(url->origin(), t.at("origin").get<std::string>());
        }
    }
    // Printed so that a log shows how many cases were really run.
    std::cout << "urltestdata.json: " << run << " cases run\n";
}

// As the conformance suite runs them: "https://" + host + "/x".
TEST(UrlConformance, ToAscii) {
    const auto data = load("toascii.json");
    if (!data) {
        return;
    }
    int run = 0;
    int known = 0;
    for (const json& t : *data) {
        if (!t.is_object()) {
            continue;
        }
        ++run;
        const std::string input = t.at("input").get<std::string>();
        const auto url = Url::parse("https://" + input + "/x");
        // A null output means that the host must be refused, and it is kept as an empty optional.
        const std::optional<std::string> output =
            t.at("output").is_null()
                ? std::nullopt
                : std::optional<std::string>(t.at("output").get<std::string>());
        // Puts refusal and success in the same form as output, so one comparison covers a wrong
        // name, a wrong refusal and a wrong acceptance.
        const std::optional<std::string> got =
            url ? std::optional<std::string>(std::string(url->hostname())) : std::nullopt;
        // Listed hosts never reach the strict checks below, whether they match or not. A
        // difference is counted and printed, so removing a name from the set is what makes it
        // binding.
        if (newer_unicode_hosts.contains(input)) {
            if (got != output) {
                ++known;
                std::cout << "known difference (Unicode version): " << json(input).dump()
                          << " gives " << json(got ? json(*got) : json(nullptr)).dump()
                          << ", the data expects " << t.at("output").dump() << "\n";
            }
            continue;
        }
        SCOPED_TRACE("host: " + json(input).dump());
        if (!output) {
            EXPECT_FALSE(url) << "parsed as " << url->href();
            continue;
        }
        if (!url) {
            ADD_FAILURE() << "refused: " << url.error().message;
            continue;
        }
        EXPECT_EQ(url->hostname(), *output);
        // host_of() would add a port if there were one, so this also checks that none was
        // invented.
        EXPECT_EQ(host_of(*url), *output);
        EXPECT_EQ(url->pathname(), "/x");
        EXPECT_EQ(url->href(), "https://" + *output + "/x");
    }
    std::cout << "toascii.json: " << run << " cases run, " << known
              << " known differences from the platform's Unicode version\n";
}

// Hosts the conformance data leaves thin, where a wrong answer would change which machine a
// request reaches.
TEST(UrlHost, KindsAndSerialisations) {
    struct Case {
        const char* input;
        // Also chooses the check: without a kind the row must be refused and its hostname is not
        // looked at.
        std::optional<Host::Kind> kind;  // none: the parse fails
        const char* hostname;
    };
    const Case cases[] = {
        // IPv4 in every form the parser accepts
        {"http://2130706433/", Host::Kind::ipv4, "127.0.0.1"},
        {"http://017700000001/", Host::Kind::ipv4, "127.0.0.1"},
        {"http://0x7f000001/", Host::Kind::ipv4, "127.0.0.1"},
        {"http://0X7F.0.0.1/", Host::Kind::ipv4, "127.0.0.1"},
        {"http://0177.0.0.01/", Host::Kind::ipv4, "127.0.0.1"},
        {"http://127.1/", Host::Kind::ipv4, "127.0.0.1"},
        {"http://127.0.1/", Host::Kind::ipv4, "127.0.0.1"},
        {"http://127.0.0.1./", Host::Kind::ipv4, "127.0.0.1"},
        {"http://0x/", Host::Kind::ipv4, "0.0.0.0"},
        {"http://0/", Host::Kind::ipv4, "0.0.0.0"},
        {"http://4294967295/", Host::Kind::ipv4, "255.255.255.255"},
        {"http://1.2.65535/", Host::Kind::ipv4, "1.2.255.255"},
        {"http://%31%32%37.1/", Host::Kind::ipv4, "127.0.0.1"},
        {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.1/", Host::Kind::ipv4,
         "127.0.0.1"},  // full width
        {"http://127\xE3\x80\x82"
         "1/",
         Host::Kind::ipv4, "127.0.0.1"},  // ideographic full stop
        {"http://4294967296/", std::nullopt, ""},
        {"http://1.2.3.256/", std::nullopt, ""},
        {"http://256.1/", std::nullopt, ""},
        {"http://1.2.3.4.5/", std::nullopt, ""},
        {"http://1.2.3.09/", std::nullopt, ""},
        {"http://1..2/", std::nullopt, ""},
        {"http://foo.0x/", std::nullopt, ""},
        {"http://foo.09/", std::nullopt, ""},
        {"http://foo.1x/", Host::Kind::domain, "foo.1x"},
        {"http://0x.foo/", Host::Kind::domain, "0x.foo"},
        // IPv6: compression of the first longest run, embedded IPv4, case
        {"http://[0:0:0:0:0:0:0:1]/", Host::Kind::ipv6, "[::1]"},
        {"http://[1:0:0:2:0:0:0:3]/", Host::Kind::ipv6, "[1:0:0:2::3]"},
        {"http://[1:0:0:2:0:0:3:4]/", Host::Kind::ipv6, "[1::2:0:0:3:4]"},
        {"http://[1:0:2:3:4:5:6:7]/", Host::Kind::ipv6, "[1:0:2:3:4:5:6:7]"},
        {"http://[::FFFF:127.0.0.1]/", Host::Kind::ipv6, "[::ffff:7f00:1]"},
        {"http://[0000:0000::00ab]/", Host::Kind::ipv6, "[::ab]"},
        {"http://[::1.2.3.4]/", Host::Kind::ipv6, "[::102:304]"},
        {"http://[::]/", Host::Kind::ipv6, "[::]"},
        {"http://[::1::]/", std::nullopt, ""},
        {"http://[1:2:3:4:5:6:7:8:9]/", std::nullopt, ""},
        {"http://[1:2:3:4:5:6:7]/", std::nullopt, ""},
        {"http://[::1.2.3]/", std::nullopt, ""},
        {"http://[::1.2.3.04]/", std::nullopt, ""},
        {"http://[12345::]/", std::nullopt, ""},
        {"http://[::1%25eth0]/", std::nullopt, ""},
        {"http://[::1/", std::nullopt, ""},
        // domains
        {"http://EXAMPLE.org/", Host::Kind::domain, "example.org"},
        {"http://ex%41mple.org/", Host::Kind::domain, "example.org"},
        {"http://b\xC3\xBC"
         "cher.de/",
         Host::Kind::domain, "xn--bcher-kva.de"},
        {"http://example.org./", Host::Kind::domain, "example.org."},
        {"http://exa mple.org/", std::nullopt, ""},
        {"http://exa%20mple.org/", std::nullopt, ""},
        {"http://exa%00mple.org/", std::nullopt, ""},
        {"http://exa%25mple.org/", std::nullopt, ""},
        {"http://exa%ffmple.org/", std::nullopt, ""},  // not UTF-8: U+FFFD, refused by IDNA
        {"http://\xFF"
         "example.org/",
         std::nullopt, ""},
        {"http://exa<mple.org/", std::nullopt, ""},
        {"http://exa^mple.org/", std::nullopt, ""},
        {"http://exa|mple.org/", std::nullopt, ""},
        {"http://\xC2\xAD/", std::nullopt, ""},  // only an ignored code point: empty after IDNA
        {"http://XN--ZCA.com/", Host::Kind::domain, "xn--zca.com"},
        {"http://xn--zca.xn--zca/", Host::Kind::domain, "xn--zca.xn--zca"},
        // a label that decodes to another "xn--" label
        {"http://xn--xn---epa.\xC3\x9F/", std::nullopt, ""},
        // an ASCII domain is never refused by IDNA alone, only lower-cased
        {"http://xn--xn---epa.com/", Host::Kind::domain, "xn--xn---epa.com"},
        {"http://XN--A.com/", Host::Kind::domain, "xn--a.com"},
        // non-special schemes keep an opaque host
        {"sc://Ex%41mple/", Host::Kind::opaque, "Ex%41mple"},
        {"sc://\xC3\xBC/", Host::Kind::opaque, "%C3%BC"},
        {"sc:///x", Host::Kind::empty, ""},
        {"file:///x", Host::Kind::empty, ""},
        {"file://localhost/x", Host::Kind::empty, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = Url::parse(c.input);
        if (!c.kind) {
            EXPECT_FALSE(url) << "parsed as " << url->href();
            continue;
        }
        if (!url || !url->host()) {
            ADD_FAILURE() << "refused or without a host";
            continue;
        }
        EXPECT_EQ(url->host()->kind, *c.kind);
        EXPECT_EQ(url->hostname(), c.hostname);
    }
}

TEST(UrlHost, AddressesAreKeptAsNumbers) {
    const auto v4 = Url::parse("https://0x7f.1/");
    ASSERT_TRUE(v4);
    // The first part, 0x7f, is the top byte and the last part, 1, fills the other 24 bits.
    EXPECT_EQ(v4->host()->ipv4, 0x7F000001u);

    const auto v6 = Url::parse("https://[2001:db8::ff00:42:8329]/");
    ASSERT_TRUE(v6);
    // Eight 16-bit pieces in written order. The text names five, so "::" stands for the three
    // zeros in the middle.
    const Ipv6Address expected{0x2001, 0xdb8, 0, 0, 0, 0xff00, 0x42, 0x8329};
    EXPECT_EQ(v6->host()->ipv6, expected);
    // Serialising the numbers has to give the short form back, without brackets, which hostname()
    // adds for URLs.
    EXPECT_EQ(serialise_ipv6(expected), "2001:db8::ff00:42:8329");
}

TEST(UrlParse, PortsAndDefaults) {
    struct Case {
        const char* input;
        // Empty when no port is written and also when it equals the scheme's default, as in https
        // with :443.
        std::optional<std::uint16_t> port;
        std::optional<std::uint16_t> port_or_default;
        const char* href;
    };
    // Port 80 is kept under https because it is the default of http only. "0443" is read as
    // decimal 443 and then dropped as the default. The scheme sc has no default, so its 443 stays,
    // and without a written port even port_or_default is empty.
    const Case cases[] = {
        {"https://example.org/", std::nullopt, 443, "https://example.org/"},
        {"https://example.org:443/", std::nullopt, 443, "https://example.org/"},
        {"https://example.org:0443/", std::nullopt, 443, "https://example.org/"},
        {"https://example.org:80/", 80, 80, "https://example.org:80/"},
        {"http://example.org:80/", std::nullopt, 80, "http://example.org/"},
        {"wss://example.org:443/", std::nullopt, 443, "wss://example.org/"},
        {"https://example.org:65535/", 65535, 65535, "https://example.org:65535/"},
        {"https://example.org:/", std::nullopt, 443, "https://example.org/"},
        {"sc://example.org:443/", 443, 443, "sc://example.org:443/"},
        {"sc://example.org/", std::nullopt, std::nullopt, "sc://example.org/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = Url::parse(c.input);
        if (!url) {
            ADD_FAILURE() << "refused: " << url.error().message;
            continue;
        }
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->port_or_default(), c.port_or_default);
        EXPECT_EQ(url->href(), c.href);
    }
    // 65536 is one more than a port can hold, and the longer number would overflow 32 bits, so the
    // parser must refuse instead of wrapping round. '-' and 'o' are not digits.
    for (const char* bad : {"https://example.org:65536/", "https://example.org:99999999999999/",
                            "https://example.org:-1/", "https://example.org:8o/"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Url::parse(bad));
    }
}

TEST(UrlParse, FailuresSayWhy) {
    struct Case {
        const char* input;
        // Compared in full, so rewording a message in the parser means changing it here too.
        const char* text;
    };
    // Some texts depend on how far parsing gets. In "a.0x1" the last label is a number, so the
    // whole host is read as IPv4 and "a" makes it invalid. In "exa%23mple" the escape is decoded
    // first, and the resulting '#' is what is refused.
    const Case cases[] = {
        {"example.org/page", "missing scheme"},
        {"https://", "missing host"},
        {"https://user@/", "missing host"},
        {"https://example.org:99999/", "port out of range"},
        {"https://example.org:12a/", "invalid port"},
        {"https://[::1/", "unclosed IPv6 address"},
        {"https://[::1::2]/", "invalid IPv6 address"},
        {"https://1.2.3.4.5/", "IPv4 address with too many parts"},
        {"https://1.2.3.300/", "IPv4 address part out of range"},
        {"https://a.0x1/", "invalid IPv4 address"},
        {"https://exa%23mple/", "invalid host code point"},
        {"https://\xE2\x80\x8D.example/", "invalid domain"},  // a lone zero-width joiner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const auto url = Url::parse(c.input);
        if (url) {
            ADD_FAILURE() << "parsed as " << url->href();
            continue;
        }
        EXPECT_EQ(url.error().message, c.text);
    }
}

TEST(UrlParse, IllFormedUtf8CountsAsReplacementCharacters) {
    // The literal is split after \xFF because 'b' is a hex digit and would be read as part of the
    // escape.
    const auto url = Url::parse(
        "https://example.org/a\xFF"
        "b?\xC3#\xED\xA0\x80");
    ASSERT_TRUE(url);
    // The single bad byte becomes U+FFFD, whose UTF-8 form EF BF BD is then percent-encoded.
    EXPECT_EQ(url->pathname(), "/a%EF%BF%BDb");
    EXPECT_EQ(url->query(), std::optional<std::string>("%EF%BF%BD"));
    // A UTF-8-encoded surrogate is three ill-formed bytes.
    EXPECT_EQ(url->fragment(), std::optional<std::string>("%EF%BF%BD%EF%BF%BD%EF%BF%BD"));
}

TEST(UrlParse, RelativeReferencesResolveAgainstTheBase) {
    // Carries every component, so that each row shows which ones a reference keeps and which it
    // replaces.
    const auto base = Url::parse("https://user:pw@example.org:8443/a/b/c?q#f");
    ASSERT_TRUE(base);
    struct Case {
        const char* input;
        const char* href;
    };
    // "d" replaces the last segment, so /a/b/c gives /a/b/d, and extra ".." stops at the root. An
    // empty reference keeps the query but drops the fragment. "//other.example/" replaces
    // credentials and port along with the host. "https:other" has the base's scheme and is
    // therefore relative, while "http:other" has another and names a host.
    const Case cases[] = {
        {"d", "https://user:pw@example.org:8443/a/b/d"},
        {"../../../../d", "https://user:pw@example.org:8443/d"},
        {"/d", "https://user:pw@example.org:8443/d"},
        {"?x", "https://user:pw@example.org:8443/a/b/c?x"},
        {"#x", "https://user:pw@example.org:8443/a/b/c?q#x"},
        {"", "https://user:pw@example.org:8443/a/b/c?q"},
        {"//other.example/", "https://other.example/"},
        {"\\\\other.example\\x", "https://other.example/x"},
        {"https:other", "https://user:pw@example.org:8443/a/b/other"},
        {"http:other", "http://other/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The base is passed by pointer and reused for each row, so no row depends on the one
        // before it.
        const auto url = Url::parse(c.input, &*base);
        if (!url) {
            ADD_FAILURE() << "refused: " << url.error().message;
            continue;
        }
        EXPECT_EQ(url->href(), c.href);
    }
}

}  // namespace
}  // namespace tvq::gateway
