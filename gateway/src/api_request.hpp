// One HTTP exchange as the interface describes it: the argument of http_request and
// stream_chat_request.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace tvq::gateway {

// A transfer during which no byte arrives for this long fails with "operation timed out".
inline constexpr std::chrono::seconds default_stall_timeout{60};

struct ApiRequest {
    std::string url;
    std::string method;                          // as given, any case
    std::map<std::string, std::string> headers;  // name to value; the order has no meaning
    std::optional<std::string> body;             // none: no body; the empty text: an empty body

    bool operator==(const ApiRequest&) const = default;
};

}  // namespace tvq::gateway
