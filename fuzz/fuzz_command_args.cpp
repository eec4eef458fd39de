// The program commands' argument decoders on any payload a page can send: a call either has
// every argument decoded (and reaches its body) or is refused with the text of the first
// argument that failed; nothing throws, a decoded number is the number that was sent, and every
// refusal is text a page can be sent.
#include <nlohmann/json.hpp>
#include <string>

#include "args.hpp"
#include "command_table.hpp"
#include "fuzz_check.hpp"
#include "tvq/json_limits.hpp"
#include "tvq/utf8.hpp"

using nlohmann::json;
using namespace tvq::host;

namespace {

// Reached only when every argument decoded.
constexpr std::string_view reached = "reached";

// Fills the bodies with stubs that do no real work, so a run touches no file, credential or
// network and only the decoding in front of them is exercised.
CommandBodies reaching_bodies() {
    CommandBodies b;
    // Generic over its arguments, so one lambda fits bodies of every signature. It returns the
    // marker that the target later compares with the result.
    const auto ok = [](auto&&...) -> BodyResult { return nlohmann::ordered_json(reached); };
    b.fs_get_info = ok;
    b.fs_read_file = ok;
    b.fs_write_file = ok;
    b.fs_append_file = ok;
    b.fs_create_directory = ok;
    b.fs_move = ok;
    b.fs_edit_block = ok;
    b.fs_delete_path = ok;
    b.fs_copy = ok;
    b.fs_list_directory = ok;
    b.fs_search_files = ok;
    b.fs_search_content = ok;
    b.read_file_bytes = ok;
    b.read_file_content = ok;
    b.read_text_file_for_chat = ok;
    b.write_text_file = ok;
    b.write_text_file_with_dirs = ok;
    b.write_binary_file = ok;
    b.get_install_locale = ok;
    b.take_launch_deeplink = ok;
    b.read_browser_bookmarks = ok;
    b.apply_pending_update_now = ok;
    b.download_update = ok;
    b.store_credential = ok;
    b.get_credential = ok;
    b.delete_credential = ok;
    b.take_screenshot = ok;
    b.update_tray_tooltip = ok;
    // The network's bodies answer through their Reply.
    b.http_request = [ok](const ApiRequest& req, const Reply& reply) { reply(ok(req)); };
    // Bodies that take a Reply return nothing themselves, so the stub passes the marker to the
    // callback instead.
    b.fetch_public_url = [ok](const std::string& url, const Reply& reply) { reply(ok(url)); };
    b.upload_attachment = [ok](const std::string& url, const std::string&, const std::string&,
                               const std::vector<std::uint8_t>&,
                               const Reply& reply) { reply(ok(url)); };
    b.stream_chat_request = [ok](const ApiRequest& req, const Reply& reply) { reply(ok(req)); };
    b.abort_chat_stream = ok;
    b.open_external_url = ok;
    b.oidc_login = ok;
    b.oidc_cancel_callback = ok;
    return b;
}

// A number read as u32 or u64 must be the JSON number itself.
template <class T>
void check_number(const json& value, const tvq::Result<T>& read, std::uint64_t max) {
    // A refused value is acceptable here; only a successful read has to prove that it kept the
    // number.
    if (!read)
        return;
    // Holds for signed and unsigned JSON integers but not for floats, so 1.0 read as 1 would stop
    // the run.
    tvq::fuzz::require(value.is_number_integer(), "a non-integer read as a number", value.dump());
    // The parser stores a number without a minus sign as unsigned, so the other branch sees the
    // likes of -1, which must not have been read, and -0, which may be read as 0. Comparing at 64
    // bits exposes truncation: 4294967296 read as a u32 0 is reported.
    if (value.is_number_unsigned())
        tvq::fuzz::require(value.get<std::uint64_t>() == *read, "number changed");
    else
        tvq::fuzz::require(value.get<std::int64_t>() >= 0 &&
                               static_cast<std::uint64_t>(value.get<std::int64_t>()) == *read,
                           "number changed");
    tvq::fuzz::require(static_cast<std::uint64_t>(*read) <= max, "number above its range");
}

// Tries every reader on the same value, whatever its type. A successful read must match the JSON
// type and content; a refusal is fine, though read_api_request must also give a reason.
void check_readers(const json& value) {
    check_number(value, read_u32(value), 0xFFFFFFFFull);
    check_number(value, read_u64(value), ~0ull);
    if (auto text = read_text(value))
        tvq::fuzz::require(value.is_string() && value.get<std::string>() == *text, "text changed");
    if (auto flag = read_bool(value))
        tvq::fuzz::require(value.is_boolean() && value.get<bool>() == *flag, "flag changed");
    if (auto bytes = read_bytes(value)) {
        // The lengths are compared first, so the loop below can index both sequences with the same
        // i. Elements are compared as int, so 256 stored as byte 0 would be caught.
        tvq::fuzz::require(value.is_array() && value.size() == bytes->size(), "bytes length");
        for (std::size_t i = 0; i < bytes->size(); ++i)
            tvq::fuzz::require(value[i].is_number_integer() && value[i].get<int>() == (*bytes)[i],
                               "byte changed");
    }
    if (auto texts = read_texts(value))
        tvq::fuzz::require(value.is_array() && value.size() == texts->size(), "texts length");
    if (auto req = read_api_request(value))
        tvq::fuzz::require(value.is_object() || (value.is_array() && value.size() == 4),
                           "request from neither a map nor four elements", value.dump());
    else
        tvq::fuzz::require(!req.error().message.empty(), "empty reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const CommandBodies bodies = reaching_bodies();
    tvq::fuzz::Input input(data, size);
    // The first byte picks the command, wrapped by the modulo to stay inside the table; the
    // remaining bytes are the JSON payload.
    const CommandDef& def = command_table[input.byte() % command_count];
    // Read as the channel reads every message.
    const auto parsed = tvq::parse_bounded_json(input.rest());
    // Text that the bounded reader refuses never reaches a decoder, so the input ends here without
    // a finding.
    if (!parsed)
        return 0;
    const json& payload = *parsed;

    BodyResult result = run_command(def, bodies, ArgSource{def.name, payload});
    if (result) {
        // Success has to carry the stub's marker, which shows that the call went through a body.
        tvq::fuzz::require(*result == reached, "answered without its body");
    } else {
        const std::string& text = result.error().message;
        const std::string lead = "invalid args `";
        // Naming the command ties the refusal to this call: for a command `x` the text must
        // contain "` for command `x`: " somewhere after the lead.
        const std::string tail = std::string("` for command `") + std::string(def.name) + "`: ";
        tvq::fuzz::require(text.starts_with(lead) && text.find(tail) != std::string::npos,
                           "refusal of an unknown form", text);
        // A refusal may be invalid UTF-8 only if the payload text already was. Parsing did not
        // consume the input, so rest still returns that same text.
        tvq::fuzz::require(tvq::is_valid_utf8(text) || !tvq::is_valid_utf8(input.rest()),
                           "refusal is not UTF-8", text);
    }
    // The same call with the bytes flag is always refused.
    if (def.arg_count > 0)
        tvq::fuzz::require(!run_command(def, bodies, ArgSource{def.name, payload, true}),
                           "a bytes payload decoded");

    check_readers(payload);
    // Goes one level down, so the members of an object, where named arguments sit, are also tried
    // on their own; elements of a top-level array are not.
    if (payload.is_object())
        for (const auto& [key, value] : payload.items())
            check_readers(value);
    return 0;
}
