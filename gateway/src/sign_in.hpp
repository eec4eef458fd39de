// Sign-in through the system browser, and opening pages in it.
//
// oidc_login checks the authorization URL, binds a plain HTTP listener on 127.0.0.1:19847, hands
// the URL to the browser and waits, on a listener thread of its own, for the browser to come
// back to "/callback". cancel() ends a wait within about 200 ms, and so does the program's exit
// (abort_all_transfers). Only one wait can hold the port.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tvq/result.hpp"

namespace tvq::gateway {

inline constexpr std::uint16_t callback_port = 19847;

// Hands `url` to the system's default handler without waiting for it; the error is the system's
// text. Must be thread-safe.
using BrowserLauncher = std::function<Result<void>(const std::string& url)>;

class SignIn {
  public:
    explicit SignIn(BrowserLauncher launch) : m_launch(std::move(launch)) {}

    // Blocks until the callback, the time-out, a cancel or a listener failure. Answers
    // {url: "http://127.0.0.1:19847" + the callback's request target}. Thread-safe.
    Result<nlohmann::ordered_json> login(const std::string& url, std::uint64_t timeout_secs);

    // Thread-safe; never fails. A cancel while nothing waits stays set until the next login().
    void cancel() { m_cancel->exchange(true); }

  private:
    BrowserLauncher m_launch;
    // Shared with listener threads, which are never joined and may outlive this object.
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
};

// open_external_url: an http or https URL without unsafe characters, handed to the browser as
// the parser serialises it. Answers null.
Result<nlohmann::ordered_json> open_external_url(const std::string& url,
                                                 const BrowserLauncher& launch);

// The page the browser shows after a successful callback.
std::string sign_in_success_page();

}  // namespace tvq::gateway
