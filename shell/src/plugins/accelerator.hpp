// The text form of a keyboard shortcut ("Alt+T", "Ctrl+Shift+F5"), free of any display.
#pragma once

#include <string>
#include <string_view>

#include "tvq/result.hpp"

namespace tvq::shell::shortcut {

enum Modifier : unsigned {
    shift = 1U << 0,
    control = 1U << 1,
    alt = 1U << 2,
    super = 1U << 3,
};

struct Accelerator {
    unsigned modifiers = 0;  // Modifier bits
    std::string key;         // the X keysym name of the key: "t", "F5", "space", "Return"

    bool operator==(const Accelerator&) const = default;
};

// Modifiers and one key joined by "+", every name in any letter case:
//   modifiers  Shift; Ctrl, Control, CommandOrControl, CmdOrCtrl (Control on this desktop);
//              Alt, Option; Super, Meta, Command, Cmd
//   keys       A-Z, 0-9 (also KeyA, Digit0), F1-F24, Space, Tab, Enter, Return, Escape, Esc,
//              Backspace, Delete, Insert, Home, End, PageUp, PageDown, Up, Down, Left, Right
//              (also ArrowUp...), PrintScreen, Plus, and the punctuation keys , . / ; ' [ ] \ - = `
// Fails with "invalid shortcut TEXT: REASON".
[[nodiscard]] Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace tvq::shell::shortcut
