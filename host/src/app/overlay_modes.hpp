#pragma once
// The overlay's interactive modes (edit, big map, menu): the one switch that keeps the flags,
// focus, click-through and the mode events in step.
#include <atomic>
#include <chrono>
#include <string_view>

#include "app/app.hpp"

namespace orvane {

enum class OverlayMode { edit, bigmap, menu };

std::atomic<bool>& mode_flag(OverlayMode mode);
std::string_view mode_event(OverlayMode mode);
bool any_mode();

// Switches one mode. Only the caller whose exchange changed the flag acts: entering the first
// mode makes the overlay activatable, remembers the focused window, turns click-through off and
// focuses the overlay; leaving the last one gives the focus back (with restore_focus) and turns
// click-through on again `click_through_delay` later if still no mode is on. Every change emits
// the mode's event to all windows. Returns whether this call changed the mode.
bool set_overlay_mode(App& app, OverlayMode mode, bool on, bool restore_focus,
                      std::chrono::milliseconds click_through_delay = std::chrono::milliseconds(300));

// Edit mode, only while signed in.
void set_edit_mode(App& app, bool on);

// Keeps the Escape shortcut registered exactly while the overlay is shown and a mode is on.
// The shortcut facility comes with the hotkeys; until then this does nothing.
void sync_escape_shortcut(App& app);

// This process runs with raised rights (as root here). Computed once.
bool launcher_elevated();

// The game runs elevated while this program does not, and the notice was not dismissed.
bool elevated_notice_due();

}  // namespace orvane
