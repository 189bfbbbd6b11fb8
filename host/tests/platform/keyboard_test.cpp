/*
 * Pins down how typed shortcut text becomes a modifier mask and an X11 keysym, and which text is
 * refused. The first test compares parse_shortcut with a table of exact results; the second
 * generates key names and requires that parse_shortcut and the virtual-key tables agree on the
 * keysym for those that also have a virtual key.
 */
#include "platform/keyboard.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "overlay/hotkeys.hpp"

namespace orvane::platform {
namespace {

TEST(Shortcuts, Grammar) {
    using namespace modifier;
    // Case and spaces around the plus do not matter, and letters come out as lower-case keysyms.
    // In "Ctrl++" the second plus is the key itself and gives XK_equal, the same keysym as "=",
    // while "Ctrl++M" is refused because nothing stands between its two pluses. Function keys are
    // read as numbers, so "F05" equals F5, and 0 and 25 are out of range.
    const std::pair<std::string_view, std::optional<Shortcut>> cases[] = {
        {"Ctrl+Shift+O", Shortcut{ctrl | shift, XK_o}},
        {"ctrl+shift+o", Shortcut{ctrl | shift, XK_o}},
        {"Alt+=", Shortcut{alt, XK_equal}},
        {"Alt+-", Shortcut{alt, XK_minus}},
        {"Ctrl++", Shortcut{ctrl, XK_equal}},
        {"Ctrl + M", Shortcut{ctrl, XK_m}},
        {"Control+Alt+Shift+K", Shortcut{ctrl | alt | shift, XK_k}},
        {"Super+F12", Shortcut{super, XK_F12}},
        {"Escape", Shortcut{0, XK_Escape}},
        {"esc", Shortcut{0, XK_Escape}},
        {"F6", Shortcut{0, XK_F6}},
        {"f5", Shortcut{0, XK_F5}},
        {"F05", Shortcut{0, XK_F5}},
        {"M", Shortcut{0, XK_m}},
        {"Shift+Numpad7", Shortcut{shift, XK_KP_7}},
        {"Alt+NumpadDecimal", Shortcut{alt, XK_KP_Decimal}},
        {"Ctrl+PageDown", Shortcut{ctrl, XK_Next}},
        {"Ctrl+Space", Shortcut{ctrl, XK_space}},
        {"Alt+Enter", Shortcut{alt, XK_Return}},
        {"Ctrl+\\", Shortcut{ctrl, XK_backslash}},
        {"Ctrl+`", Shortcut{ctrl, XK_grave}},
        {"", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"+M", std::nullopt},
        {"Ctrl++M", std::nullopt},
        {"Hyper+M", std::nullopt},
        {"Ctrl+F25", std::nullopt},
        {"Ctrl+F0", std::nullopt},
        {"Ctrl+Shift", std::nullopt},
        {"Ctrl+\xC3\xA9", std::nullopt},
    };
    for (const auto& [text, shortcut] : cases) {
        // The result carries an error text on failure; turning it into an optional lets one
        // comparison cover both accepted and refused rows.
        auto parsed = parse_shortcut(text);
        EXPECT_EQ(parsed ? std::optional(*parsed) : std::nullopt, shortcut) << "'" << text << "'";
    }
    // The last part is looked up as a key and the parts before it as modifiers, so a trailing
    // Shift is reported as an unknown key, not as a modifier.
    EXPECT_EQ(parse_shortcut("Hyper+M").error(), "unknown modifier Hyper");
    EXPECT_EQ(parse_shortcut("Ctrl+Shift").error(), "unknown key Shift");
}

// The pages record keys by these names (with Ctrl, Alt and Shift in front); each must parse as a
// shortcut, and each single key of the host's table must be a key the poll can see.
TEST(Shortcuts, EveryKeyNameOfThePagesParses) {
    std::vector<std::string> names;
    for (char c = 'A'; c <= 'Z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (int n = 1; n <= 24; ++n) names.push_back("F" + std::to_string(n));
    for (int n = 0; n <= 9; ++n) names.push_back("Numpad" + std::to_string(n));
    for (const char* name : {"NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal",
                             "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right",
                             "=", "-", ",", ".", "/", ";", "'", "[", "]", "\\", "`", "Space", "Tab", "Enter"}) {
        names.emplace_back(name);
    }
    for (const auto& name : names) {
        EXPECT_TRUE(parse_shortcut("Ctrl+Alt+Shift+" + name)) << name;
        // Names without a virtual key of their own skip these checks; they have still been parsed
        // above with all three modifiers in front.
        if (auto vk = parse_single_key(name)) {
            EXPECT_FALSE(keysyms_for_virtual_key(*vk).empty()) << name;
            // The order of the keysym list matters: its first entry must be the one the parser
            // gives for the same name.
            EXPECT_EQ(parse_shortcut(name)->key, keysyms_for_virtual_key(*vk)[0]) << name;
        }
    }
    // X11 has separate keysyms for the left and right Shift, Control and Alt, so one generic code
    // must yield at least two.
    for (auto vk : {kVkShift, kVkControl, kVkMenu}) EXPECT_GE(keysyms_for_virtual_key(vk).size(), 2u);
    // Codes without a key give an empty list, both within a byte (0xFF) and far beyond it (1000).
    EXPECT_TRUE(keysyms_for_virtual_key(0xFF).empty());
    EXPECT_TRUE(keysyms_for_virtual_key(1000).empty());
}

}  // namespace
}  // namespace orvane::platform
