// The tests every outgoing URL passes before the gateway sends, fetches or opens anything.
//
// All of them are pure functions of their arguments: they resolve no names, open no connection
// and keep no state, so they are thread-safe. A text that does not parse as an absolute URL is
// neither approved nor public.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url.hpp"

struct sockaddr;

namespace tvq::gateway {

// The API hosts requests may go to, in lower case: the site, "www." + the site, the proxy and the
// four model providers, from the build values.
const std::vector<std::string>& approved_api_hosts();

// An https URL whose host, as the parser serialises it, is exactly one of approved_api_hosts().
// Port, credentials, path, query and fragment do not matter; an IP-address host never passes.
bool is_approved_api_url(std::string_view url);
bool is_approved_api_url(const Url& url);
// The parsed URL when is_approved_api_url holds, for callers that go on to send it: send its
// href(), not the text as given.
std::optional<Url> parse_approved_api_url(std::string_view url);

// An https URL whose host is not a loopback, private, link-local, multicast or broadcast address
// (IPv4 and IPv6 as is_public_ipv4_address and is_public_ipv6_address say), nor "localhost",
// nor a name ending in ".local" or ".internal". Names are not resolved: the connected address
// must be checked with is_public_ip_address as well.
bool is_public_https_url(std::string_view url);
bool is_public_https_url(const Url& url);
std::optional<Url> parse_public_https_url(std::string_view url);

// `host` is the host serialisation of an already parsed URL (none when it has none): true when it
// is, byte for byte, the site host or "www." + the site host.
bool is_allowed_oidc_authority(std::optional<std::string_view> host);

// The first of LF, CR, ", $, ', (, ), ;, \ and ` in `text` exactly as given (a percent-encoded
// form such as %22 is not one), or none.
std::optional<char32_t> find_unsafe_url_char(std::string_view text);

// Not 10/8, 127/8, 172.16/12, 192.168/16, 169.254/16, 224/4 (multicast), 0.0.0.0 or
// 255.255.255.255.
bool is_public_ipv4_address(Ipv4Address address);
// Not ::, ::1 or ff00::/8 (multicast).
bool is_public_ipv6_address(const Ipv6Address& address);

// The same rules for the address a connection actually reached. An IPv4-mapped IPv6 address
// (::ffff:a.b.c.d) reaches the IPv4 address it carries and is judged as that address.
//
// Text: dotted-decimal IPv4 ("10.0.0.1") or IPv6 ("::1", "[::1]", "fe80::1%eth0"), as a socket
// layer reports it; anything else is not public.
bool is_public_ip_address(std::string_view address);
// Binary: a sockaddr_in or sockaddr_in6 of `length` bytes; any other family is not public.
bool is_public_ip_address(const sockaddr* address, std::size_t length);

}  // namespace tvq::gateway
