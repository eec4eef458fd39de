// Turning response bytes into text: lossy UTF-8, charset-aware body decoding, and trimming of
// Unicode white space. Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tvq::gateway {

// `bytes` as UTF-8 with each maximal ill-formed subpart replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// The charset parameter of a Content-Type value, lower case and unquoted, or "" when none.
std::string content_type_charset(std::string_view content_type);

// A response body decoded by the charset its Content-Type names (UTF-8 when it names none or an
// unknown one); a byte-order mark at the start (UTF-8, UTF-16LE, UTF-16BE) overrides that and is
// removed. Bytes that do not decode become U+FFFD. Labels follow the WHATWG Encoding Standard, so
// "iso-8859-1", "latin1" and "us-ascii" read as windows-1252.
std::string decode_body(std::string_view bytes, std::string_view content_type);

// `text` (UTF-8) without the Unicode White_Space characters at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace tvq::gateway
