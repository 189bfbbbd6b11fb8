#pragma once
// The keyboard seen system-wide: which keys are held down now (polled), and global shortcuts that
// reach the program whichever window has the focus. X11 implementation in x11_keys.cpp
// (XQueryKeymap, XGrabKey); tests use a fake.
#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/time.hpp"

namespace orvane::platform {

// Virtual-key codes name keys independently of the layout, as the hotkey texts map them
// (letters 0x41-0x5A, digits 0x30-0x39, F1 = 0x70, ...).
using KeysDown = std::bitset<256>;
// How many presses of each key (by virtual-key code) a keyboard has seen; each count wraps.
using KeyPresses = std::array<std::uint32_t, 256>;

inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;  // Alt

// The X keysyms that stand for a virtual-key code (both sides of a modifier); empty for a code
// without one.
std::span<const std::uint32_t> keysyms_for_virtual_key(std::uint32_t vk);

// The pointer button (X numbering: 2 middle, 8 and 9 the side buttons) that a mouse virtual-key
// code stands for; 0 for any other code. keys_down() reports these buttons under their codes.
unsigned mouse_button_for_virtual_key(std::uint32_t vk);

namespace modifier {
inline constexpr std::uint32_t ctrl = 1;
inline constexpr std::uint32_t alt = 2;
inline constexpr std::uint32_t shift = 4;
inline constexpr std::uint32_t super = 8;
}  // namespace modifier

// A key combination: modifiers and one key (an X keysym; letters in their lower-case form).
struct Shortcut {
    std::uint32_t modifiers = 0;
    std::uint32_t key = 0;
    bool operator==(const Shortcut&) const = default;
};

enum class ShortcutState { pressed, released };

// The shortcut grammar: modifiers ("Ctrl"/"Control", "Alt", "Shift", "Super"/"Meta"/"Cmd") and one
// key, joined by "+", each part trimmed and compared ignoring case. Keys: a letter, a digit, a
// punctuation character, "F1" to "F24", "Numpad0" to "Numpad9", "NumpadAdd", "NumpadSubtract",
// "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "Up", "Down", "Left", "Right", "Home", "End",
// "PageUp", "PageDown", "Insert", "Delete", "Escape" ("Esc"), "Space", "Tab", "Enter" ("Return"),
// "Backspace". A "+" as the last part is the plus key ("Ctrl++").
std::expected<Shortcut, std::string> parse_shortcut(std::string_view text);

class Keyboard {
public:
    virtual ~Keyboard() = default;

    // Any thread: the keys held down at this moment.
    virtual KeysDown keys_down() = 0;
    // Any thread: the presses of each key seen so far; none where the keyboard does not count them.
    // Two looks whose counts of a key differ saw it pressed in between, even where it was let go
    // again before the later look: a quick tap between two looks at keys_down().
    virtual std::optional<KeyPresses> key_presses() { return std::nullopt; }

    // Any thread. Until unwatch_keys, `wake` is woken after each key or button press or release
    // seen. False when this keyboard sees none: the caller asks again on a timer.
    virtual bool watch_keys(WakeSignal& wake) {
        (void)wake;
        return false;
    }
    virtual void unwatch_keys(WakeSignal& wake) { (void)wake; }

    // Main thread: global shortcuts. A press or release of a registered shortcut reaches the
    // handler on the main thread; a key held down reports one press.
    virtual bool is_registered(const Shortcut& shortcut) = 0;
    virtual std::expected<void, std::string> register_shortcut(const Shortcut& shortcut) = 0;
    virtual std::expected<void, std::string> unregister_shortcut(const Shortcut& shortcut) = 0;
    virtual std::expected<void, std::string> unregister_all() = 0;
    virtual void set_shortcut_handler(std::function<void(const Shortcut&, ShortcutState)> handler) = 0;
};

}  // namespace orvane::platform
