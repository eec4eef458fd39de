/*
 * Turns one value of a command's JSON payload into a checked C++ value. A decode function names
 * the key and a reader; decode_keyed finds the value and hands it to that reader, which tests the
 * JSON kind and range before converting. Readers fail with a bare reason, and decode_keyed wraps
 * it once with key and command, so readers can call one another without repeating the lead.
 * Nothing is kept between calls, and the results own their data instead of pointing into the
 * payload. ApiRequest is read through a table whose order sets both the array layout and which
 * error is reported first.
 */
#include "args.hpp"

#include "tvq/json_reasons.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

namespace tvq::host {

namespace {

using nlohmann::json;

// These texts follow "expected" in the error messages, so changing one changes what the caller of
// a command reads.
constexpr std::string_view expected_string = "a string";
constexpr std::string_view expected_boolean = "a boolean";
constexpr std::string_view expected_sequence = "a sequence";
constexpr std::string_view expected_map = "a map";
constexpr std::string_view expected_u8 = "u8";
constexpr std::string_view expected_u32 = "u32";
constexpr std::string_view expected_u64 = "u64";
constexpr std::string_view expected_request = "struct ApiRequest";
constexpr std::string_view expected_request_length = "struct ApiRequest with 4 elements";
constexpr std::string_view expected_fewer = "fewer elements in array";
constexpr std::string_view expected_file_bytes = "a sequence or Base64 text";

// The value of one Base64 character, or -1.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Decodes four characters at a time into up to three bytes, or gives nothing at the first
// character that does not belong. Empty text gives an empty vector, not a failure. Example: "TWE="
// has the values 19, 22, 4 and a padding 0, which make the group 0x4D6100; with one padding
// character only 0x4D and 0x61 are kept.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Counts at most two padding characters. In "A===" the padding is 2, so the "=" at position 1
    // falls through to base64_value and the text is refused.
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> bytes;
    // An upper bound: padding makes the result one or two bytes shorter.
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            int value = 0;
            // "=" counts as zero bits only in the padded tail of the last group; anywhere else
            // base64_value returns -1 for it.
            if (c == '=' && last && j >= 4 - padding) {
                value = 0;
            } else {
                value = base64_value(c);
                if (value < 0)
                    return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        // Groups before the last always give three bytes; the last gives three less the padding.
        if (!last || padding < 2)
            bytes.push_back(static_cast<std::uint8_t>((group >> 8) & 0xff));
        if (!last || padding < 1)
            bytes.push_back(static_cast<std::uint8_t>(group & 0xff));
    }
    return bytes;
}

Unexpected invalid_type(const json& value, std::string_view wanted) {
    return unexpected(fmt::format("invalid type: {}, expected {}", describe_json(value), wanted),
                      Errc::invalid_argument);
}

Unexpected invalid_value(const json& value, std::string_view wanted) {
    return unexpected(fmt::format("invalid value: {}, expected {}", describe_json(value), wanted),
                      Errc::invalid_argument);
}

// Reads a whole number from 0 to max without any silent conversion. A fraction such as 2.5, or
// even 2.0, is neither of the two integer kinds and ends as an invalid type, while -1 or max + 1
// is an invalid value.
Result<std::uint64_t> read_unsigned(const json& value, std::uint64_t max, std::string_view wanted) {
    // Tested first because is_number_integer is also true for unsigned values, and reading one
    // above the int64 maximum as int64 would change it.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > max)
            return invalid_value(value, wanted);
        return n;
    }
    // Reached by integers stored as signed: negative ones from parsed text, and also non-negative
    // ones when the JSON was built in code from a signed type.
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        // The sign test must come before the cast, which would turn -1 into the largest uint64
        // value.
        if (n < 0 || static_cast<std::uint64_t>(n) > max)
            return invalid_value(value, wanted);
        return static_cast<std::uint64_t>(n);
    }
    return invalid_type(value, wanted);
}

// One header whose value is not a string fails the whole map. The reason describes that value but
// does not name the header.
Result<std::map<std::string, std::string>> read_headers(const json& value) {
    if (!value.is_object())
        return invalid_type(value, expected_map);
    std::map<std::string, std::string> headers;
    for (const auto& [name, header] : value.items()) {
        auto text = read_text(header);
        if (!text)
            return unexpected(std::move(text).error());
        headers.emplace(name, std::move(*text));
    }
    return headers;
}

// Null means no body and succeeds, whereas an empty string is a body that is present and empty.
Result<std::optional<std::string>> read_body(const json& value) {
    if (value.is_null())
        return std::optional<std::string>();
    auto text = read_text(value);
    if (!text)
        return unexpected(std::move(text).error());
    return std::optional<std::string>(std::move(*text));
}

// The fields of an ApiRequest in their order; each reads one value into the request.
using FieldReader = Result<void> (*)(const json&, ApiRequest&);

// Joins a reader to the request field it fills. T is deduced from both the reader and the field,
// so a mismatched pair does not compile. The field is written only after the read succeeded.
template <class T>
Result<void> assign(Result<T> (*read)(const json&), const json& value, T& field) {
    auto r = read(value);
    if (!r)
        return unexpected(std::move(r).error());
    field = std::move(*r);
    return {};
}

// One row of the ApiRequest table. The required flag matters only for the object form; the array
// form needs an element for each row.
struct Field {
    std::string_view name;
    bool required;
    FieldReader read;
};

// The order is part of the format: element i of an array is read by row i, and errors surface in
// this order. The lambdas capture nothing, which lets them convert to plain function pointers in a
// constexpr table. A new row also changes the accepted array length, so expected_request_length
// has to change with it.
constexpr std::array<Field, 4> request_fields = {{
    {"url", true, [](const json& v, ApiRequest& r) { return assign(&read_text, v, r.url); }},
    {"method", true, [](const json& v, ApiRequest& r) { return assign(&read_text, v, r.method); }},
    {"headers", true,
     [](const json& v, ApiRequest& r) { return assign(&read_headers, v, r.headers); }},
    {"body", false, [](const json& v, ApiRequest& r) { return assign(&read_body, v, r.body); }},
}};

std::string rejection(const ArgSource& source, std::string_view key, std::string_view reason) {
    return invalid_args_text(key, source.command, reason);
}

// The value under `key`, or nothing when the key is missing or the payload is not an object.
const json* find_key(const json& payload, std::string_view key) {
    if (!payload.is_object())
        return nullptr;
    auto it = payload.find(key);
    return it == payload.end() ? nullptr : &*it;
}

// Shared by every decoder: the bytes payload, the missing key, null for an optional argument,
// then the reader; every failure becomes the rejection text.
template <class T>
Result<std::optional<T>> decode_keyed(const ArgSource& source, std::string_view key, bool required,
                                      Result<T> (*read)(const json&)) {
    // Checked before the lookup, so such a call is rejected even for an optional argument that
    // would otherwise count as not given.
    if (source.bytes_payload) {
        return unexpected(
            rejection(source, key,
                      fmt::format("command {} expected a value for key {} but the IPC call used "
                                  "a bytes payload",
                                  source.command, key)),
            Errc::invalid_argument);
    }
    const json* value = find_key(source.payload, key);
    if (value == nullptr) {
        if (!required)
            return std::optional<T>();
        return unexpected(
            rejection(source, key,
                      fmt::format("command {} missing required key {}", source.command, key)),
            Errc::invalid_argument);
    }
    // Only optional arguments treat null as not given. For a required one null goes on to the
    // reader, which reports it like any other value of the wrong kind.
    if (!required && value->is_null())
        return std::optional<T>();
    auto read_value = read(*value);
    if (!read_value) {
        // The reader's error code is replaced here as well; only its message is carried into the
        // rejection text.
        return unexpected(rejection(source, key, read_value.error().message),
                          Errc::invalid_argument);
    }
    return std::optional<T>(std::move(*read_value));
}

// Removes the optional layer that decode_keyed needs for arguments that may be absent.
template <class T>
Result<T> decode_required(const ArgSource& source, std::string_view key,
                          Result<T> (*read)(const json&)) {
    auto decoded = decode_keyed(source, key, true, read);
    if (!decoded)
        return unexpected(std::move(decoded).error());
    // The first dereference opens the Result, the second the optional. The optional is filled here
    // because decode_keyed returns an empty one only when required is false.
    return std::move(**decoded);
}

}  // namespace


Result<std::string> read_text(const json& value) {
    if (!value.is_string())
        return invalid_type(value, expected_string);
    return value.get<std::string>();
}

Result<bool> read_bool(const json& value) {
    if (!value.is_boolean())
        return invalid_type(value, expected_boolean);
    return value.get<bool>();
}

// The cast cannot lose bits, since read_unsigned has already refused anything above 4294967295.
Result<std::uint32_t> read_u32(const json& value) {
    auto n = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), expected_u32);
    if (!n)
        return unexpected(std::move(n).error());
    return static_cast<std::uint32_t>(*n);
}

Result<std::uint64_t> read_u64(const json& value) {
    return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), expected_u64);
}

// All or nothing: the first element that is not a string ends the read, and the texts gathered so
// far are dropped. An empty array gives an empty vector.
Result<std::vector<std::string>> read_texts(const json& value) {
    if (!value.is_array())
        return invalid_type(value, expected_sequence);
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const json& element : value) {
        auto text = read_text(element);
        if (!text)
            return unexpected(std::move(text).error());
        texts.push_back(std::move(*text));
    }
    return texts;
}

// Each element passes the range check before it is narrowed, so 255 becomes 0xFF while 256 is an
// invalid value and does not wrap to 0.
Result<std::vector<std::uint8_t>> read_bytes(const json& value) {
    if (!value.is_array())
        return invalid_type(value, expected_sequence);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const json& element : value) {
        auto byte = read_unsigned(element, 255, expected_u8);
        if (!byte)
            return unexpected(std::move(byte).error());
        bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return bytes;
}

// The JSON kind alone picks the form: an array is never tried as Base64, and a string is never
// tried as a list.
Result<std::vector<std::uint8_t>> read_file_bytes(const json& value) {
    if (value.is_array())
        return read_bytes(value);
    if (!value.is_string())
        return invalid_type(value, expected_file_bytes);
    // Borrows the string in place, which spares a copy of what may be a large file.
    const auto& text = value.get_ref<const std::string&>();
    auto bytes = decode_base64(text);
    if (!bytes) {
        return unexpected(fmt::format("invalid value: a string of {} characters that is not Base64, "
                                      "expected {}",
                                      text.size(), expected_file_bytes),
                          Errc::invalid_argument);
    }
    return std::move(*bytes);
}

// Accepts the request as an object or as an array in table order. Unknown object keys are ignored,
// and a failure at any point returns no partly filled request.
Result<ApiRequest> read_api_request(const json& value) {
    ApiRequest request;
    if (value.is_object()) {
        // The values that are there are checked first, in field order; then the first
        // required field that is missing.
        for (const Field& field : request_fields) {
            // A missing key is passed over for now, so a wrong type in a later field is reported
            // before an earlier missing one: {"method": 1} complains about the 1, not about url.
            auto it = value.find(field.name);
            if (it == value.end())
                continue;
            if (auto read = field.read(*it, request); !read)
                return unexpected(std::move(read).error());
        }
        for (const Field& field : request_fields) {
            if (field.required && !value.contains(field.name)) {
                return unexpected(fmt::format("missing field `{}`", field.name),
                                  Errc::invalid_argument);
            }
        }
        return request;
    }
    if (value.is_array()) {
        const std::size_t given = value.size();
        // Elements are checked before the length. [1] fails on the type of its first element;
        // ["u", "m"] passes both and then fails with length 2. Elements past the fourth are not
        // read.
        for (std::size_t i = 0; i < given && i < request_fields.size(); ++i) {
            if (auto read = request_fields[i].read(value[i], request); !read) {
                return unexpected(std::move(read).error());
            }
        }
        // The body may be null but not left out here: three valid elements still give "invalid
        // length 3". Five give the "fewer elements in array" wording.
        if (given != request_fields.size()) {
            return unexpected(fmt::format("invalid length {}, expected {}", given,
                                          given < request_fields.size() ? expected_request_length
                                                                        : expected_fewer),
                              Errc::invalid_argument);
        }
        return request;
    }
    return invalid_type(value, expected_request);
}

Result<std::string> decode_text(const ArgSource& source, std::string_view key) {
    return decode_required(source, key, &read_text);
}

// An empty optional is a success meaning not given; a value of the wrong type is an error, so
// callers must test the Result before the optional.
Result<std::optional<bool>> decode_optional_bool(const ArgSource& source, std::string_view key) {
    return decode_keyed(source, key, false, &read_bool);
}

Result<std::optional<std::uint32_t>> decode_optional_u32(const ArgSource& source,
                                                         std::string_view key) {
    return decode_keyed(source, key, false, &read_u32);
}

Result<std::uint64_t> decode_u64(const ArgSource& source, std::string_view key) {
    return decode_required(source, key, &read_u64);
}

Result<std::optional<std::vector<std::string>>> decode_optional_texts(const ArgSource& source,
                                                                      std::string_view key) {
    return decode_keyed(source, key, false, &read_texts);
}

Result<std::vector<std::uint8_t>> decode_bytes(const ArgSource& source, std::string_view key) {
    return decode_required(source, key, &read_bytes);
}

Result<std::vector<std::uint8_t>> decode_file_bytes(const ArgSource& source, std::string_view key) {
    return decode_required(source, key, &read_file_bytes);
}

Result<ApiRequest> decode_api_request(const ArgSource& source, std::string_view key) {
    return decode_required(source, key, &read_api_request);
}

}  // namespace tvq::host
