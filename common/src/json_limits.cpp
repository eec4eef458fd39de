/*
 * Turns a JSON text into a value while enforcing the size and depth limits. Size is compared
 * before any reading; depth is counted by a handler placed between nlohmann's reader and its DOM
 * builder, and a false from that handler stops the read. The handler remembers why it stopped, so
 * that a broken limit and malformed text get different error codes.
 */
#include "tvq/json_limits.hpp"

#include <fmt/format.h>

#include <string>

namespace tvq {

namespace {

using nlohmann::json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<json>;

// Builds the value as nlohmann's own parser does, and stops the read at the first container
// that would nest deeper than the limit. nlohmann's reader is not recursive, so the text itself
// can be read however deep it goes.
class BoundedBuilder : public DomBuilder {
  public:
    BoundedBuilder(json& root, std::size_t max_depth)
        : DomBuilder(root, /*allow_exceptions=*/false), m_max_depth(max_depth) {}

    bool start_object(std::size_t elements) {
        // The depth check comes first, so a refused container never reaches the DOM builder.
        return enter() && DomBuilder::start_object(elements);
    }
    bool end_object() {
        --m_depth;
        return DomBuilder::end_object();
    }
    bool start_array(std::size_t elements) { return enter() && DomBuilder::start_array(elements); }
    bool end_array() {
        --m_depth;
        return DomBuilder::end_array();
    }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
        // Kept here because the caller needs the text after the read has ended.
        m_error = error.what();
        return DomBuilder::parse_error(position, token, error);
    }

    [[nodiscard]] bool too_deep() const { return m_too_deep; }
    [[nodiscard]] const std::string& error() const { return m_error; }

  private:
    bool enter() {
        // With a limit of 2, "[[1]]" passes and the third bracket of "[[[" is refused; a limit of
        // 0 still admits a plain number.
        if (m_depth == m_max_depth) {
            m_too_deep = true;
            return false;
        }
        ++m_depth;
        return true;
    }

    std::size_t m_max_depth;
    std::size_t m_depth = 0;
    bool m_too_deep = false;
    std::string m_error;
};

}  // namespace

Result<json> parse_bounded_json(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.max_bytes) {
        return tvq::unexpected(
            fmt::format("the JSON text is larger than {} bytes", limits.max_bytes),
            Errc::invalid_argument);
    }
    json value;
    BoundedBuilder builder(value, limits.max_depth);
    // The reader calls the handler through its static type, so the methods above replace the
    // base's without being virtual.
    const bool read = json::sax_parse(text, &builder);
    // Tested first because a depth stop reports no parse error and would otherwise read as
    // "invalid JSON text".
    if (builder.too_deep()) {
        return tvq::unexpected(
            fmt::format("the JSON text nests deeper than {} levels", limits.max_depth),
            Errc::invalid_argument);
    }
    if (!read || builder.is_errored())
        return tvq::unexpected(builder.error().empty() ? "invalid JSON text" : builder.error());
    return value;
}

}  // namespace tvq
