#pragma once
// Process-wide flags, times and cells shared by threads and tasks without a lock. Mode flags
// change only through set_overlay_mode, by atomic exchange, so only the caller that changed a
// mode acts on the change.
#include <atomic>
#include <cstdint>

#include "core/guarded.hpp"
#include "core/time.hpp"

namespace orvane {

inline std::atomic<bool> OVERLAY_EDIT{false};
inline std::atomic<bool> OVERLAY_BIGMAP{false};
inline std::atomic<bool> OVERLAY_MENU{false};
inline std::atomic<bool> OVERLAY_TYPING{false};
// The overlay page holds the next Escape (a card open over the menu), so it closes that first.
inline std::atomic<bool> OVERLAY_ESCAPE_CLAIMED{false};
inline std::atomic<bool> OVERLAY_VISIBLE{false};
inline std::atomic<bool> LOGGED_IN{false};
inline std::atomic<bool> GAME_ELEVATED{false};
inline std::atomic<bool> ELEVATED_NOTICE_DISMISSED{false};
inline std::atomic<bool> SHOW_WITHOUT_GAME{false};
inline std::atomic<bool> CRASH_REPORTS_ENABLED{true};
inline std::atomic<std::uint64_t> LAST_OVERLAY_PONG_MS{0};
inline std::atomic<std::uint64_t> MODE_ENTERED_MS{0};
// The overlay has taken the keyboard focus in the current run of modes and has not been hidden
// since. A mode begun while the overlay is hidden gets it only once the game watch shows the
// overlay; the automatic exit waits for it, so a mode never ends for a focus it has not had yet.
inline std::atomic<bool> MODE_FOCUSED{false};
inline std::atomic<std::uint64_t> MODE_LEFT_MS{0};
// The X11 window that had the focus when a mode was entered; 0 for none.
inline std::atomic<std::uint64_t> SAVED_FOREGROUND{0};
inline SetOnce<bool> LAUNCHER_ELEVATED;
inline SetOnce<std::uint64_t> START_TIME_MS;

// The single-key poll and the game-window watch sleep until something they read changes. Whoever
// changes a mode, typing in the overlay, the sign-in, showing without the game or the hotkeys
// calls flags_changed() after the change.
void flags_changed();

// While it lives, every flags_changed() wakes `wake`.
class FlagsWatch {
public:
    explicit FlagsWatch(WakeSignal& wake);
    ~FlagsWatch();
    FlagsWatch(const FlagsWatch&) = delete;
    FlagsWatch& operator=(const FlagsWatch&) = delete;

private:
    WakeSignal& wake_;
};

}  // namespace orvane
