// What a command body answered, comparable in a table of expected outcomes.
#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "command_table.hpp"

namespace tvq::host::test_support {

struct Outcome {
    // A success leaves text empty and a failure holds a null answer, so the defaulted equality
    // compares only what matters.
    static Outcome value(nlohmann::ordered_json v) { return {true, std::move(v), {}}; }
    static Outcome error(std::string text) { return {false, nullptr, std::move(text)}; }

    bool ok = false;
    // Equality of an ordered_json includes the order of its keys, so an expected answer lists them
    // as the body does.
    nlohmann::ordered_json answer;
    std::string text;

    bool operator==(const Outcome&) const = default;
};

// Bytes that are not UTF-8 are replaced, since dump would otherwise throw while a mismatch is
// being printed.
inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << (o.ok ? "answered " +
                              o.answer.dump(-1, ' ', false,
                                            nlohmann::ordered_json::error_handler_t::replace)
                        : "failed \"" + o.text + "\"");
}

inline Outcome outcome_of(const BodyResult& result) {
    if (!result) {
        return Outcome::error(result.error().message);
    }
    return Outcome::value(*result);
}

inline const Outcome null_answer = Outcome::value(nullptr);

inline std::string protected_text(const std::string& path) {
    return "Path is in the system-protected list: " + path;
}

}  // namespace tvq::host::test_support
