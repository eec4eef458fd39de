// URLs as browsers parse them (the WHATWG URL Standard's basic URL parser, without state
// override), with the host parser in full: percent-decoding, IDNA (UTS #46 non-transitional),
// forbidden code points, every IPv4 form and IPv6 with compression. The gateway tests every URL
// it is handed with this parser and sends on the serialisation it produces, so that what was
// tested is what goes out.
//
// Everything here is pure and thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tvq/result.hpp"

namespace tvq::gateway {

// An IPv4 address as one number, most significant byte first: 127.0.0.1 is 0x7F000001.
using Ipv4Address = std::uint32_t;
// An IPv6 address as its eight 16-bit pieces, first piece first.
using Ipv6Address = std::array<std::uint16_t, 8>;

// "127.0.0.1"
std::string serialise_ipv4(Ipv4Address address);
// The compressed form without brackets: lower-case hex, no leading zeros, the first longest run
// of two or more zero pieces written as "::" ("2001:db8::1", "::", "::ffff:7f00:1").
std::string serialise_ipv6(const Ipv6Address& address);

struct Host {
    enum class Kind {
        domain,  // ASCII, lower case, non-ASCII labels in punycode ("xn--bcher-kva.de")
        ipv4,
        ipv6,
        opaque,  // the host of a non-special URL, percent-encoded as given ("sc://Ex%41mple")
        empty,   // "file:///x", "sc:///x"
    };

    Kind kind = Kind::empty;
    // The host serialisation: the domain or opaque text, "127.0.0.1", "[::1]", or "".
    std::string text;
    Ipv4Address ipv4 = 0;  // for Kind::ipv4
    Ipv6Address ipv6{};    // for Kind::ipv6

    friend bool operator==(const Host&, const Host&) = default;
};

class Url {
  public:
    // Parses `input` (UTF-8; ill-formed sequences count as U+FFFD) as an absolute URL, or
    // relative to `base` when one is given. Leading and trailing C0 controls and spaces are
    // trimmed and every tab, CR and LF is removed first, as browsers do. A failure's text names
    // the rule that failed, such as "invalid host" or "port out of range".
    static Result<Url> parse(std::string_view input, const Url* base = nullptr);

    // Lower case, without the colon: "https".
    const std::string& scheme() const { return m_scheme; }
    // http, https, ws, wss, ftp and file.
    bool is_special() const;

    // Percent-encoded, as serialised.
    const std::string& username() const { return m_username; }
    const std::string& password() const { return m_password; }
    bool has_credentials() const { return !m_username.empty() || !m_password.empty(); }

    // None for URLs such as "mailto:x" or "sc:/x"; a special URL other than file always has one.
    const std::optional<Host>& host() const { return m_host; }
    // The host serialisation, or "" when there is no host.
    std::string_view hostname() const;

    // The port as written, or none when it was absent or is the scheme's default port.
    std::optional<std::uint16_t> port() const { return m_port; }
    // port(), or else the scheme's default port (none for schemes without one).
    std::optional<std::uint16_t> port_or_default() const;

    // "mailto:x", "data:text/plain,x": the path is one opaque text rather than segments.
    bool has_opaque_path() const { return m_opaque_path.has_value(); }
    // The serialised path: "/a/b", "" for "sc://h", or the opaque path.
    std::string pathname() const;
    // Without "?" and "#"; none when absent (an empty one is present and empty).
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    // The whole URL serialised: "https://user@example.org:8443/a?b#c".
    std::string href() const;
    // The ASCII serialisation of the origin: "https://example.org:8443", or "null" for opaque
    // origins (file, non-special schemes, blob URLs of anything but http and https).
    std::string origin() const;

  private:
    friend class UrlParser;

    // scheme://host[:port] for the special schemes but file, else "null".
    std::string tuple_origin() const;

    std::string m_scheme;
    std::string m_username;
    std::string m_password;
    std::optional<Host> m_host;
    std::optional<std::uint16_t> m_port;
    std::vector<std::string> m_path;
    std::optional<std::string> m_opaque_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

}  // namespace tvq::gateway
