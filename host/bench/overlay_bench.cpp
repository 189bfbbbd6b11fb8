// What one pass of the game-window watch (every 100 ms) and of the key poll (every 25 ms) asks of
// the X11 desktop, on a real display with the game in front:
//   scripts/with-display sh -c 'build/fake-game/TheIsleClient-Win64-Shipping.exe & sleep 1;
//     xdotool search --name "The Isle" windowactivate --sync; build/host/orvane_bench --benchmark_filter=Desktop'
// Without a display the benchmarks report an error and measure nothing.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "overlay/game_watch.hpp"
#include "platform/x11_desktop.hpp"

namespace {

using orvane::platform::Desktop;

Desktop* desktop() {
    static std::unique_ptr<Desktop> instance = []() -> std::unique_ptr<Desktop> {
        if (!gtk_init_check(nullptr, nullptr)) return nullptr;
        auto opened = orvane::platform::open_x11_desktop();
        return opened ? std::move(*opened) : nullptr;
    }();
    return instance.get();
}

// The foreground window's executable decides whether it is the game (window_is_game).
bool foreground_is_game(Desktop& d) {
    auto window = d.foreground_window();
    auto pid = d.window_process_id(window);
    if (pid == 0 || pid == static_cast<std::uint32_t>(::getpid())) return false;
    auto path = d.process_image_path(pid);
    return path ? orvane::is_game_exe(*path) : orvane::is_game_window(d.window_names(window));
}

void DesktopForegroundIsGame(benchmark::State& state) {
    auto* d = desktop();
    if (!d) return state.SkipWithError("no X11 display");
    bool game = false;
    for (auto _ : state) benchmark::DoNotOptimize(game = foreground_is_game(*d));
    state.SetLabel(game ? "game in front" : "no game in front");
}
BENCHMARK(DesktopForegroundIsGame);

// A steady watch pass with the game in front: the foreground, the game test and its client area.
void DesktopWatchPass(benchmark::State& state) {
    auto* d = desktop();
    if (!d) return state.SkipWithError("no X11 display");
    for (auto _ : state) {
        bool game = foreground_is_game(*d);
        if (game) benchmark::DoNotOptimize(d->client_rect(d->foreground_window()));
    }
}
BENCHMARK(DesktopWatchPass);

// A poll pass with the game in front: the game test and the keyboard's state.
void DesktopPollPass(benchmark::State& state) {
    auto* d = desktop();
    if (!d) return state.SkipWithError("no X11 display");
    for (auto _ : state) {
        if (foreground_is_game(*d)) benchmark::DoNotOptimize(d->keys_down());
    }
}
BENCHMARK(DesktopPollPass);

void DesktopParts(benchmark::State& state) {
    auto* d = desktop();
    if (!d) return state.SkipWithError("no X11 display");
    auto window = d->foreground_window();
    auto pid = d->window_process_id(window);
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: benchmark::DoNotOptimize(d->foreground_window()); break;
            case 1: benchmark::DoNotOptimize(d->window_process_id(window)); break;
            case 2: benchmark::DoNotOptimize(d->process_image_path(pid)); break;
            case 3: benchmark::DoNotOptimize(d->keys_down()); break;
            case 4: benchmark::DoNotOptimize(d->client_rect(window)); break;
        }
    }
    static const char* const kNames[] = {"foreground_window", "window_process_id", "process_image_path",
                                         "keys_down", "client_rect"};
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(DesktopParts)->DenseRange(0, 4);

}  // namespace
