#pragma once
// The player's hotkeys: combinations (and single keys while the keys are blind) as global
// shortcuts; single keys polled while the game or a mode is in front. Both end in
// handle_hotkey_action on the main thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "kernel/app.hpp"
#include "platform/keyboard.hpp"

namespace orvane {

inline constexpr std::chrono::milliseconds kKeyPollPeriod{25};

struct HotkeyBinding {
    std::string_view action;
    std::string key;
    bool operator==(const HotkeyBinding&) const = default;
};

// The eight actions with their key texts from the settings, in order: menu, hide, bigMap, zoomIn,
// zoomOut, settings, cardShare, cardOpen.
std::vector<HotkeyBinding> hotkey_bindings(App& app);

// A single key without modifiers as a virtual-key code; none for anything else.
std::optional<std::uint32_t> parse_single_key(std::string_view text);

// The game runs elevated while this program does not: single keys cannot be polled (on the
// platform this was written for) and are registered like combinations instead.
bool keys_blind();

// Any thread (the work runs on the main thread, one rebuild after the other): replaces every
// registration with those the settings, the overlay's visibility and the modes call for.
void register_hotkeys(App& app);

// What a settings save does to the shortcuts: `register_again` when a hotkey changed.
void hotkeys_follow_save(const Settings& before, const Settings& now, const std::function<void()>& register_again);

// Makes the shortcuts follow each settings save: registered again (register_hotkeys) when a
// hotkey changed.
void hotkeys_follow_settings(App& app);

// Main thread: the handler of every registered shortcut.
void on_global_shortcut(App& app, const platform::Shortcut& shortcut, platform::ShortcutState state);

// Main thread: what an action does.
void handle_hotkey_action(App& app, std::string_view action);

// What the poll saw of a key at its last look: held down, and the presses counted so far (where
// the keyboard counts them).
struct KeySeen {
    bool down = false;
    std::uint32_t presses = 0;
};

// The poll's last look per virtual-key code.
struct KeyPollState {
    std::map<std::uint32_t, KeySeen> keys;
    std::uint32_t modifier_presses = 0;  // Ctrl and Alt together
};

// One pass of the poll (without its pause).
void poll_pass(App& app, KeyPollState& state);

// The thread body until stop is requested: a pass at each key, window and flag change, where the
// desktop tells them; every 25 ms (on the app's clock) where it does not.
void poll_single_key_hotkeys(App& app, std::stop_token stop);

}  // namespace orvane
