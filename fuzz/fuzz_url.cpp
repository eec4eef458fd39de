// The URL parser under the guards, on any text and any base: a parsed URL serialises to a text
// that parses back to the same URL; its parts are ASCII; a special URL has a host without the
// forbidden code points; and the guards' verdicts agree whether they are asked with the text or
// with the parsed URL.
#include <string>

#include "fuzz_check.hpp"
#include "url.hpp"
#include "url_guards.hpp"

using namespace std::string_view_literals;
using tvq::gateway::Host;
using tvq::gateway::Url;

namespace {

bool ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

void check(const Url& url, std::string_view input) {
    const std::string href = url.href();
    tvq::fuzz::require(ascii(href), "href is not ASCII", input);
    tvq::fuzz::require(!url.scheme().empty(), "empty scheme", input);

    auto again = Url::parse(href);
    tvq::fuzz::require(again.has_value(), "href does not parse again", href);
    tvq::fuzz::require(again->href() == href, "href is not stable", href);
    tvq::fuzz::require(again->origin() == url.origin(), "origin is not stable", href);
    tvq::fuzz::require(again->host() == url.host(), "host is not stable", href);

    if (url.is_special() && url.scheme() != "file") {
        tvq::fuzz::require(url.host().has_value(), "special URL without a host", input);
        tvq::fuzz::require(url.host()->kind != Host::Kind::opaque, "opaque special host", input);
        const std::string_view host = url.hostname();
        tvq::fuzz::require(
            host.find_first_of(" #%/:<>?@[\\]^|\0\x7f"sv) == std::string_view::npos ||
                url.host()->kind == Host::Kind::ipv6,
            "forbidden code point in a host", input);
    }

    // The guards read the text as given; their verdict on the href must be the same.
    tvq::fuzz::require(
        tvq::gateway::is_approved_api_url(href) == tvq::gateway::is_approved_api_url(url),
        "approval differs between text and URL", href);
    tvq::fuzz::require(
        tvq::gateway::is_public_https_url(href) == tvq::gateway::is_public_https_url(url),
        "public verdict differs between text and URL", href);
    if (tvq::gateway::is_approved_api_url(url)) {
        tvq::fuzz::require(url.scheme() == "https", "approved URL is not https", href);
        tvq::fuzz::require(url.host()->kind == Host::Kind::domain, "approved IP host", href);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // "base\ninput", or the input alone when there is no line feed (the parser drops line
    // feeds anyway, so none is lost).
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t lf = all.find('\n');
    const bool with_base = lf != std::string_view::npos;
    const std::string_view first = all.substr(0, lf);
    const std::string_view text = with_base ? all.substr(lf + 1) : all;

    std::optional<Url> base;
    if (with_base) {
        if (auto parsed = Url::parse(first)) {
            check(*parsed, first);
            base = std::move(*parsed);
        }
    }
    auto url = Url::parse(text, base ? &*base : nullptr);
    if (url)
        check(*url, text);

    (void)tvq::gateway::find_unsafe_url_char(text);
    (void)tvq::gateway::is_public_ip_address(text);
    return 0;
}
