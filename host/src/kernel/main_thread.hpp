#pragma once
// The features' steps on the main thread. Windows, the focus hand-over and the keyboard's grabs
// take calls there only; a feature that decides on another thread (the game-window watch, the key
// poll, a command) names the step, and the step runs there with the app, through the shell's one
// dispatcher, so that steps and events keep one order.
#include <chrono>
#include <functional>

#include "kernel/app.hpp"

namespace orvane {

using MainThreadStep = std::function<void(App&)>;

// `step` runs on the main thread after everything asked of it before, wherever the caller runs
// (on the main thread too: not before the current step has ended).
inline void queue_on_main_thread(App& app, MainThreadStep step) {
    app.shell.dispatch([&app, step = std::move(step)] { step(app); });
}

// The same once `delay` has passed.
inline void queue_on_main_thread(App& app, std::chrono::milliseconds delay, MainThreadStep step) {
    app.shell.dispatch_after(delay, [&app, step = std::move(step)] { step(app); });
}

// `task` runs at once when the caller is on the main thread; from any other thread, as
// dispatch() has it.
inline void run_on_main_thread(platform::Shell& shell, std::function<void()> task) {
    if (shell.is_main_thread()) {
        task();
    } else {
        shell.dispatch(std::move(task));
    }
}

// `step` runs at once when the caller is on the main thread, else as queue_on_main_thread has it.
inline void run_on_main_thread(App& app, MainThreadStep step) {
    run_on_main_thread(app.shell, [&app, step = std::move(step)] { step(app); });
}

}  // namespace orvane
