/*
 * Checks the command layer from single JSON values up to dispatched calls and the worker pool
 * beneath them. The lower tests feed tables through read_as and decode_as and compare Outcome
 * records, which bring success and rejection into one form. The dispatch tests install bodies that
 * record or echo, send a call built by make_call and look at its Captured answer, which a
 * synchronous command fills before dispatch returns and an asynchronous one from a worker. Where
 * threads must overlap, a task is held on a condition variable until the test lets it go, so no
 * test relies on sleeping.
 */
#include "command_table.hpp"

#include <gtest/gtest.h>

#include "tvq/json_reasons.hpp"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "args.hpp"
#include "captured_call.hpp"
#include "deep_link.hpp"
#include "worker_pool.hpp"

namespace tvq::host {
namespace {

using nlohmann::json;
using J = nlohmann::ordered_json;
using namespace std::chrono_literals;

// An upper bound for waits on other threads. Each wait has a predicate and wakes as soon as it
// holds, so a passing run does not take this long.
constexpr auto answer_timeout = 10s;

// ---- Helpers ----

using test_support::Captured;
using test_support::make_call;

// What a call ended in, written so that a table can hold it.
struct Outcome {
    // The two makers fill the unused member with a fixed value, null or an empty text. The
    // defaulted equality can therefore compare all members, and a rejection matches only if its
    // whole text does.
    static Outcome resolved(json value) { return {true, std::move(value), {}}; }
    static Outcome rejected(std::string text) { return {false, nullptr, std::move(text)}; }

    bool ok = false;
    // A plain json, not an ordered one: the order of object keys plays no part in these
    // comparisons.
    json value;
    std::string text;

    bool operator==(const Outcome&) const = default;
};

// GoogleTest uses this to print both sides of a failed comparison. Without it the bytes of the
// object would be shown.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << (o.ok ? "resolved " + o.value.dump() : "rejected \"" + o.text + "\"");
}

Outcome outcome_of(const shell::Answer& answer) {
    // The first alternative of an answer is the resolved value and the second the rejection text.
    // Going by index avoids confusing the two, since a resolved value may itself be a text.
    if (answer.index() == 0)
        return Outcome::resolved(std::get<0>(answer));
    return Outcome::rejected(std::get<1>(answer));
}

// Chosen over the template below for an ApiRequest because a non-template overload wins an equal
// match. An absent body becomes null under its key, so the encoded request always has the same
// four keys.
json encode(const ApiRequest& r) {
    return {{"url", r.url},
            {"method", r.method},
            {"headers", r.headers},
            {"body", r.body ? json(*r.body) : json(nullptr)}};
}

// For the types the JSON library can already convert, such as texts, numbers and lists of them.
template <class T>
json encode(const T& value) {
    return json(value);
}

// More specialised than the template above, so optionals come here. An absent value becomes the
// text "<not given>" and not null, which keeps "no argument" apart from a JSON null in the
// expected tables.
template <class T>
json encode(const std::optional<T>& value) {
    return value ? encode(*value) : json("<not given>");
}

// Decodes one value of `type` and answers it re-encoded as JSON, or the reason.
Outcome read_as(ArgType type, const json& value) {
    // A generic lambda because each reader returns a Result of another type. encode then brings
    // them all to JSON, which is what lets one table hold cases for every reader.
    auto as_outcome = [](auto result) {
        if (!result)
            return Outcome::rejected(result.error().message);
        return Outcome::resolved(encode(*result));
    };
    switch (type) {
        case ArgType::text:
            return as_outcome(read_text(value));
        case ArgType::optional_bool:
            return as_outcome(read_bool(value));
        case ArgType::optional_u32:
            return as_outcome(read_u32(value));
        case ArgType::u64:
            return as_outcome(read_u64(value));
        case ArgType::optional_texts:
            return as_outcome(read_texts(value));
        case ArgType::bytes:
            return as_outcome(read_bytes(value));
        case ArgType::file_bytes:
            return as_outcome(read_file_bytes(value));
        case ArgType::api_request:
            return as_outcome(read_api_request(value));
    }
    // Reached only by a type that has no case above. It answers a rejection, so a table entry with
    // such a type fails its comparison and does not pass unnoticed.
    return Outcome::rejected("unknown type");
}

// Decodes the argument `key` of `type` and answers it re-encoded, or the rejection text.
Outcome decode_as(ArgType type, const ArgSource& source, std::string_view key) {
    // Works like the lambda in read_as, but the decoders called below also look up the key. Their
    // results can therefore be an absent optional, and their rejections carry the argument and
    // command names in front of the reader's reason.
    auto as_outcome = [](auto result) {
        if (!result)
            return Outcome::rejected(result.error().message);
        return Outcome::resolved(encode(*result));
    };
    switch (type) {
        case ArgType::text:
            return as_outcome(decode_text(source, key));
        case ArgType::optional_bool:
            return as_outcome(decode_optional_bool(source, key));
        case ArgType::optional_u32:
            return as_outcome(decode_optional_u32(source, key));
        case ArgType::u64:
            return as_outcome(decode_u64(source, key));
        case ArgType::optional_texts:
            return as_outcome(decode_optional_texts(source, key));
        case ArgType::bytes:
            return as_outcome(decode_bytes(source, key));
        case ArgType::file_bytes:
            return as_outcome(decode_file_bytes(source, key));
        case ArgType::api_request:
            return as_outcome(decode_api_request(source, key));
    }
    return Outcome::rejected("unknown type");
}

// A valid value of each type, for calls that must get past decoding.
json valid_value(ArgType type) {
    // RoutesEveryCommandToItsOwnSlotAndKind builds its arguments from this. A type without a case
    // here yields null, which the readers of required values reject.
    switch (type) {
        case ArgType::text:
            return "x";
        case ArgType::optional_bool:
            return true;
        case ArgType::optional_u32:
            return 7;
        case ArgType::u64:
            return 30;
        case ArgType::optional_texts:
            return json::array({"md"});
        case ArgType::bytes:
        case ArgType::file_bytes:
            return json::array({1, 2});
        case ArgType::api_request:
            // The body is left out on purpose of the shape: it is the one field of a request that
            // may be missing.
            return {
                {"url", "https://example.test/"}, {"method", "GET"}, {"headers", json::object()}};
    }
    return nullptr;
}

// ---- Name lookup ----

TEST(FindCommand, FindsEveryNameOfTheTable) {
    for (const CommandDef& def : command_table) {
        SCOPED_TRACE(def.name);
        // Compares addresses, not names: the lookup has to return the table's own element, and a
        // second entry with the same name would fail here because both could not be found.
        EXPECT_EQ(find_command(def.name), &def);
    }
}

TEST(FindCommand, MatchesOnlyTheWholeNameInItsExactCase) {
    // The length of 8 is given so that the trailing NUL becomes part of the text. Built from a
    // plain literal, the text would end at the NUL, equal "fs_move" and be found. For the same
    // reason this name cannot sit in the array of C strings below and is checked after the loop.
    const std::string with_nul("fs_move\0", 8);
    const char* const names[] = {
        "take_launch_deeplinks",       // one character more
        "take_launch_deeplin",         // one character less
        "Take_launch_deeplink",        // letter case
        "TAKE_LAUNCH_DEEPLINK",        //
        "fs_movE",                     // same length as fs_move, last letter's case
        "fs_mova",                     // same length, last byte differs
        "",                            // empty
        "fs_mov",                      // 6 bytes: shorter than any name
        "write_text_file_with_dirss",  // 26 bytes: longer than any name
        " fs_move",                    // leading blank
        "fs_move ",                    // trailing blank
        "plugin:sql|load",             // a plug-in command is not ours
        "fs-move",                     // hyphen for underscore
    };
    // Every name here differs from a real one in one respect, so a lookup that compared only
    // lengths, a prefix, or letters without regard to case would return something for at least one
    // of them.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_command(name), nullptr);
    }
    EXPECT_EQ(find_command(with_nul), nullptr);
}

TEST(CommandDispatcher, DoesNotTakeAnUnknownName) {
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 1});
    for (const char* name : {"take_launch_deeplinks", "Store_credential", "", "fs_mov"}) {
        SCOPED_TRACE(name);
        auto captured = std::make_shared<Captured>();
        shell::Call call = make_call(name, json::object(), captured);
        // False means the call was not taken. It must then be untouched, with its responder
        // unanswered and its name and arguments not moved away, because the caller still has to
        // answer it.
        EXPECT_FALSE(dispatcher.dispatch(call));
        EXPECT_FALSE(call.responder.answered());  // left for the shell's "not found" rejection
        EXPECT_EQ(call.command, name);
        EXPECT_EQ(call.args, json::object());
    }
}

// ---- Value readers ----

struct ReadCase {
    // Shared by the two reader tests. `expected` holds either the value re-encoded as JSON or the
    // exact reason.
    ArgType type;
    json input;
    Outcome expected;
};

TEST(ReadArgs, AcceptsExactlyTheirTypeWithTheReaderReasons) {
    using enum ArgType;
    // Short names for the two makers, to keep the tables readable. They are plain pointers to the
    // static functions.
    const auto ok = Outcome::resolved;
    const auto bad = Outcome::rejected;
    // Numbers are mostly written through json::parse because the parser picks the stored kind: "5"
    // is stored unsigned, "-1" signed, and "2.0" or "1e3" as a fraction, which the integer readers
    // refuse although its value is whole. The Base64 cases cover two, one and no padding
    // characters, then missing, misplaced and lone padding, a blank, and the "-" and "_" of the
    // URL alphabet, which is not accepted. Plain `bytes` takes no text at all.
    const ReadCase cases[] = {
        // text
        {text, "abc", ok("abc")},
        {text, "", ok("")},
        {text, 5, bad("invalid type: integer `5`, expected a string")},
        {text, -5, bad("invalid type: integer `-5`, expected a string")},
        {text, 2.5, bad("invalid type: floating point `2.5`, expected a string")},
        {text, nullptr, bad("invalid type: null, expected a string")},
        {text, true, bad("invalid type: boolean `true`, expected a string")},
        {text, json::array({"a"}), bad("invalid type: sequence, expected a string")},
        {text, json::object(), bad("invalid type: map, expected a string")},
        // boolean
        {optional_bool, true, ok(true)},
        {optional_bool, false, ok(false)},
        {optional_bool, "true", bad("invalid type: string \"true\", expected a boolean")},
        {optional_bool, 1, bad("invalid type: integer `1`, expected a boolean")},
        {optional_bool, 0, bad("invalid type: integer `0`, expected a boolean")},
        {optional_bool, json::object(), bad("invalid type: map, expected a boolean")},
        {optional_bool, nullptr, bad("invalid type: null, expected a boolean")},
        // unsigned 32-bit
        {optional_u32, json::parse("0"), ok(0)},
        {optional_u32, json::parse("4294967295"), ok(4294967295U)},
        {optional_u32, json(std::int64_t{5}), ok(5)},  // stored signed, as code builds it
        {optional_u32, json::parse("-1"), bad("invalid value: integer `-1`, expected u32")},
        {optional_u32, json::parse("-4294967296"),
         bad("invalid value: integer `-4294967296`, expected u32")},
        {optional_u32, json::parse("4294967296"),
         bad("invalid value: integer `4294967296`, expected u32")},
        {optional_u32, json::parse("18446744073709551615"),
         bad("invalid value: integer `18446744073709551615`, expected u32")},
        {optional_u32, json::parse("2.5"), bad("invalid type: floating point `2.5`, expected u32")},
        {optional_u32, json::parse("2.0"), bad("invalid type: floating point `2.0`, expected u32")},
        {optional_u32, json::parse("1e3"),
         bad("invalid type: floating point `1000.0`, expected u32")},
        {optional_u32, "5", bad("invalid type: string \"5\", expected u32")},
        {optional_u32, true, bad("invalid type: boolean `true`, expected u32")},
        {optional_u32, json::array(), bad("invalid type: sequence, expected u32")},
        // unsigned 64-bit
        {u64, json::parse("0"), ok(0)},
        {u64, json::parse("18446744073709551615"), ok(18446744073709551615ULL)},
        {u64, json(std::int64_t{120}), ok(120)},
        {u64, json::parse("-1"), bad("invalid value: integer `-1`, expected u64")},
        {u64, json::parse("18446744073709551616"),  // too big for 64 bits: read as a fraction
         bad("invalid type: floating point `1.8446744073709552e19`, expected u64")},
        {u64, json::parse("30.5"), bad("invalid type: floating point `30.5`, expected u64")},
        {u64, "30", bad("invalid type: string \"30\", expected u64")},
        {u64, nullptr, bad("invalid type: null, expected u64")},
        // list of texts
        {optional_texts, json::array({"md", "txt"}), ok(json::array({"md", "txt"}))},
        {optional_texts, json::array(), ok(json::array())},
        {optional_texts, "md", bad("invalid type: string \"md\", expected a sequence")},
        {optional_texts, json::array({"md", 1}),
         bad("invalid type: integer `1`, expected a string")},
        {optional_texts, json::array({nullptr}), bad("invalid type: null, expected a string")},
        {optional_texts, json::object(), bad("invalid type: map, expected a sequence")},
        // bytes
        {bytes, json::array({0, 1, 255}), ok(json::array({0, 1, 255}))},
        {bytes, json::array(), ok(json::array())},
        {bytes, "abc", bad("invalid type: string \"abc\", expected a sequence")},
        {bytes, json::array({1, 256}), bad("invalid value: integer `256`, expected u8")},
        {bytes, json::parse("[-1]"), bad("invalid value: integer `-1`, expected u8")},
        {bytes, json::parse("[1.5]"), bad("invalid type: floating point `1.5`, expected u8")},
        {bytes, json::array({"1"}), bad("invalid type: string \"1\", expected u8")},
        {bytes, json::array({nullptr}), bad("invalid type: null, expected u8")},
        {bytes, json::object({{"0", 1}}), bad("invalid type: map, expected a sequence")},
        {bytes, nullptr, bad("invalid type: null, expected a sequence")},
        {file_bytes, json::array({0, 1, 255}), ok(json::array({0, 1, 255}))},
        {file_bytes, json::array({256}), bad("invalid value: integer `256`, expected u8")},
        {file_bytes, "", ok(json::array())},
        {file_bytes, "JVBERg==", ok(json::array({37, 80, 68, 70}))},
        {file_bytes, "JVBERi0=", ok(json::array({37, 80, 68, 70, 45}))},
        {file_bytes, "AP8A", ok(json::array({0, 255, 0}))},
        {file_bytes, "+/+/", ok(json::array({251, 255, 191}))},
        {file_bytes, "%PDF",
         bad("invalid value: a string of 4 characters that is not Base64, expected a sequence or "
             "Base64 text")},
        {file_bytes, "JVBERg",
         bad("invalid value: a string of 6 characters that is not Base64, expected a sequence or "
             "Base64 text")},
        {file_bytes, "JV=ERg==",
         bad("invalid value: a string of 8 characters that is not Base64, expected a sequence or "
             "Base64 text")},
        {file_bytes, "JVBE Rg=",
         bad("invalid value: a string of 8 characters that is not Base64, expected a sequence or "
             "Base64 text")},
        {file_bytes, "====",
         bad("invalid value: a string of 4 characters that is not Base64, expected a sequence or "
             "Base64 text")},
        {file_bytes, "JVBERg-_",
         bad("invalid value: a string of 8 characters that is not Base64, expected a sequence or "
             "Base64 text")},
        {file_bytes, json::object(), bad("invalid type: map, expected a sequence or Base64 text")},
        {file_bytes, nullptr, bad("invalid type: null, expected a sequence or Base64 text")},
    };
    for (const ReadCase& c : cases) {
        // The trace names the type by its number and shows the input, since these cases carry no
        // name of their own.
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << " " << c.input.dump());
        EXPECT_EQ(read_as(c.type, c.input), c.expected);
    }
}

TEST(DescribeJson, ShowsTheValueAsAReaderWould) {
    // The expected texts are mostly raw literals, so a backslash in them is a real character of
    // the output. Fractions show where the notation changes: 1e15 is written out and 1e16 is not,
    // 0.00001 is written out and 0.000001 becomes 1e-6. Whole values keep ".0" and zero keeps its
    // sign. 0.1 + 0.2 needs all 17 digits, because fewer would read back as another number.
    const struct {
        json value;
        const char* expected;
    } cases[] = {
        {"a\"b\\c\nd\re\tf", R"(string "a\"b\\c\nd\re\tf")"},
        {std::string("nul\0x", 5), R"(string "nul\0x")"},
        {"\x01\x1f\x7f", R"(string "\u{1}\u{1f}\u{7f}")"},
        {"\xC2\x85", R"(string "\u{85}")"},  // U+0085, a control character
        {"bl\xC3\xA5"
         "b\xC3\xA6r",
         "string \"bl\xC3\xA5"
         "b\xC3\xA6r\""},  // letters stay
        {"'", "string \"'\""},
        {0.5, "floating point `0.5`"},
        {-0.5, "floating point `-0.5`"},
        {0.0, "floating point `0.0`"},
        {-0.0, "floating point `-0.0`"},
        {100.0, "floating point `100.0`"},
        {123456.789, "floating point `123456.789`"},
        {1e15, "floating point `1000000000000000.0`"},
        {1e16, "floating point `1e16`"},  // 17 digits before the point
        {1.2345e16, "floating point `1.2345e16`"},
        {1.25e21, "floating point `1.25e21`"},
        {0.0001, "floating point `0.0001`"},
        {0.00001, "floating point `0.00001`"},
        {0.000001, "floating point `1e-6`"},
        {1.5e-7, "floating point `1.5e-7`"},
        {0.1 + 0.2, "floating point `0.30000000000000004`"},
        {false, "boolean `false`"},
        {json::parse("-9223372036854775808"), "integer `-9223372036854775808`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Compares the text alone. The reasons expected by the other tests are this text with ",
        // expected ..." behind it, so a change of wording here shows up in them too.
        EXPECT_EQ(tvq::describe_json(c.value), c.expected);
    }
}

// ---- ApiRequest ----

TEST(ReadApiRequest, TakesAnObjectOrAFourElementArray) {
    const json headers = {{"Content-Type", "application/json"}, {"X-Tarvo-Session", "s1"}};
    // The valid request the cases start from. Each case changes one or two things, so its result
    // can be put down to them.
    const json full = {{"url", "https://proxy.localhost/v1/chat/completions"},
                       {"method", "post"},
                       {"headers", headers},
                       {"body", "{}"}};
    // A merge patch cannot set a key to null, it removes the key instead. That is why the cases
    // for an explicit null body and null headers assign to a copy by hand.
    auto with = [&](json patch) {
        json value = full;
        value.merge_patch(patch);  // null removes a key
        return value;
    };
    // The request expected back: the full one with another body. Keys added by a case, such as
    // "extra" and "timeout", are absent here, which shows that unknown keys are dropped without an
    // error.
    auto expect = [&](json body) {
        json value = full;
        value["body"] = std::move(body);
        return Outcome::resolved(value);
    };
    const auto bad = Outcome::rejected;
    // As an array the order is url, method, headers, body. All four places are required: three
    // elements fail even though the body may be null. Elements are read from the front, so [1,
    // "GET", headers] reports the 1 and not the length. For an object, a wrong type is reported
    // ahead of a missing field: without a url and with method 1, the reason is about the integer.
    const ReadCase cases[] = {
        {ArgType::api_request, full, expect("{}")},
        {ArgType::api_request, with({{"body", nullptr}}), expect(nullptr)},  // key removed
        {ArgType::api_request,
         [&] {
             json v = full;
             // A null that is present, as opposed to the removed key in the case before. Both have
             // to end as a request without a body.
             v["body"] = nullptr;
             return v;
         }(),
         expect(nullptr)},
        {ArgType::api_request, with({{"body", ""}}), expect("")},
        {ArgType::api_request, with({{"extra", 1}, {"timeout", "x"}}), expect("{}")},
        {ArgType::api_request, json::array({full["url"], full["method"], headers, "{}"}),
         expect("{}")},
        {ArgType::api_request, json::array({full["url"], full["method"], headers, nullptr}),
         expect(nullptr)},
        {ArgType::api_request, json::array({full["url"], full["method"], headers}),
         bad("invalid length 3, expected struct ApiRequest with 4 elements")},
        {ArgType::api_request, json::array(),
         bad("invalid length 0, expected struct ApiRequest with 4 elements")},
        {ArgType::api_request, json::array({full["url"], full["method"], headers, "{}", 1}),
         bad("invalid length 5, expected fewer elements in array")},
        {ArgType::api_request, json::array({1, "GET", headers}),  // a type error comes first
         bad("invalid type: integer `1`, expected a string")},
        {ArgType::api_request, json::array({full["url"], full["method"], headers, 5}),
         bad("invalid type: integer `5`, expected a string")},
        {ArgType::api_request, with({{"url", nullptr}}), bad("missing field `url`")},
        {ArgType::api_request, with({{"method", nullptr}}), bad("missing field `method`")},
        {ArgType::api_request, with({{"headers", nullptr}}), bad("missing field `headers`")},
        {ArgType::api_request, json::object(), bad("missing field `url`")},
        {ArgType::api_request, with({{"url", nullptr}, {"method", 1}}),
         bad("invalid type: integer `1`, expected a string")},
        {ArgType::api_request, with({{"headers", "x"}}),
         bad("invalid type: string \"x\", expected a map")},
        {ArgType::api_request, with({{"headers", {{"Accept", 1}}}}),
         bad("invalid type: integer `1`, expected a string")},
        {ArgType::api_request,
         [&] {
             json v = full;
             // For the headers, null and missing differ: null is a value of the wrong type, while
             // a removed key is a missing field.
             v["headers"] = nullptr;
             return v;
         }(),
         bad("invalid type: null, expected a map")},
        {ArgType::api_request, "https://x",
         bad("invalid type: string \"https://x\", expected "
             "struct ApiRequest")},
        {ArgType::api_request, 42, bad("invalid type: integer `42`, expected struct ApiRequest")},
        {ArgType::api_request, nullptr, bad("invalid type: null, expected struct ApiRequest")},
    };
    for (const ReadCase& c : cases) {
        // Prints the whole input, as these cases have no names either.
        SCOPED_TRACE(c.input.dump());
        EXPECT_EQ(read_as(c.type, c.input), c.expected);
    }
}

// ---- Arguments by key ----

struct KeyedCase {
    const char* name;
    json payload;
    // When true, the payload counts as raw bytes. Its JSON is then not searched, even if it holds
    // the key.
    bool bytes_payload;
    ArgType type;
    const char* key;
    Outcome expected;
};

TEST(DecodeArgs, SeparatesMissingNullAndWrongValues) {
    using enum ArgType;
    const auto ok = Outcome::resolved;
    const auto bad = Outcome::rejected;
    const json not_given = "<not given>";
    // Every rejection by key starts with this text, so the cases add only the reason. The names
    // "k" and "cmd_name" are no real ones, because the decoders take them from the source and need
    // no table.
    const std::string lead = "invalid args `k` for command `cmd_name`: ";
    const std::string missing = lead + "command cmd_name missing required key k";
    const std::string bytes_text =
        lead + "command cmd_name expected a value for key k but the IPC call used a bytes payload";
    // For the key "k", a required argument tells missing from null: the first gives the "missing
    // required key" text, the second the reader's type error. An optional one treats both as not
    // given, yet still rejects a value of the wrong type, such as "3" for a number. A payload that
    // is no object behaves as if the key were missing. A bytes payload fails optional arguments
    // too, so it cannot pass for a call that left them out.
    const KeyedCase cases[] = {
        {"required present", {{"k", "v"}}, false, text, "k", ok("v")},
        {"required missing", {{"other", "v"}}, false, text, "k", bad(missing)},
        {"required null",
         {{"k", nullptr}},
         false,
         text,
         "k",
         bad(lead + "invalid type: null, expected a string")},
        {"required wrong type",
         {{"k", 1}},
         false,
         text,
         "k",
         bad(lead + "invalid type: integer `1`, expected a string")},
        {"keys are case-sensitive", {{"K", "v"}}, false, text, "k", bad(missing)},
        {"u64 missing", json::object(), false, u64, "k", bad(missing)},
        {"bytes missing", json::object(), false, bytes, "k", bad(missing)},
        {"request missing", json::object(), false, api_request, "k", bad(missing)},
        {"request null",
         {{"k", nullptr}},
         false,
         api_request,
         "k",
         bad(lead + "invalid type: null, expected struct ApiRequest")},
        {"optional missing", json::object(), false, optional_u32, "k", ok(not_given)},
        {"optional null", {{"k", nullptr}}, false, optional_bool, "k", ok(not_given)},
        {"optional list null", {{"k", nullptr}}, false, optional_texts, "k", ok(not_given)},
        {"optional present", {{"k", 3}}, false, optional_u32, "k", ok(3)},
        {"optional wrong type",
         {{"k", "3"}},
         false,
         optional_u32,
         "k",
         bad(lead + "invalid type: string \"3\", expected u32")},
        {"payload an array: required missing", json::array({"v"}), false, text, "k", bad(missing)},
        {"payload a text: required missing", "v", false, text, "k", bad(missing)},
        {"payload a number: required missing", 5, false, u64, "k", bad(missing)},
        {"payload null: required missing", nullptr, false, bytes, "k", bad(missing)},
        {"payload an array: optional not given", json::array({true}), false, optional_bool, "k",
         ok(not_given)},
        {"bytes payload: required", {{"k", "v"}}, true, text, "k", bad(bytes_text)},
        {"bytes payload: optional", json::object(), true, optional_bool, "k", bad(bytes_text)},
        {"bytes payload: optional list", json::object(), true, optional_texts, "k",
         bad(bytes_text)},
    };
    for (const KeyedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The source takes its payload from the case, which stays alive for the whole round.
        const ArgSource source{"cmd_name", c.payload, c.bytes_payload};
        EXPECT_EQ(decode_as(c.type, source, c.key), c.expected);
    }
}

TEST(RunCommand, ABytesPayloadFailsTheFirstArgumentAndLeavesArgumentlessCommandsAlone) {
    // run_command is called directly here, with no dispatcher, so body and check share one thread
    // and `ran` needs no lock.
    CommandBodies bodies;
    bool ran = false;
    bodies.fs_list_directory = [&](const std::string&, std::optional<bool>,
                                   std::optional<std::uint32_t>) -> BodyResult {
        ran = true;
        return J(nullptr);
    };
    bodies.get_install_locale = []() -> BodyResult { return J("nb"); };
    const json payload = json::object();

    // The payload is an empty object, but the flag says it came as bytes. The failure must
    // therefore speak of the bytes payload and not of a missing key. It names `path`, the first
    // argument of the command.
    auto listed = run_command(*find_command("fs_list_directory"), bodies,
                              ArgSource{"fs_list_directory", payload, true});
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message,
              "invalid args `path` for command `fs_list_directory`: command fs_list_directory "
              "expected a value for key path but the IPC call used a bytes payload");
    // A failed argument has to end the call before its body starts, since a body may already
    // change files.
    EXPECT_FALSE(ran);

    // A command without arguments decodes nothing, so nothing looks at the kind of the payload.
    auto locale = run_command(*find_command("get_install_locale"), bodies,
                              ArgSource{"get_install_locale", payload, true});
    ASSERT_TRUE(locale);
    EXPECT_EQ(*locale, "nb");
}

// ---- Dispatch ----

// Bodies that record what they were called with, for the commands the cases below use.
struct Recorder {
    // Bodies of asynchronous commands add from a worker thread while the test reads on its own
    // thread.
    std::mutex mutex;
    std::vector<json> calls;

    void add(json call) {
        const std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<json> taken() {
        const std::lock_guard lock(mutex);
        return calls;
    }

    // The bodies keep a pointer to this recorder, so it must not be moved and must exist as long
    // as they may run. Each one records its name and decoded arguments first, then answers
    // something simple that the table can expect.
    void install(CommandBodies& bodies) {
        bodies.fs_list_directory = [this](const std::string& path, std::optional<bool> recursive,
                                          std::optional<std::uint32_t> depth) -> BodyResult {
            // Optional arguments are recorded through encode, so an absent one appears as "<not
            // given>" and can be told from false or 0.
            add({"fs_list_directory", path, encode(recursive), encode(depth)});
            return J::array();
        };
        bodies.fs_search_content =
            [this](const std::string& root, const std::string& query,
                   std::optional<std::uint32_t> max,
                   const std::optional<std::vector<std::string>>& ext) -> BodyResult {
            add({"fs_search_content", root, query, encode(max), encode(ext)});
            return J::array();
        };
        bodies.write_binary_file = [this](const std::string& path,
                                          const std::vector<std::uint8_t>& contents) -> BodyResult {
            // The decoded bytes are recorded as a list of numbers. The same expected entry thus
            // serves contents sent as a list and contents sent as Base64.
            add({"write_binary_file", path, contents});
            return J(nullptr);
        };
        bodies.get_install_locale = [this]() -> BodyResult {
            add({"get_install_locale"});
            return J("en");
        };
        bodies.store_credential = [this](const std::string& key,
                                         const std::string& value) -> BodyResult {
            add({"store_credential", key, value});
            return J(nullptr);
        };
        bodies.oidc_login = [this](const std::string& url, std::uint64_t timeout) -> BodyResult {
            add({"oidc_login", url, timeout});
            return J{{"code", "c"}, {"state", "s"}};
        };
        // Takes a Reply instead of returning a result. Calling it before the body returns is
        // allowed, and the test sees the answer in the same way.
        bodies.http_request = [this](const ApiRequest& request, const Reply& reply) {
            add({"http_request", encode(request)});
            reply(J{{"status", 200}});
        };
    }
};

struct DispatchCase {
    const char* name;
    const char* command;
    // Usually an object, but some cases pass an array on purpose, as a caller could send any JSON.
    json args;
    Outcome expected;
    std::vector<json> calls;  // what the bodies were called with; empty: no body ran
};

TEST(CommandDispatcher, DecodesBeforeAnyBodyRuns) {
    const auto ok = Outcome::resolved;
    const auto bad = Outcome::rejected;
    const json not_given = "<not given>";
    // The commands cover both kinds, and the expected calls prove what reached the body. In the
    // case with maxDepth -1 and recursive "yes" but no path, all three arguments are wrong, and
    // the error names path because the table lists it first. Keys with no matching argument, and a
    // payload that is no object, do not disturb a command without arguments.
    const DispatchCase cases[] = {
        {"recursive null and maxDepth missing: both not given",
         "fs_list_directory",
         {{"path", "/home/u"}, {"recursive", nullptr}},
         ok(json::array()),
         {{"fs_list_directory", "/home/u", not_given, not_given}}},
        {"both given",
         "fs_list_directory",
         {{"path", "/home/u"}, {"recursive", true}, {"maxDepth", 4294967295U}},
         ok(json::array()),
         {{"fs_list_directory", "/home/u", true, 4294967295U}}},
        {"maxDepth -1",
         "fs_list_directory",
         {{"path", "/home/u"}, {"maxDepth", -1}},
         bad("invalid args `maxDepth` for command `fs_list_directory`: invalid value: integer "
             "`-1`, expected u32"),
         {}},
        {"maxDepth 2.5",
         "fs_list_directory",
         {{"path", "/home/u"}, {"maxDepth", 2.5}},
         bad("invalid args `maxDepth` for command `fs_list_directory`: invalid type: floating "
             "point `2.5`, expected u32"),
         {}},
        {"maxDepth 4294967296",
         "fs_list_directory",
         {{"path", "/home/u"}, {"maxDepth", 4294967296ULL}},
         bad("invalid args `maxDepth` for command `fs_list_directory`: invalid value: integer "
             "`4294967296`, expected u32"),
         {}},
        {"recursive as a text",
         "fs_list_directory",
         {{"path", "/home/u"}, {"recursive", "yes"}},
         bad("invalid args `recursive` for command `fs_list_directory`: invalid type: string "
             "\"yes\", expected a boolean"),
         {}},
        {"the first failing argument in table order is reported",
         "fs_list_directory",
         {{"maxDepth", -1}, {"recursive", "yes"}},
         bad("invalid args `path` for command `fs_list_directory`: command fs_list_directory "
             "missing required key path"),
         {}},
        {"extensions with a number",
         "fs_search_content",
         {{"root", "/r"}, {"query", "q"}, {"extensions", {"md", 3}}},
         bad("invalid args `extensions` for command `fs_search_content`: invalid type: integer "
             "`3`, expected a string"),
         {}},
        {"extensions given",
         "fs_search_content",
         {{"root", "/r"}, {"query", "q"}, {"maxResults", 5}, {"extensions", {"md"}}},
         ok(json::array()),
         {{"fs_search_content", "/r", "q", 5, {"md"}}}},
        {"write_binary_file contents as a text that is not Base64: nothing written",
         "write_binary_file",
         {{"path", "/tmp/out.pdf"}, {"contents", "%PDF"}},
         bad("invalid args `contents` for command `write_binary_file`: invalid value: a string "
             "of 4 characters that is not Base64, expected a sequence or Base64 text"),
         {}},
        {"write_binary_file contents as Base64 text",
         "write_binary_file",
         {{"path", "/tmp/out.pdf"}, {"contents", "JVAA/w=="}},
         ok(nullptr),
         {{"write_binary_file", "/tmp/out.pdf", {37, 80, 0, 255}}}},
        {"write_binary_file with a byte out of range",
         "write_binary_file",
         {{"path", "/tmp/out.pdf"}, {"contents", {37, 256}}},
         bad("invalid args `contents` for command `write_binary_file`: invalid value: integer "
             "`256`, expected u8"),
         {}},
        {"write_binary_file",
         "write_binary_file",
         {{"path", "/tmp/out.pdf"}, {"contents", {37, 80, 0, 255}}},
         ok(nullptr),
         {{"write_binary_file", "/tmp/out.pdf", {37, 80, 0, 255}}}},
        {"keys a command does not read are ignored",
         "get_install_locale",
         {{"path", 5}, {"locale", "nb"}},
         ok("en"),
         {{"get_install_locale"}}},
        {"a command without arguments ignores a payload that is not an object",
         "get_install_locale",
         json::array({1, 2}),
         ok("en"),
         {{"get_install_locale"}}},
        {"store_credential without value",
         "store_credential",
         {{"key", "tvq.refresh"}},
         bad("invalid args `value` for command `store_credential`: command store_credential "
             "missing required key value"),
         {}},
        {"store_credential with value null",
         "store_credential",
         {{"key", "tvq.refresh"}, {"value", nullptr}},
         bad("invalid args `value` for command `store_credential`: invalid type: null, expected "
             "a string"),
         {}},
        {"store_credential with a payload that is not an object",
         "store_credential",
         json::array({"tvq.refresh", "secret"}),
         bad("invalid args `key` for command `store_credential`: command store_credential "
             "missing required key key"),
         {}},
        {"store_credential",
         "store_credential",
         {{"key", "tvq.refresh"}, {"value", ""}},
         ok(nullptr),
         {{"store_credential", "tvq.refresh", ""}}},
        {"oidc_login without timeoutSecs, url valid",
         "oidc_login",
         {{"url", "https://portal.localhost/connect/authorize?x=1"}},
         bad("invalid args `timeoutSecs` for command `oidc_login`: command oidc_login missing "
             "required key timeoutSecs"),
         {}},
        {"oidc_login with a fractional timeout",
         "oidc_login",
         {{"url", "https://portal.localhost/"}, {"timeoutSecs", 1.5}},
         bad("invalid args `timeoutSecs` for command `oidc_login`: invalid type: floating point "
             "`1.5`, expected u64"),
         {}},
        {"oidc_login",
         "oidc_login",
         {{"url", "https://portal.localhost/"}, {"timeoutSecs", 300}},
         ok({{"code", "c"}, {"state", "s"}}),
         {{"oidc_login", "https://portal.localhost/", 300}}},
        {"http_request with a three-element array",
         "http_request",
         {{"req", {"https://x.test/", "GET", json::object()}}},
         bad("invalid args `req` for command `http_request`: invalid length 3, expected struct "
             "ApiRequest with 4 elements"),
         {}},
        {"http_request without req",
         "http_request",
         {{"request", {"https://x.test/", "GET", json::object(), nullptr}}},
         bad("invalid args `req` for command `http_request`: command http_request missing "
             "required key req"),
         {}},
        {"http_request as an array with body null",
         "http_request",
         {{"req", {"https://x.test/", "patch", {{"A", "b"}}, nullptr}}},
         ok({{"status", 200}}),
         {{"http_request",
           {{"url", "https://x.test/"},
            {"method", "patch"},
            {"headers", {{"A", "b"}}},
            {"body", nullptr}}}}},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a dispatcher and a recorder of its own, so the recorded calls belong to
        // that case alone.
        CommandDispatcher dispatcher(DispatcherOptions{.workers = 2});
        Recorder recorder;
        recorder.install(dispatcher.bodies());
        auto captured = std::make_shared<Captured>();
        shell::Call call = make_call(c.command, c.args, captured);

        ASSERT_TRUE(dispatcher.dispatch(call));
        // Needed for the asynchronous commands, whose answer comes later. For a synchronous one it
        // returns at once. ASSERT, because the next line reads the answer.
        ASSERT_TRUE(captured->wait());
        EXPECT_EQ(outcome_of(*captured->answer), c.expected);
        dispatcher.shutdown();  // every task has ended: the record is complete
        // Compares the complete list, so a body that ran twice, or ran despite a rejection, fails
        // the case.
        EXPECT_EQ(recorder.taken(), c.calls);
    }
}

// The arguments of a body that answers later: the Reply comes last.
template <class... Args>
concept EndsWithReply =
    sizeof...(Args) > 0 &&
    std::is_same_v<std::remove_cvref_t<std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>>,
                   Reply>;

// Answers with the name of the slot it was put in: at once, or through the Reply of a body that
// answers later.
struct AnswerWith {
    // Points to a string literal at each use here, so copying the object into a slot leaves no
    // lifetime to care about.
    const char* slot;
    // Accepts whatever arguments a slot passes and ignores them, so one type fits every slot that
    // returns its result.
    template <class... Args>
    BodyResult operator()(Args&&...) const {
        return J(slot);
    }
    // For a slot whose last argument is a Reply both overloads match, and this one wins because it
    // is the more constrained. It answers by calling the Reply and returns nothing, as such slots
    // require.
    template <class... Args>
        requires EndsWithReply<Args...>
    void operator()(Args&&... args) const {
        // Builds a tuple of references to the arguments, picks the last one, the Reply, and calls
        // it with the slot's name.
        std::get<sizeof...(Args) - 1>(std::forward_as_tuple(args...))(J(slot));
    }
};
AnswerWith answer_with(const char* slot) {
    return {slot};
}

TEST(CommandDispatcher, RoutesEveryCommandToItsOwnSlotAndKind) {
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 2});
    CommandBodies& b = dispatcher.bodies();
    // Each slot answers with its own name. If the dispatcher ran the body of another command, the
    // answer would carry that other name and the comparison in the loop would fail.
    b.fs_get_info = answer_with("fs_get_info");
    b.fs_read_file = answer_with("fs_read_file");
    b.fs_write_file = answer_with("fs_write_file");
    b.fs_append_file = answer_with("fs_append_file");
    b.fs_create_directory = answer_with("fs_create_directory");
    b.fs_move = answer_with("fs_move");
    b.fs_edit_block = answer_with("fs_edit_block");
    b.fs_delete_path = answer_with("fs_delete_path");
    b.fs_copy = answer_with("fs_copy");
    b.fs_list_directory = answer_with("fs_list_directory");
    b.fs_search_files = answer_with("fs_search_files");
    b.fs_search_content = answer_with("fs_search_content");
    b.read_file_bytes = answer_with("read_file_bytes");
    b.read_file_content = answer_with("read_file_content");
    b.read_text_file_for_chat = answer_with("read_text_file_for_chat");
    b.write_text_file = answer_with("write_text_file");
    b.write_text_file_with_dirs = answer_with("write_text_file_with_dirs");
    b.write_binary_file = answer_with("write_binary_file");
    b.get_install_locale = answer_with("get_install_locale");
    b.take_launch_deeplink = answer_with("take_launch_deeplink");
    b.read_browser_bookmarks = answer_with("read_browser_bookmarks");
    b.apply_pending_update_now = answer_with("apply_pending_update_now");
    b.download_update = answer_with("download_update");
    b.store_credential = answer_with("store_credential");
    b.get_credential = answer_with("get_credential");
    b.delete_credential = answer_with("delete_credential");
    b.take_screenshot = answer_with("take_screenshot");
    b.update_tray_tooltip = answer_with("update_tray_tooltip");
    b.http_request = answer_with("http_request");
    b.fetch_public_url = answer_with("fetch_public_url");
    b.upload_attachment = answer_with("upload_attachment");
    b.stream_chat_request = answer_with("stream_chat_request");
    b.abort_chat_stream = answer_with("abort_chat_stream");
    b.open_external_url = answer_with("open_external_url");
    b.oidc_login = answer_with("oidc_login");
    b.oidc_cancel_callback = answer_with("oidc_cancel_callback");

    // Written out by hand, not derived from the table, so that a changed kind in the table is
    // noticed. Commands not listed here must be synchronous.
    const std::vector<std::string> async_commands = {
        "download_update",   "http_request",        "fetch_public_url",
        "upload_attachment", "stream_chat_request", "oidc_login",
        "fs_list_directory", "fs_search_files",     "fs_search_content"};
    // Driven by the table: a new command needs a slot assigned above, or its call ends in the "not
    // available in this build yet" rejection, and an entry in the list if it is asynchronous.
    for (const CommandDef& def : command_table) {
        SCOPED_TRACE(def.name);
        const bool is_async = std::find(async_commands.begin(), async_commands.end(), def.name) !=
                              async_commands.end();
        EXPECT_EQ(def.kind, is_async ? CommandKind::async : CommandKind::sync);

        json args = json::object();
        // One valid value for every argument the table declares, so decoding passes and the body
        // is reached. Optional arguments are given as well.
        for (const ArgDef& arg : def.args())
            args[std::string(arg.key)] = valid_value(arg.type);
        auto captured = std::make_shared<Captured>();
        shell::Call call = make_call(std::string(def.name), args, captured);
        ASSERT_TRUE(dispatcher.dispatch(call));
        if (!is_async) {
            EXPECT_TRUE(captured->has_answer());  // answered before dispatch returned
        }
        ASSERT_TRUE(captured->wait());
        // The expected value is the command's name, which is also the name of the slot that had to
        // answer.
        EXPECT_EQ(outcome_of(*captured->answer), Outcome::resolved(def.name));

        // Without arguments, every command that has some names its first one as missing.
        if (def.arg_count > 0) {
            // A second call with a second Captured, as a Captured holds the answer of one call
            // only.
            auto empty = std::make_shared<Captured>();
            shell::Call bare = make_call(std::string(def.name), json::object(), empty);
            ASSERT_TRUE(dispatcher.dispatch(bare));
            ASSERT_TRUE(empty->wait());
            // Relies on the first argument of every such command being required. A command that
            // began with an optional one would not be rejected with this text.
            const std::string key(def.args()[0].key);
            EXPECT_EQ(outcome_of(*empty->answer),
                      Outcome::rejected("invalid args `" + key + "` for command `" +
                                        std::string(def.name) + "`: command " +
                                        std::string(def.name) + " missing required key " + key));
        }
    }
}

TEST(CommandDispatcher, BodiesNotBuiltYetRejectNamingTheCommand) {
    // No body is installed, so the slots are as the dispatcher was built. A call is still taken
    // and answered with a rejection, which tells a known command without a body from an unknown
    // name, where dispatch returns false.
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 1});
    const struct {
        const char* command;
        json args;
        const char* expected;
    } cases[] = {
        {"store_credential",
         {{"key", "k"}, {"value", "v"}},
         "store_credential is not available in this build yet"},
        {"take_screenshot", json::object(), "take_screenshot is not available in this build yet"},
        {"http_request",
         {{"req", {{"url", "https://x.test/"}, {"method", "GET"}, {"headers", json::object()}}}},
         "http_request is not available in this build yet"},
        // Decoding still comes first.
        {"store_credential",
         {{"key", "k"}},
         "invalid args `value` for command `store_credential`: command store_credential missing "
         "required key value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto captured = std::make_shared<Captured>();
        shell::Call call = make_call(c.command, c.args, captured);
        ASSERT_TRUE(dispatcher.dispatch(call));
        ASSERT_TRUE(captured->wait());
        EXPECT_EQ(outcome_of(*captured->answer), Outcome::rejected(c.expected));
    }
}

TEST(CommandDispatcher, TakeLaunchDeeplinkAnswersTheLinkOnceThenNull) {
    (void)take_launch_deeplink();
    // Set before the dispatcher is built and not through it. The command reads the same state that
    // this function fills, and no body is installed here for it.
    set_launch_deep_link("ombrix-tvq://handoff?code=abc");
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 1});
    // The first call takes the link out, so the second finds none and must answer null and not an
    // error.
    const Outcome expected[] = {Outcome::resolved("ombrix-tvq://handoff?code=abc"),
                                Outcome::resolved(nullptr)};
    for (const Outcome& want : expected) {
        auto captured = std::make_shared<Captured>();
        shell::Call call = make_call("take_launch_deeplink", {{"ignored", 1}}, captured);
        ASSERT_TRUE(dispatcher.dispatch(call));
        // has_answer without waiting, because a synchronous command must have answered by the time
        // dispatch returns.
        ASSERT_TRUE(captured->has_answer());
        EXPECT_EQ(outcome_of(*captured->answer), want);
    }
}

TEST(CommandDispatcher, SyncBodiesRunOnTheCallingThreadAsyncOnesOnAWorker) {
    // Two workers, so that the pool's thread differs from the test's own for certain and one more
    // stays free while a body is held.
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 2});
    std::thread::id sync_thread;
    dispatcher.bodies().get_credential = [&](const std::string&) -> BodyResult {
        // Written and read without a lock: if the body runs on the calling thread as required,
        // there is no second thread.
        sync_thread = std::this_thread::get_id();
        return J(nullptr);
    };

    // The asynchronous body holds until released, so the answer demonstrably comes later.
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    std::thread::id async_thread;
    // Stores its thread under the mutex, reports that it started, then holds its worker. wait_for
    // gives up the lock while waiting, which lets the test take it and set `released`. The time
    // limit ends the wait even if the test stops early.
    dispatcher.bodies().oidc_login = [&](const std::string& url, std::uint64_t) -> BodyResult {
        std::unique_lock lock(mutex);
        async_thread = std::this_thread::get_id();
        started = true;
        changed.notify_all();
        changed.wait_for(lock, answer_timeout, [&] { return released; });
        return J{{"url", url}};
    };

    auto sync_answer = std::make_shared<Captured>();
    shell::Call sync_call = make_call("get_credential", {{"key", "k"}}, sync_answer);
    ASSERT_TRUE(dispatcher.dispatch(sync_call));
    ASSERT_TRUE(sync_answer->has_answer());
    // Two things are checked: the body ran on this thread, and the answer was delivered on it too.
    EXPECT_EQ(sync_thread, std::this_thread::get_id());
    EXPECT_EQ(sync_answer->thread, std::this_thread::get_id());

    auto async_answer = std::make_shared<Captured>();
    shell::Call async_call =
        make_call("oidc_login", {{"url", "https://x.test/"}, {"timeoutSecs", 1}}, async_answer);
    ASSERT_TRUE(dispatcher.dispatch(async_call));
    {
        std::unique_lock lock(mutex);
        // Waiting for `started` first makes the next check meaningful: the body is running and
        // cannot have answered, whatever the speed of the machine.
        ASSERT_TRUE(changed.wait_for(lock, answer_timeout, [&] { return started; }));
        EXPECT_FALSE(async_answer->has_answer());
        // Set while the mutex is held, so the body cannot miss the change between testing its
        // predicate and going to sleep.
        released = true;
        changed.notify_all();
    }
    ASSERT_TRUE(async_answer->wait());
    EXPECT_EQ(outcome_of(*async_answer->answer), Outcome::resolved({{"url", "https://x.test/"}}));
    EXPECT_NE(async_thread, std::this_thread::get_id());
    // The answer has to come from the very worker that ran the body, and not just from some other
    // thread.
    EXPECT_EQ(async_answer->thread, async_thread);

    // A decoding failure of an asynchronous command also arrives from a worker.
    auto failed = std::make_shared<Captured>();
    // The url has the wrong type, so decoding fails and the body, which would wait to be released,
    // is not entered.
    shell::Call bad_call = make_call("oidc_login", {{"url", 1}, {"timeoutSecs", 1}}, failed);
    ASSERT_TRUE(dispatcher.dispatch(bad_call));
    ASSERT_TRUE(failed->wait());
    EXPECT_NE(failed->thread, std::this_thread::get_id());
    EXPECT_EQ(outcome_of(*failed->answer),
              Outcome::rejected("invalid args `url` for command `oidc_login`: invalid "
                                "type: integer `1`, expected a string"));
}

TEST(CommandDispatcher, ABodyThatThrowsRejectsAndLeavesTheDispatcherWorking) {
    // A single worker, so that both throwing asynchronous calls must run on the same thread. Had
    // the first exception ended it, the second call would get no answer.
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 1});
    dispatcher.bodies().fs_get_info = [](const std::string&) -> BodyResult {
        throw std::runtime_error("disk on fire");
    };
    // Throws without having called its Reply. The dispatcher has to answer in its place, or the
    // caller would wait without end.
    dispatcher.bodies().fetch_public_url = [](const std::string&, const Reply&) {
        throw std::runtime_error("socket on fire");
    };
    dispatcher.bodies().get_credential = [](const std::string& key) -> BodyResult {
        return J(key);
    };
    // One dispatcher serves all cases in order. The last, a synchronous call that succeeds, shows
    // that the earlier exceptions left it usable.
    const struct {
        const char* command;
        json args;
        Outcome expected;
    } cases[] = {
        {"fs_get_info",
         {{"path", "/"}},
         Outcome::rejected("command fs_get_info failed: disk on fire")},
        {"fetch_public_url",
         {{"url", "https://x.test/"}},
         Outcome::rejected("command fetch_public_url failed: socket on fire")},
        {"fetch_public_url",
         {{"url", "https://x.test/"}},  // the worker survived
         Outcome::rejected("command fetch_public_url failed: socket on fire")},
        {"get_credential", {{"key", "k"}}, Outcome::resolved("k")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto captured = std::make_shared<Captured>();
        shell::Call call = make_call(c.command, c.args, captured);
        ASSERT_TRUE(dispatcher.dispatch(call));
        ASSERT_TRUE(captured->wait());
        EXPECT_EQ(outcome_of(*captured->answer), c.expected);
    }
}

TEST(CommandDispatcher, AfterShutdownAsyncCallsAreStillAnswered) {
    CommandDispatcher dispatcher(DispatcherOptions{.workers = 1});
    dispatcher.bodies().fetch_public_url = [](const std::string&, const Reply& reply) {
        reply(J(1));
    };
    // From here on the pool takes no tasks, so an asynchronous call cannot be handed to a worker.
    dispatcher.shutdown();
    auto captured = std::make_shared<Captured>();
    shell::Call call = make_call("fetch_public_url", {{"url", "https://x.test/"}}, captured);
    // dispatch still returns true: the name is known and the call is taken, though only to be
    // rejected.
    ASSERT_TRUE(dispatcher.dispatch(call));
    // No wait here: with no worker left, the rejection has to be given on the calling thread
    // before dispatch returns.
    ASSERT_TRUE(captured->has_answer());
    EXPECT_EQ(outcome_of(*captured->answer),
              Outcome::rejected("fetch_public_url was not started: the program is closing"));
}

// ---- Worker pool ----

TEST(WorkerPool, RunsTasksAtTheSameTime) {
    // As many workers as tasks. With fewer, the tasks below could not all be running at once.
    WorkerPool pool(3);
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int finished = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pool.post([&] {
            // The mutex is held only between waits, since wait_for gives it up. The second and
            // third task can therefore enter while the first sleeps.
            std::unique_lock lock(mutex);
            // Only counts up, so the predicate stays true once it has been reached, and a task
            // that wakes late still sees 3.
            ++running;
            changed.notify_all();
            // Each task ends only once all three run at once.
            changed.wait_for(lock, answer_timeout, [&] { return running == 3; });
            // Tells success from a wait that ran out of time. In a pool that ran one task after
            // another, the first would time out with `running` at 1 and not be counted, so
            // `finished` could not reach 3.
            if (running == 3)
                ++finished;
            changed.notify_all();
        }));
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, answer_timeout, [&] { return finished == 3; }));
}

TEST(WorkerPool, StopRejectsTheQueuedCallsAndWaitsForTheRunningOne) {
    // One worker, so a running task keeps the next one in the queue for as long as the test wants.
    WorkerPool pool(1);
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    bool first_done = false;
    // Occupies the worker until `released` is set. first_done is set last, as the sign that the
    // task ran to its end.
    ASSERT_TRUE(pool.post([&] {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait_for(lock, answer_timeout, [&] { return released; });
        first_done = true;
    }));
    {
        std::unique_lock lock(mutex);
        // Without this wait the first task might still be in the queue when stop() comes, and
        // would be dropped with the other.
        ASSERT_TRUE(changed.wait_for(lock, answer_timeout, [&] { return started; }));
    }

    // Queued behind the running task; holds the only responder of its call.
    auto captured = std::make_shared<Captured>();
    bool queued_ran = false;
    {
        // The block ends the life of `call`, which leaves the copy captured by the task as the
        // last responder. Destroying the task unrun then rejects the call, and that is the effect
        // the test looks for.
        shell::Call call = make_call("http_request", json::object(), captured);
        ASSERT_TRUE(pool.post([&queued_ran, responder = call.responder] {
            queued_ran = true;
            responder.resolve(nullptr);
        }));
    }

    // stop() waits for the running task, and that task waits for this thread to release it. Called
    // here directly, it would block until the task's own time limit ran out.
    std::thread stopper([&] { pool.stop(); });
    ASSERT_TRUE(captured->wait());  // rejected while the running task still holds its worker
    EXPECT_EQ(outcome_of(*captured->answer),
              Outcome::rejected("the command ended without an answer"));
    {
        const std::lock_guard lock(mutex);
        // Read under the mutex while the first task is still held. The rejection has therefore
        // come before the running task ended, so stop() drops the queue before it joins.
        EXPECT_FALSE(first_done);
        released = true;
    }
    changed.notify_all();
    // After this join stop() has returned and the worker has ended, so the flags can be read
    // without the lock.
    stopper.join();
    EXPECT_TRUE(first_done);
    EXPECT_FALSE(queued_ran);

    bool late_ran = false;
    // A stopped pool answers false and does not run the task, not even on the calling thread.
    EXPECT_FALSE(pool.post([&] { late_ran = true; }));
    EXPECT_FALSE(late_ran);
}

TEST(WorkerPool, SurvivesATaskThatThrows) {
    // With one worker the second task can only run on the thread that has just met the exception.
    WorkerPool pool(1);
    // The result of post says only that the task was queued. The exception is raised later on the
    // worker and does not reach this thread.
    ASSERT_TRUE(pool.post([] { throw std::runtime_error("task failed"); }));
    auto captured = std::make_shared<Captured>();
    shell::Call call = make_call("x", json::object(), captured);
    // The answer "after" is the proof that the worker went on. The command name of the call plays
    // no part, as no dispatcher is involved.
    ASSERT_TRUE(pool.post([responder = call.responder] { responder.resolve("after"); }));
    ASSERT_TRUE(captured->wait());
    EXPECT_EQ(outcome_of(*captured->answer), Outcome::resolved("after"));
}

}  // namespace
}  // namespace tvq::host
