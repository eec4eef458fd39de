// How a refusal or failure text shows the input it is about: never more than echo_limit
// characters of it, a NUL byte written out as "\0" (a text crosses to the page as a C string, and
// a NUL would end it early), and a URL without the user name and password it may carry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tvq {

// Characters (UTF-8 code points; a byte that is not part of one counts as one) of an input that
// a text shows.
inline constexpr std::size_t echo_limit = 200;

// The first echo_limit characters of `input`, as they are.
std::string_view echo_prefix(std::string_view input);

// `input` as a text shows it: its first echo_limit characters, followed by "…" when it is longer,
// every NUL byte as the two characters "\0".
std::string echo_input(std::string_view input);

// echo_input of `url` with the user-info of its authority removed
// ("https://user:pw@host/x" → "https://host/x"), also when the rest is not a valid URL.
std::string echo_url(std::string_view url);

// `text` with every NUL byte written as "\0"; everything else unchanged.
std::string without_nul(std::string_view text);

}  // namespace tvq
