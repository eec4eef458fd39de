// The text form of shortcuts, without a display.

#include "plugins/accelerator.hpp"

#include <gtest/gtest.h>

namespace tvq::shell::shortcut {
namespace {

// The modifiers of a text are collected as a bit set, so their order is free and a repeat such as
// Alt+Alt+T still yields alt alone. The key is reduced to one spelling: T and KeyT both become
// "t", Digit1 becomes "1", PageDown becomes "Next" and / becomes "slash". A key may also stand
// alone, as F24 does with modifiers 0.
TEST(Accelerator, ReadsModifiersAndTheKeyInAnyLetterCase) {
    struct Case {
        const char* text;
        unsigned modifiers;
        const char* key;
    };
    const Case cases[] = {
        {"Alt+T", alt, "t"},
        {"alt+t", alt, "t"},
        {"ALT+t", alt, "t"},
        {"Option+KeyT", alt, "t"},
        {"Ctrl+Shift+F5", control | shift, "F5"},
        {"CommandOrControl+K", control, "k"},
        {"CmdOrCtrl+Digit1", control, "1"},
        {"Super+Space", super, "space"},
        {"Meta+Alt+Ctrl+Shift+Return", super | alt | control | shift, "Return"},
        {"Alt+Alt+T", alt, "t"},
        {"F24", 0, "F24"},
        {"Ctrl+PageDown", control, "Next"},
        {"Ctrl+/", control, "slash"},
        {"Ctrl+Plus", control, "plus"},
        {"Shift+9", shift, "9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed->modifiers, c.modifiers);
        EXPECT_EQ(parsed->key, c.key);
    }
}

// An empty part at the end counts as a missing key (Alt+), while one at the start or in the middle
// is reported as empty (+T, Alt++T). Nothing may follow the key: in T+Alt, T is already the key,
// so Alt is taken for a second one. Function keys stop at F24, and neither F0 nor a leading zero
// as in F05 is accepted.
TEST(Accelerator, RefusesTextsThatAreNoShortcut) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "invalid shortcut : it names no key"},
        {"Alt+", "invalid shortcut Alt+: it names no key"},
        {"Alt", "invalid shortcut Alt: it names no key"},
        {"Ctrl+Shift", "invalid shortcut Ctrl+Shift: it names no key"},
        {"Alt++T", "invalid shortcut Alt++T: it has an empty part"},
        {"+T", "invalid shortcut +T: it has an empty part"},
        {"Hyper+T", "invalid shortcut Hyper+T: Hyper is not a modifier"},
        {"T+Alt", "invalid shortcut T+Alt: it names more than one key"},
        {"Alt+T+Y", "invalid shortcut Alt+T+Y: it names more than one key"},
        {"Alt+Tee", "invalid shortcut Alt+Tee: Tee is not a key"},
        {"Alt+F0", "invalid shortcut Alt+F0: F0 is not a key"},
        {"Alt+F25", "invalid shortcut Alt+F25: F25 is not a key"},
        {"Alt+F05", "invalid shortcut Alt+F05: F05 is not a key"},
        {"Alt+\xc3\xa6", "invalid shortcut Alt+\xc3\xa6: \xc3\xa6 is not a key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_accelerator(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().message, c.message);
    }
}

}  // namespace
}  // namespace tvq::shell::shortcut
