// Test helpers for the stand-in services: their addresses, and their control route, reached
// through the gateway's own http_request.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "http_commands.hpp"
#include "tvq/build_values.hpp"

namespace tvq::gateway::testing {

inline std::string portal(std::string_view path) {
    return std::string(tvq::build::site_origin) + std::string(path);
}
inline std::string proxy(std::string_view path) {
    return std::string(tvq::build::proxy_origin) + std::string(path);
}

inline std::string control_token() {
    std::ifstream in(TVQ_SOURCE_DIR "/.dev/devservices/control-token");
    std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r'))
        token.pop_back();
    return token;
}

// One call of the control route; fails the test when it does not answer 2xx.
inline nlohmann::json control(std::string method, std::string path, nlohmann::json body = nullptr) {
    ApiRequest req{portal("/__control" + path),
                   std::move(method),
                   {{"X-Control-Token", control_token()}, {"Content-Type", "application/json"}},
                   body.is_null() ? std::nullopt : std::optional<std::string>(body.dump())};
    auto result = http_request(req);
    if (!result) {
        ADD_FAILURE() << "control call failed: " << result.error().message;
        return nullptr;
    }
    const auto status = (*result)["status"].get<int>();
    EXPECT_GE(status, 200) << (*result)["body"];
    EXPECT_LT(status, 300) << (*result)["body"];
    const auto& text = (*result)["body"].get_ref<const std::string&>();
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json::parse(text, nullptr, false);
}

// The calls the standing fault rules have taken so far: a held request has arrived once its rule
// counts it.
inline int fault_calls_taken() {
    int used = 0;
    const nlohmann::json listing = control("GET", "/faults");
    for (const auto& rule : listing["rules"])
        used += rule.value("used", 0);
    return used;
}

}  // namespace tvq::gateway::testing
