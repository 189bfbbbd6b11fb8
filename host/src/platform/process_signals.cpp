#include "platform/process_signals.hpp"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <glib-unix.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/log.hpp"

namespace orvane::platform {

namespace {

// The engine suspends its threads with this signal instead of SIGUSR1; nothing else in the
// program, the desktop or the system sends it to a desktop program.
constexpr int kEngineSuspendSignal = SIGPWR;

struct DisplayLoss {
    std::mutex lock;
    std::function<void()> close_down;
};

DisplayLoss& display_loss() {
    static DisplayLoss* state = new DisplayLoss;  // never destroyed: the display may go during exit
    return *state;
}

gboolean note_signal(gpointer name) {
    log::info(log::kLib, "{} received: this program takes no action on it", static_cast<const char*>(name));
    return G_SOURCE_CONTINUE;
}

// Xlib calls this on the thread whose call found the connection gone, and ends the process itself
// should it return. The first thread here closes down and ends the process; any other waits for
// that, and the same thread coming back (a close-down step that touched the display) ends at once.
int on_display_lost(Display* display) {
    static std::atomic<std::thread::id> closing{};
    std::thread::id none{};
    if (!closing.compare_exchange_strong(none, std::this_thread::get_id())) {
        if (none == std::this_thread::get_id()) {
            log::flush();
            ::_exit(kDisplayLostExit);
        }
        for (;;) ::pause();
    }
    log::error(log::kLib, "the connection to the X display {} was lost; closing down",
               display ? DisplayString(display) : "(unknown)");
    std::function<void()> close_down;
    {
        std::lock_guard g(display_loss().lock);
        close_down = display_loss().close_down;
    }
    if (close_down) close_down();
    log::info(log::kLib, "stopped, exit code {}", kDisplayLostExit);
    log::flush();
    ::_exit(kDisplayLostExit);
}

// The engine takes its suspension signal from JSConfigureSignalForGC (exported, though its
// declaration is not installed) before it starts; an engine without it reads JSC_SIGNAL_FOR_GC,
// which its option parser also reads and calls invalid on the terminal. A signal the user chose
// stands.
void move_engine_signal() {
    if (std::getenv("JSC_SIGNAL_FOR_GC")) return;
    using Configure = bool (*)(int);
    if (auto configure = reinterpret_cast<Configure>(::dlsym(RTLD_DEFAULT, "JSConfigureSignalForGC"))) {
        if (configure(kEngineSuspendSignal)) return;
    }
    ::setenv("JSC_SIGNAL_FOR_GC", std::to_string(kEngineSuspendSignal).c_str(), 0);
}

}  // namespace

void prepare_process_signals() {
    move_engine_signal();
    static constexpr const char* kNames[] = {"SIGUSR1", "SIGUSR2"};
    g_unix_signal_add(SIGUSR1, &note_signal, const_cast<char*>(kNames[0]));
    g_unix_signal_add(SIGUSR2, &note_signal, const_cast<char*>(kNames[1]));
}

void set_display_lost_close_down(std::function<void()> close_down) {
    std::lock_guard g(display_loss().lock);
    display_loss().close_down = std::move(close_down);
}

void install_display_loss_handler() { XSetIOErrorHandler(&on_display_lost); }

}  // namespace orvane::platform
