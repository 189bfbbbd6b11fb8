#pragma once
// The overlay's interactive modes (edit, big map, menu): the one switch that keeps the flags,
// focus, click-through and the mode events in step.
#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>

#include "kernel/app.hpp"

namespace orvane {

enum class OverlayMode { edit, bigmap, menu };

inline constexpr std::string_view kOverlayLabel = "overlay";
// Click-through returns this long after the last mode ends.
inline constexpr std::chrono::milliseconds kClickThroughDelay{300};

std::atomic<bool>& mode_flag(OverlayMode mode);
std::string_view mode_event(OverlayMode mode);
// Edit, big map or menu is on (read in that order).
bool any_mode();

// Any thread. Switches one mode; only the caller whose exchange changed the flag acts, and an
// unchanged flag does nothing at all. Every change emits the mode's event to all windows. When
// the change is the first mode beginning (entering) or the last one ending (leaving):
//   entering: the overlay may take the focus, the window in front is saved, click-through goes
//             off, and the overlay is raised and given the keyboard focus and the keyboard grab
//             (once it is shown);
//   leaving:  the overlay may no longer take the focus, lets go of the keyboard, the saved
//             window gets the focus back
//             (with restore_focus), and click-through comes back 300 ms later if no mode began
//             meanwhile.
// The window steps run on the main thread in the order of the flag changes: changes are
// serialised, so of two concurrent calls for different modes only one sees the edge.
// Returns whether this call changed the mode.
bool set_overlay_mode(App& app, OverlayMode mode, bool on, bool restore_focus);

// Main thread: click-through on the overlay while no mode is on, off otherwise.
void apply_click_through(App& app);

// Main thread. While a mode is on and the overlay is shown, raises the overlay and gives it the
// keyboard focus and the keyboard grab, once per run of modes (MODE_ENTERED_MS stays the time the
// run began). A hidden overlay cannot take the focus: the game watch calls this again once it has
// shown it.
void focus_overlay_for_mode(App& app);

// Edit mode, only while signed in; then the Escape shortcut follows.
void set_edit_mode(App& app, bool on);

// Any thread (the work runs on the main thread): keeps the global shortcut "Escape" registered
// exactly while the overlay is shown and a mode is on.
void sync_escape_shortcut(App& app);

// Makes the overlay follow the session watch: a sign-out leaves every mode (the menu without
// handing the focus back to anyone).
void overlay_follow_session(App& app);

// This process runs with raised rights (as root here). Computed once.
bool launcher_elevated();
// Tests: this process counts as elevated or not, whatever it runs as; none: as it runs.
void override_launcher_elevated(std::optional<bool> elevated);

// The game runs elevated while this program does not, and the notice was not dismissed.
bool elevated_notice_due();

}  // namespace orvane
