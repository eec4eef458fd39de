/*
 * Turns the text of a shortcut into a modifier mask and one keysym name. parse_accelerator cuts
 * the text at each plus sign, looks up the parts before the last with modifier_of and the last
 * with key_of, and stops at the first part that does not fit. Names are compared in lower case,
 * and no state is kept between calls.
 */
#include "plugins/accelerator.hpp"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <utility>

namespace tvq::shell::shortcut {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, which a plain char can hold, hence the cast
    // through unsigned char.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Expects text already in lower case and returns 0 when it names no modifier, so a modifier's bit
// must never be 0. "commandorcontrol" gives control, while "command" alone gives super.
unsigned modifier_of(std::string_view lowered) {
    constexpr std::array<std::pair<std::string_view, unsigned>, 12> names{{
        {"shift", shift},
        {"ctrl", control},
        {"control", control},
        {"commandorcontrol", control},
        {"commandorctrl", control},
        {"cmdorctrl", control},
        {"cmdorcontrol", control},
        {"alt", alt},
        {"option", alt},
        {"super", super},
        {"meta", super},
        {"command", super},
    }};
    for (const auto& [name, bit] : names) {
        if (name == lowered)
            return bit;
    }
    return lowered == "cmd" ? static_cast<unsigned>(super) : 0U;
}

// The keysym name of one key part, or empty when it names no key.
std::string key_of(std::string_view part) {
    if (part.size() == 1) {
        const char c = part.front();
        // "T" and "t" both give "t"; Shift is carried in the mask, not in the case of the key.
        if (is_ascii_letter(c))
            return lower(part);
        if (is_digit(c))
            return std::string(part);
    }
    const std::string lowered = lower(part);
    if (lowered.size() == 4 && lowered.starts_with("key") && is_ascii_letter(lowered[3])) {
        return lowered.substr(3);
    }
    if (lowered.size() == 6 && lowered.starts_with("digit") && is_digit(lowered[5])) {
        return lowered.substr(5);
    }
    if (lowered.size() >= 2 && lowered.size() <= 3 && lowered.front() == 'f') {
        const std::string_view number = std::string_view(lowered).substr(1);
        // Takes F1 to F24 without a leading zero: "f12" gives 1 * 10 + 2 = 12 and so "F12". "F05"
        // and "F25" fall through to the table, match nothing and come back empty.
        if (is_digit(number[0]) && number[0] != '0' &&
            (number.size() == 1 || is_digit(number[1]))) {
            const int n =
                number.size() == 1 ? number[0] - '0' : (number[0] - '0') * 10 + (number[1] - '0');
            if (n <= 24)
                return fmt::format("F{}", n);
        }
    }
    // Maps accepted names to keysym names, which can differ, as with "pageup" and "Prior". The
    // plus key needs its word, since the parser splits at the sign itself.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 39> names{{
        {"space", "space"},
        {"tab", "Tab"},
        {"enter", "Return"},
        {"return", "Return"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"del", "Delete"},
        {"insert", "Insert"},
        {"ins", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Prior"},
        {"pagedown", "Next"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"arrowup", "Up"},
        {"arrowdown", "Down"},
        {"arrowleft", "Left"},
        {"arrowright", "Right"},
        {"printscreen", "Print"},
        {"plus", "plus"},
        {"minus", "minus"},
        {"comma", "comma"},
        {"period", "period"},
        {",", "comma"},
        {".", "period"},
        {"/", "slash"},
        {";", "semicolon"},
        {"'", "apostrophe"},
        {"[", "bracketleft"},
        {"]", "bracketright"},
        {"\\", "backslash"},
        {"-", "minus"},
        {"=", "equal"},
        {"`", "grave"},
    }};
    for (const auto& [name, keysym] : names) {
        if (name == lowered)
            return std::string(keysym);
    }
    return {};
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
    auto fail = [text](std::string_view reason) {
        return tvq::unexpected(fmt::format("invalid shortcut {}: {}", text, reason),
                               Errc::invalid_argument);
    };
    Accelerator accelerator;
    std::string_view rest = text;
    while (true) {
        const std::size_t plus = rest.find('+');
        const std::string_view part = rest.substr(0, plus);
        const bool last = plus == std::string_view::npos;
        // "Ctrl+" ends in an empty last part and names no key; "Ctrl++T" has an empty part in the
        // middle.
        if (part.empty())
            return fail(last ? "it names no key" : "it has an empty part");
        if (last) {
            if (modifier_of(lower(part)) != 0)
                return fail("it names no key");
            accelerator.key = key_of(part);
            if (accelerator.key.empty())
                return fail(fmt::format("{} is not a key", part));
            return accelerator;
        }
        // With "Ctrl+Shift+F5" the mask grows from 2 to 3 before F5 is read as the key. For a part
        // that is no modifier, key_of picks the message: "A+B" names two keys, "Foo+T" an unknown
        // modifier.
        const unsigned bit = modifier_of(lower(part));
        if (bit == 0) {
            return fail(key_of(part).empty() ? fmt::format("{} is not a modifier", part)
                                             : std::string("it names more than one key"));
        }
        // Or-ing makes a repeated modifier harmless: "Ctrl+Control+T" equals "Ctrl+T".
        accelerator.modifiers |= bit;
        rest = rest.substr(plus + 1);
    }
}

}  // namespace tvq::shell::shortcut
