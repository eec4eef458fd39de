// Decoding of the program commands' arguments from a call's JSON payload.
//
// Every type is checked by hand: nlohmann's own conversions would turn -1 into 4294967295 or
// 2.5 into 2 without a word. A value that does not have the argument's type fails with a reason
// in the usual wording of a strict JSON reader:
//
//   invalid type: VALUE, expected WANTED     the JSON kind is wrong (null, a fraction, a string
//                                            where a number is due, ...)
//   invalid value: VALUE, expected WANTED    the kind is right but the value is out of range
//                                            (-1 or 4294967296 for u32, 256 for a byte)
//   invalid length N, expected WANTED        an ApiRequest array of the wrong length
//   missing field `NAME`                     an ApiRequest object without a required field
//
// VALUE describes what was found: "null", "boolean `true`", "integer `-1`",
// "floating point `2.5`", "string \"abc\"" (quoted and escaped), "sequence", "map".
// WANTED names the type: "a string", "a boolean", "u8", "u32", "u64", "a sequence", "a map",
// "struct ApiRequest", "struct ApiRequest with 4 elements", "fewer elements in array".
//
// An argument that fails is rejected with
//   "invalid args `KEY` for command `NAME`: " + reason
// where the reason is one of the above, "command NAME missing required key KEY", or
// "command NAME expected a value for key KEY but the IPC call used a bytes payload".
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_request.hpp"
#include "tvq/result.hpp"

namespace tvq::host {

// One HTTP exchange as the interface describes it (the gateway's own type).
using ApiRequest = gateway::ApiRequest;

// What one command's arguments are decoded from.
struct ArgSource {
    std::string_view command;
    const nlohmann::json& payload;
    // The call carried raw bytes instead of JSON. Our channel always carries JSON; the flag keeps
    // the decoders' answer for such a call defined.
    bool bytes_payload = false;
};

// The argument types of the command table.
enum class ArgType {
    text,            // a string; required
    optional_bool,   // true or false; missing or null: not given
    optional_u32,    // a whole number 0..4294967295; missing or null: not given
    u64,             // a whole number 0..18446744073709551615; required
    optional_texts,  // an array of strings; missing or null: not given
    bytes,           // an array of whole numbers 0..255; required
    file_bytes,      // the same array, or the bytes as standard Base64 text (padded); required
    api_request,     // an ApiRequest object or four-element array; required
};


// Value readers. On failure the error's message is the reason alone, without the "invalid args"
// lead.
Result<std::string> read_text(const nlohmann::json& value);
Result<bool> read_bool(const nlohmann::json& value);
Result<std::uint32_t> read_u32(const nlohmann::json& value);
Result<std::uint64_t> read_u64(const nlohmann::json& value);
Result<std::vector<std::string>> read_texts(const nlohmann::json& value);
Result<std::vector<std::uint8_t>> read_bytes(const nlohmann::json& value);
// A list as read_bytes reads it, or a text in standard Base64 (RFC 4648 alphabet, padded to a
// multiple of four, nothing else in it). A text that is not Base64 is refused without echoing it.
Result<std::vector<std::uint8_t>> read_file_bytes(const nlohmann::json& value);
Result<ApiRequest> read_api_request(const nlohmann::json& value);

// Argument decoders by key. On failure the error's message is the whole rejection text.
Result<std::string> decode_text(const ArgSource& source, std::string_view key);
Result<std::optional<bool>> decode_optional_bool(const ArgSource& source, std::string_view key);
Result<std::optional<std::uint32_t>> decode_optional_u32(const ArgSource& source,
                                                         std::string_view key);
Result<std::uint64_t> decode_u64(const ArgSource& source, std::string_view key);
Result<std::optional<std::vector<std::string>>> decode_optional_texts(const ArgSource& source,
                                                                      std::string_view key);
Result<std::vector<std::uint8_t>> decode_bytes(const ArgSource& source, std::string_view key);
Result<std::vector<std::uint8_t>> decode_file_bytes(const ArgSource& source, std::string_view key);
Result<ApiRequest> decode_api_request(const ArgSource& source, std::string_view key);

// The decoded C++ type of each argument type, with its decoder.
template <ArgType T>
struct Arg;
template <>
struct Arg<ArgType::text> {
    using type = std::string;
    static Result<type> decode(const ArgSource& s, std::string_view k) { return decode_text(s, k); }
};
template <>
struct Arg<ArgType::optional_bool> {
    using type = std::optional<bool>;
    static Result<type> decode(const ArgSource& s, std::string_view k) {
        return decode_optional_bool(s, k);
    }
};
template <>
struct Arg<ArgType::optional_u32> {
    using type = std::optional<std::uint32_t>;
    static Result<type> decode(const ArgSource& s, std::string_view k) {
        return decode_optional_u32(s, k);
    }
};
template <>
struct Arg<ArgType::u64> {
    using type = std::uint64_t;
    static Result<type> decode(const ArgSource& s, std::string_view k) { return decode_u64(s, k); }
};
template <>
struct Arg<ArgType::optional_texts> {
    using type = std::optional<std::vector<std::string>>;
    static Result<type> decode(const ArgSource& s, std::string_view k) {
        return decode_optional_texts(s, k);
    }
};
template <>
struct Arg<ArgType::bytes> {
    using type = std::vector<std::uint8_t>;
    static Result<type> decode(const ArgSource& s, std::string_view k) {
        return decode_bytes(s, k);
    }
};
template <>
struct Arg<ArgType::file_bytes> {
    using type = std::vector<std::uint8_t>;
    static Result<type> decode(const ArgSource& s, std::string_view k) {
        return decode_file_bytes(s, k);
    }
};
template <>
struct Arg<ArgType::api_request> {
    using type = ApiRequest;
    static Result<type> decode(const ArgSource& s, std::string_view k) {
        return decode_api_request(s, k);
    }
};

}  // namespace tvq::host
