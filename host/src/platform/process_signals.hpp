#pragma once
// Signals and the loss of the display: nothing a desktop or a user sends ends the program out of
// order. SIGTERM, SIGINT and SIGHUP quit through the main loop (the shell watches them); SIGUSR1
// and SIGUSR2 mean nothing to this program and are noted in the log, nothing more; a lost X
// display closes down with what needs no display (pending saves written, the log flushed) and ends
// with kDisplayLostExit.
#include <functional>

namespace orvane::platform {

// The exit status after the X display was lost: like a main window that cannot be made, the
// program has no window left to run.
inline constexpr int kDisplayLostExit = 1;

// Call before any thread starts. Moves the script engine's own thread-suspension signal off
// SIGUSR1 (JSC_SIGNAL_FOR_GC, unless the user set it), so a SIGUSR1 from outside never reaches
// the engine's handler on a thread it did not suspend; then notes SIGUSR1 and SIGUSR2 in the log
// instead of ending on them.
void prepare_process_signals();

// What runs, on whichever thread found the display gone, before the process ends: the parts of
// closing down that need no display. Empty: none. Set and cleared by the start-up wiring.
void set_display_lost_close_down(std::function<void()> close_down);

// Replaces GDK's handler of a lost X connection (which ends the process at once, with nothing
// written) by one that logs the loss, runs the close-down above and ends with kDisplayLostExit.
// The shell calls this once GTK has opened the display.
void install_display_loss_handler();

}  // namespace orvane::platform
