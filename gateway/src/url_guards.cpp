#include "url_guards.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <tvq/build_values.hpp>

namespace tvq::gateway {

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return out;
}

std::string www_site_host() {
    return "www." + std::string(build::site_host);
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

Ipv4Address ipv4_from_bytes(const std::uint8_t* b) {
    return (Ipv4Address{b[0]} << 24) | (Ipv4Address{b[1]} << 16) | (Ipv4Address{b[2]} << 8) |
           Ipv4Address{b[3]};
}

// A connected IPv6 peer: an IPv4-mapped address is the IPv4 address it carries.
bool is_public_ipv6_peer(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr std::array<std::uint8_t, 12> mapped_prefix = {0, 0, 0, 0, 0,    0,
                                                                   0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(mapped_prefix.begin(), mapped_prefix.end(), bytes.begin())) {
        return is_public_ipv4_address(ipv4_from_bytes(bytes.data() + 12));
    }
    Ipv6Address pieces{};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i] = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    return is_public_ipv6_address(pieces);
}

}  // namespace

const std::vector<std::string>& approved_api_hosts() {
    static const std::vector<std::string> hosts = [] {
        std::vector<std::string> list = {
            ascii_lower(build::site_host),
            ascii_lower(www_site_host()),
            ascii_lower(build::proxy_host),
        };
        for (const std::string_view provider : build::provider_hosts) {
            list.push_back(ascii_lower(provider));
        }
        return list;
    }();
    return hosts;
}

bool is_approved_api_url(const Url& url) {
    if (url.scheme() != "https" || !url.host() || url.host()->kind != Host::Kind::domain) {
        return false;
    }
    const std::string host = ascii_lower(url.host()->text);
    const auto& approved = approved_api_hosts();
    return std::find(approved.begin(), approved.end(), host) != approved.end();
}

bool is_approved_api_url(std::string_view url) {
    return parse_approved_api_url(url).has_value();
}

std::optional<Url> parse_approved_api_url(std::string_view url) {
    auto parsed = Url::parse(url);
    if (!parsed || !is_approved_api_url(*parsed)) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

bool is_public_https_url(const Url& url) {
    if (url.scheme() != "https" || !url.host()) {
        return false;
    }
    const Host& host = *url.host();
    std::string h = ascii_lower(host.text);
    if (host.kind == Host::Kind::ipv6) {
        h = h.substr(1, h.size() - 2);
    }
    if (h == "localhost" || h == "127.0.0.1" || h == "0.0.0.0" || h == "::1") {
        return false;
    }
    if (host.kind == Host::Kind::ipv4 && !is_public_ipv4_address(host.ipv4)) {
        return false;
    }
    if (host.kind == Host::Kind::ipv6 && !is_public_ipv6_address(host.ipv6)) {
        return false;
    }
    return !ends_with(h, ".local") && !ends_with(h, ".internal");
}

bool is_public_https_url(std::string_view url) {
    return parse_public_https_url(url).has_value();
}

std::optional<Url> parse_public_https_url(std::string_view url) {
    auto parsed = Url::parse(url);
    if (!parsed || !is_public_https_url(*parsed)) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

bool is_allowed_oidc_authority(std::optional<std::string_view> host) {
    return host && (*host == build::site_host || *host == www_site_host());
}

std::optional<char32_t> find_unsafe_url_char(std::string_view text) {
    // Every unsafe character is ASCII, and in UTF-8 an ASCII byte is always a character of its
    // own (never part of a longer sequence, well-formed or not): the first matching byte is the
    // first matching character.
    static constexpr std::string_view unsafe = "\n\r\"$'();\\`";
    const std::size_t at = text.find_first_of(unsafe);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<char32_t>(static_cast<unsigned char>(text[at]));
}

bool is_public_ipv4_address(Ipv4Address address) {
    const unsigned a = address >> 24;
    const unsigned b = (address >> 16) & 0xFF;
    if (a == 10 || a == 127) {
        return false;
    }
    if (a == 172 && b >= 16 && b <= 31) {
        return false;
    }
    if ((a == 192 && b == 168) || (a == 169 && b == 254)) {
        return false;
    }
    if (address == 0 || address == 0xFFFFFFFF) {
        return false;
    }
    return a < 224 || a > 239;
}

bool is_public_ipv6_address(const Ipv6Address& address) {
    static constexpr Ipv6Address unspecified{};
    static constexpr Ipv6Address loopback{0, 0, 0, 0, 0, 0, 0, 1};
    if (address == unspecified || address == loopback) {
        return false;
    }
    return (address[0] >> 8) != 0xFF;
}

bool is_public_ip_address(std::string_view address) {
    const bool bracketed = address.size() >= 2 && address.front() == '[' && address.back() == ']';
    if (bracketed) {
        address = address.substr(1, address.size() - 2);
    }
    const bool v6 = address.find(':') != std::string_view::npos;
    if (bracketed && !v6) {
        return false;  // brackets hold IPv6 addresses only
    }
    if (v6) {
        address = address.substr(0, address.find('%'));  // the zone names an interface only
    }
    if (address.empty() || address.size() >= INET6_ADDRSTRLEN) {
        return false;
    }
    const std::string text(address);
    if (v6) {
        std::array<std::uint8_t, 16> bytes{};
        return inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1 && is_public_ipv6_peer(bytes);
    }
    std::array<std::uint8_t, 4> bytes{};
    return inet_pton(AF_INET, text.c_str(), bytes.data()) == 1 &&
           is_public_ipv4_address(ipv4_from_bytes(bytes.data()));
}

bool is_public_ip_address(const sockaddr* address, std::size_t length) {
    if (address == nullptr || length < sizeof(sa_family_t)) {
        return false;
    }
    sa_family_t family = 0;
    std::memcpy(&family, reinterpret_cast<const char*>(address) + offsetof(sockaddr, sa_family),
                sizeof family);
    if (family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        return is_public_ipv4_address(ntohl(in.sin_addr.s_addr));
    }
    if (family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, address, sizeof in6);
        std::array<std::uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
        return is_public_ipv6_peer(bytes);
    }
    return false;
}

}  // namespace tvq::gateway
