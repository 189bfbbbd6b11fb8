#pragma once
// Two actions on one key leave one of them dead: the host registers one shortcut per key, and a
// push-to-talk key that is also an overlay hotkey fires that hotkey whenever the player speaks.
// The pages refuse such a key when it is captured; a save refuses it too, so no window and no
// hand-made request can store it.
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.hpp"

namespace orvane {

struct HotkeyClash {
    std::string key;          // the key text the save asked for
    std::string_view holder;  // the name the player reads for the action that already has it
    bool operator==(const HotkeyClash&) const = default;
};

// Whether two key texts name the same key: by the shortcut they stand for when both read as one
// ("ctrl + shift+o" is "Ctrl+Shift+O"), else by their trimmed text ignoring case. An empty text
// is no key.
bool same_hotkey(std::string_view a, std::string_view b);

// The first key that `after` moves onto an action while another action holds it, looking at the
// actions in the pages' order (push-to-talk first, then the overlay's rows). A clash that `before`
// already had and that the save leaves as it is does not count, so an old file with one cannot
// block every later save.
std::optional<HotkeyClash> find_hotkey_clash(const Hotkeys& before, const Hotkeys& after);

// The refusal as the player reads it, the same sentence the pages show.
std::string hotkey_clash_text(const HotkeyClash& clash);

}  // namespace orvane
