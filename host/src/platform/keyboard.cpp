/*
 * Turns keys into X keysyms by two separate routes. Shortcut text goes through parse_shortcut,
 * which splits it at the plus signs, looks each modifier up as a bit and hands the last part to
 * key_keysym, so a shortcut carries a single keysym. Virtual-key codes index a table built on
 * first use and give a list, since a code such as Shift stands for a key on either side. Mouse
 * codes have no entry in that table; a switch maps them to X button numbers.
 */
#include "platform/keyboard.hpp"

#include <X11/keysym.h>

#include <array>
#include <charconv>
#include <vector>

#include "core/ascii.hpp"

namespace orvane::platform {

namespace {

// A decimal number of digits only (leading zeros allowed).
std::optional<unsigned> digits_number(std::string_view s) {
    // Four digits at most, so the value stays below 10000 and cannot overflow.
    if (s.empty() || s.size() > 4) return std::nullopt;
    unsigned n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars stops at the first character that is no digit, so "1x" parses as 1 with the end
    // short of the text and is refused here.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// Zero means "not a punctuation key"; no keysym returned here is zero, so key_keysym can test the
// result directly.
std::uint32_t punctuation_keysym(char c) {
    switch (c) {
        case '\'': return XK_apostrophe;
        // Falls through to XK_equal, so "Ctrl++" and "Ctrl+=" parse to equal shortcuts.
        case '+':  // the key that carries "+" and "="
        case '=': return XK_equal;
        case ',': return XK_comma;
        case '-': return XK_minus;
        case '.': return XK_period;
        case '/': return XK_slash;
        case ';': return XK_semicolon;
        case '[': return XK_bracketleft;
        case '\\': return XK_backslash;
        case ']': return XK_bracketright;
        case '`': return XK_grave;
        default: return 0;
    }
}

// The key must not be empty, since key[0] is read without a check; parse_shortcut refuses an empty
// key before calling. Single characters are settled first, which keeps a lone "F" a letter and not
// the start of a function key.
std::optional<std::uint32_t> key_keysym(std::string_view key) {
    if (key.size() == 1) {
        char c = key[0];
        // Both cases give the lower-case keysym: 'C' becomes 'c', 2 past 'a', hence XK_a + 2.
        // Shift is never implied by a capital.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return XK_a + (ascii_lower(c) - 'a');
        if (c >= '0' && c <= '9') return XK_0 + (c - '0');
        if (auto sym = punctuation_keysym(c)) return sym;
        return std::nullopt;
    }
    if ((key[0] == 'F' || key[0] == 'f')) {
        // The F keysyms are consecutive: "F12" gives XK_F1 + 11, and "F01" is the same as "F1".
        // "F25" is out of range, goes on to the name tables and matches nothing there.
        if (auto n = digits_number(key.substr(1)); n && *n >= 1 && *n <= 24) return XK_F1 + (*n - 1);
    }
    static constexpr std::string_view kNumpad = "numpad";
    // The size test asks for at least one character after the prefix, so a bare "Numpad" is
    // unknown.
    if (key.size() > kNumpad.size() && ascii_iequals(key.substr(0, kNumpad.size()), kNumpad)) {
        auto rest = key.substr(kNumpad.size());
        if (auto n = digits_number(rest); n && *n <= 9) return XK_KP_0 + *n;
        static constexpr std::pair<std::string_view, std::uint32_t> kPad[] = {
            {"add", XK_KP_Add},           {"subtract", XK_KP_Subtract}, {"multiply", XK_KP_Multiply},
            {"divide", XK_KP_Divide},     {"decimal", XK_KP_Decimal},
        };
        for (auto [name, sym] : kPad) {
            if (ascii_iequals(rest, name)) return sym;
        }
        return std::nullopt;
    }
    static constexpr std::pair<std::string_view, std::uint32_t> kNamed[] = {
        {"Up", XK_Up},         {"Down", XK_Down},         {"Left", XK_Left},     {"Right", XK_Right},
        {"Home", XK_Home},     {"End", XK_End},           {"PageUp", XK_Prior},  {"PageDown", XK_Next},
        {"Insert", XK_Insert}, {"Delete", XK_Delete},     {"Escape", XK_Escape}, {"Esc", XK_Escape},
        {"Space", XK_space},   {"Tab", XK_Tab},           {"Enter", XK_Return},  {"Return", XK_Return},
        {"Backspace", XK_BackSpace},
    };
    for (auto [name, sym] : kNamed) {
        if (ascii_iequals(key, name)) return sym;
    }
    return std::nullopt;
}

// Several names share a bit, so "Meta+A" and "Super+A" come out as the same shortcut.
std::optional<std::uint32_t> modifier_bit(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint32_t> kModifiers[] = {
        {"Ctrl", modifier::ctrl},   {"Control", modifier::ctrl}, {"Alt", modifier::alt},
        {"Shift", modifier::shift}, {"Super", modifier::super},  {"Meta", modifier::super},
        {"Cmd", modifier::super},
    };
    for (auto [n, bit] : kModifiers) {
        if (ascii_iequals(name, n)) return bit;
    }
    return std::nullopt;
}

using KeysymTable = std::array<std::vector<std::uint32_t>, 256>;

// The index is the virtual-key code. A slot left unassigned holds an empty vector, which is how a
// code without a keysym is reported.
KeysymTable build_keysym_table() {
    KeysymTable t;
    // Letters, digits, F keys and numpad digits run consecutively in both numberings, so an offset
    // is enough: 0x43 is 2 past 0x41 and gets XK_a + 2, the keysym of "c".
    for (std::uint32_t i = 0; i < 26; ++i) t[0x41 + i] = {XK_a + i};
    for (std::uint32_t i = 0; i < 10; ++i) t[0x30 + i] = {XK_0 + i};
    for (std::uint32_t i = 0; i < 24; ++i) t[0x70 + i] = {XK_F1 + i};
    for (std::uint32_t i = 0; i < 10; ++i) t[0x60 + i] = {XK_KP_0 + i};
    t[0x6A] = {XK_KP_Multiply};
    t[0x6B] = {XK_KP_Add};
    t[0x6D] = {XK_KP_Subtract};
    t[0x6E] = {XK_KP_Decimal};
    t[0x6F] = {XK_KP_Divide};
    t[0x21] = {XK_Prior};
    t[0x22] = {XK_Next};
    t[0x23] = {XK_End};
    t[0x24] = {XK_Home};
    t[0x25] = {XK_Left};
    t[0x26] = {XK_Up};
    t[0x27] = {XK_Right};
    t[0x28] = {XK_Down};
    t[0x2D] = {XK_Insert};
    t[0x2E] = {XK_Delete};
    t[0xBA] = {XK_semicolon};
    t[0xBB] = {XK_equal};
    t[0xBC] = {XK_comma};
    t[0xBD] = {XK_minus};
    t[0xBE] = {XK_period};
    t[0xBF] = {XK_slash};
    t[0xC0] = {XK_grave};
    t[0xDB] = {XK_bracketleft};
    t[0xDC] = {XK_backslash};
    t[0xDD] = {XK_bracketright};
    t[0xDE] = {XK_apostrophe};
    t[0x1B] = {XK_Escape};
    t[0x20] = {XK_space};
    t[0x09] = {XK_Tab};
    t[0x0D] = {XK_Return};
    t[0x08] = {XK_BackSpace};
    t[kVkShift] = {XK_Shift_L, XK_Shift_R};
    t[kVkControl] = {XK_Control_L, XK_Control_R};
    // Meta is listed too, as X layouts often place it on the Alt keys.
    t[kVkMenu] = {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R};
    // One side of a modifier, as push-to-talk names them.
    t[0xA0] = {XK_Shift_L};
    t[0xA1] = {XK_Shift_R};
    t[0xA2] = {XK_Control_L};
    t[0xA3] = {XK_Control_R};
    t[0xA4] = {XK_Alt_L, XK_Meta_L};
    t[0xA5] = {XK_Alt_R, XK_ISO_Level3_Shift};  // AltGr on many layouts
    t[0x14] = {XK_Caps_Lock};
    return t;
}

}  // namespace

std::span<const std::uint32_t> keysyms_for_virtual_key(std::uint32_t vk) {
    // Built by the first caller; C++ makes other threads wait until it is complete. It is never
    // changed afterwards and lives until the program exits, so the returned spans stay valid.
    static const KeysymTable table = build_keysym_table();
    if (vk >= table.size()) return {};
    return table[vk];
}

// X counts the middle button as 2 and the right as 3, the reverse of the order of these codes. X
// buttons 4 to 7 are by convention scrolling, so the side buttons start at 8.
unsigned mouse_button_for_virtual_key(std::uint32_t vk) {
    switch (vk) {
        case 0x01: return 1;  // left
        case 0x02: return 3;  // right
        case 0x04: return 2;  // middle
        case 0x05: return 8;  // back side button
        case 0x06: return 9;  // forward side button
        default: return 0;
    }
}

// Finds the key at the end of the text first, then reads the modifiers left to right. Modifier
// errors are therefore reported before a missing or unknown key.
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
    auto t = ascii_trim(text);
    if (t.empty()) return std::unexpected(std::string("empty shortcut"));
    std::string_view key;
    std::string_view mods;
    bool has_mods = false;
    // A lone plus is the key itself and has no modifiers, so it must be caught before the split
    // below.
    if (t == "+") {
        key = t;
    } else if (t.ends_with("++")) {
        // "Ctrl++" has 6 characters: the last is the key, the one before it the separator, and the
        // first 4, "Ctrl", are the modifiers.
        key = t.substr(t.size() - 1);
        mods = t.substr(0, t.size() - 2);
        has_mods = true;
    } else if (auto plus = t.rfind('+'); plus != std::string_view::npos) {
        // The key is what follows the last plus. It is empty for "Ctrl+", which is refused further
        // down.
        key = ascii_trim(t.substr(plus + 1));
        mods = t.substr(0, plus);
        has_mods = true;
    } else {
        key = t;
    }
    Shortcut shortcut;
    if (has_mods) {
        for (;;) {
            auto plus = mods.find('+');
            // Without another plus, substr takes all that is left, and the loop ends after this
            // part. Text such as "+A" or "Ctrl++A" leaves an empty part and fails here.
            auto part = ascii_trim(mods.substr(0, plus));
            if (part.empty()) return std::unexpected("empty part in shortcut " + std::string(t));
            auto bit = modifier_bit(part);
            if (!bit) return std::unexpected("unknown modifier " + std::string(part));
            // A repeated modifier changes nothing: "Ctrl+Control+A" equals "Ctrl+A".
            shortcut.modifiers |= *bit;
            if (plus == std::string_view::npos) break;
            mods.remove_prefix(plus + 1);
        }
    }
    if (key.empty()) return std::unexpected("no key in shortcut " + std::string(t));
    auto sym = key_keysym(key);
    if (!sym) return std::unexpected("unknown key " + std::string(key));
    shortcut.key = *sym;
    return shortcut;
}

}  // namespace orvane::platform
