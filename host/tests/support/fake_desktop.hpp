/*
 * Two fakes answer from plain fields that the test sets: one for windows and processes, one for
 * keys and shortcuts. The test's changes go through methods that update the state under the fake's
 * lock, count the change in an optional LookStamp, and wake the watchers after the lock is
 * released. Code under test may thus poll or watch from its own thread while the test changes
 * things. Focus requests and shortcut registrations are kept for the test to read afterwards.
 */
#pragma once
// A desktop for tests: windows and processes that the test describes, a keyboard whose keys the
// test holds down, and a record of focus hand-overs and shortcut registrations. With `tells` set
// before anyone watches, each also tells its watchers of the changes made through it, as the X
// desktop does. A log capture that keeps each line's target and level.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "core/time.hpp"
#include "platform/keyboard.hpp"
#include "platform/window_system.hpp"
#include "support/log_capture.hpp"

namespace orvane::testing {

// A listed process is not elevated unless the test says so; a pid that is not listed has unknown
// elevation instead.
struct FakeProcess {
    std::optional<std::string> image;  // none: cannot be read
    platform::Elevation elevation = platform::Elevation::no;
};

struct FakeWindow {
    std::uint32_t pid = 0;
    platform::WindowNames names;
    std::optional<platform::ScreenRect> client;
    std::optional<platform::WindowLayout> layout;
};

// The watchers of one fake, woken after each change the test makes through it.
class FakeWatchers {
public:
    // A false return means no wake will come, so the caller has to look by itself. The flag is
    // read only here, and setting it later does not add a watcher that was turned away.
    bool add(WakeSignal& wake) {
        if (!tells) return false;
        signals_.add(wake);
        return true;
    }
    void remove(WakeSignal& wake) { signals_.remove(wake); }
    void wake() { signals_.wake_all(); }
    std::size_t count() const { return signals_.size(); }
    bool tells = false;

private:
    WakeSignals signals_;
};

// Tells a test that a loop looked at the desktop after a change: the fakes count the changes
// made through them, and each look records the count it saw.
struct LookStamp {
    // A test makes a change and waits until seen reaches changes. With changes at 2 and seen at 1,
    // the last look came before the second change. Both are atomic, so the test can read them
    // without a fake's lock.
    std::atomic<int> changes{0};
    std::atomic<int> seen{0};
    void look() { seen.store(changes.load()); }
};

class FakeWindowSystem final : public platform::WindowSystem {
public:
    // The look is recorded under the same lock that set_foreground() holds while it changes the
    // window and the count. A look that records a change therefore also returns its result.
    std::uint64_t foreground_window() override {
        std::lock_guard g(lock);
        if (stamp) stamp->look();
        return foreground;
    }
    std::uint32_t window_process_id(std::uint64_t window) override {
        std::lock_guard g(lock);
        auto it = windows.find(window);
        return it == windows.end() ? 0 : it->second.pid;
    }
    std::optional<std::string> process_image_path(std::uint32_t pid) override {
        std::lock_guard g(lock);
        // Counted before the lookup, so queries for unknown pids count too. A test can tell from
        // this whether a path was asked for again.
        ++image_queries;
        auto it = processes.find(pid);
        return it == processes.end() ? std::nullopt : it->second.image;
    }
    platform::Elevation process_elevation(std::uint32_t pid) override {
        std::lock_guard g(lock);
        auto it = processes.find(pid);
        return it == processes.end() ? platform::Elevation::unknown : it->second.elevation;
    }
    platform::WindowNames window_names(std::uint64_t window) override {
        std::lock_guard g(lock);
        auto it = windows.find(window);
        return it == windows.end() ? platform::WindowNames{} : it->second.names;
    }
    // None has two causes here: the window is unknown, or it is known but has no client area set.
    std::optional<platform::ScreenRect> client_rect(std::uint64_t window) override {
        std::lock_guard g(lock);
        auto it = windows.find(window);
        return it == windows.end() ? std::nullopt : it->second.client;
    }
    std::optional<platform::WindowLayout> window_layout(std::uint64_t window) override {
        std::lock_guard g(lock);
        auto it = windows.find(window);
        return it == windows.end() ? std::nullopt : it->second.layout;
    }
    // One monitor serves all windows; the handle is ignored.
    std::optional<platform::ScreenRect> monitor_rect(std::uint64_t) override {
        std::lock_guard g(lock);
        return monitor;
    }
    // The focus moves at once and always succeeds. Unlike set_foreground(), this neither counts a
    // change nor wakes the watchers, because the code under test made it and not the test.
    void focus_window(std::uint64_t window) override {
        std::lock_guard g(lock);
        calls.push_back("focus " + std::to_string(window));
        foreground = window;
    }
    void activate_window(std::uint64_t window) override {
        std::lock_guard g(lock);
        calls.push_back("activate " + std::to_string(window));
        foreground = window;
    }
    // Only recorded; the foreground window stays as it is.
    void confirm_focus(std::uint64_t window) override {
        std::lock_guard g(lock);
        calls.push_back("confirm " + std::to_string(window));
    }

    bool watch_windows(WakeSignal& wake) override { return watchers.add(wake); }
    void unwatch_windows(WakeSignal& wake) override { watchers.remove(wake); }

    void set_foreground(std::uint64_t window) {
        {
            std::lock_guard g(lock);
            foreground = window;
            if (stamp) ++stamp->changes;
        }
        // Called after the lock is let go, so a woken thread can query the fake without waiting
        // for this one. The mutex is not recursive, so a query from this thread under the lock
        // would hang.
        watchers.wake();
    }
    // The window's client area changes (none: it is gone).
    void set_client(std::uint64_t window, std::optional<platform::ScreenRect> client) {
        {
            std::lock_guard g(lock);
            // An unknown window is created here with pid 0 and no names.
            if (client) windows[window].client = client;
            else windows.erase(window);
            if (stamp) ++stamp->changes;
        }
        watchers.wake();
    }
    // Empties the record as it returns it, so each call gives only what happened since the one
    // before.
    std::vector<std::string> take_calls() {
        std::lock_guard g(lock);
        return std::exchange(calls, {});
    }

    // Take this when reading or changing the fields directly while another thread uses the fake,
    // and let go before calling its methods, which lock it themselves.
    std::mutex lock;
    std::uint64_t foreground = 0;
    std::map<std::uint64_t, FakeWindow> windows;
    std::map<std::uint32_t, FakeProcess> processes;
    std::optional<platform::ScreenRect> monitor = platform::ScreenRect{0, 0, 1920, 1080};
    std::vector<std::string> calls;
    int image_queries = 0;
    // Not owned: it must outlive its use here. Left null, looks and changes are not counted.
    LookStamp* stamp = nullptr;  // foreground_window() looks
    FakeWatchers watchers;
};

class FakeKeyboard final : public platform::Keyboard {
public:
    platform::KeysDown keys_down() override {
        std::lock_guard g(lock);
        if (stamp) stamp->look();
        return down;
    }
    // The shortcut methods and their lists take no lock, unlike the key state, so use them from
    // one thread at a time.
    bool is_registered(const platform::Shortcut& s) override {
        return std::find(registered.begin(), registered.end(), s) != registered.end();
    }
    std::expected<void, std::string> register_shortcut(const platform::Shortcut& s) override {
        // Refusal is checked first, so a shortcut in both lists is reported as held by another
        // program. The check after it keeps each shortcut in the list at most once.
        if (std::find(refused.begin(), refused.end(), s) != refused.end()) {
            return std::unexpected(std::string("held by another program"));
        }
        if (is_registered(s)) return std::unexpected(std::string("registered already"));
        registered.push_back(s);
        return {};
    }
    std::expected<void, std::string> unregister_shortcut(const platform::Shortcut& s) override {
        auto it = std::find(registered.begin(), registered.end(), s);
        if (it == registered.end()) return std::unexpected(std::string("not registered"));
        registered.erase(it);
        return {};
    }
    std::expected<void, std::string> unregister_all() override {
        // Counts calls even when nothing was registered.
        ++unregister_all_calls;
        registered.clear();
        return {};
    }
    // The handler is only stored. Registering or holding keys does not call it; the test does so
    // itself through the field.
    void set_shortcut_handler(std::function<void(const platform::Shortcut&, platform::ShortcutState)> h) override {
        handler = std::move(h);
    }

    bool watch_keys(WakeSignal& wake) override { return watchers.add(wake); }
    void unwatch_keys(WakeSignal& wake) override { watchers.remove(wake); }
    std::optional<platform::KeyPresses> key_presses() override {
        std::lock_guard g(lock);
        return presses;
    }

    // Presses are counted once `presses` is set (as a keyboard with raw key events does).
    void hold(std::initializer_list<std::uint32_t> vks, bool on = true) {
        {
            std::lock_guard g(lock);
            for (auto vk : vks) {
                // Only a key going from up to down counts, so this must run before the state is
                // set. Holding key 65 twice in a row gives one press; with a release between them
                // it gives two.
                if (presses && on && !down[vk]) ++(*presses)[vk];
                down.set(vk, on);
            }
            if (stamp) ++stamp->changes;
        }
        watchers.wake();
    }
    // Pressed and let go again before anyone looks.
    void tap(std::initializer_list<std::uint32_t> vks) {
        {
            // The down state is not touched, so keys_down() never shows a tap. It is visible only
            // in the press counts, and if presses is unset only the change count and the wake
            // remain.
            std::lock_guard g(lock);
            for (auto vk : vks) {
                if (presses && !down[vk]) ++(*presses)[vk];
            }
            if (stamp) ++stamp->changes;
        }
        watchers.wake();
    }
    void release_all() {
        {
            std::lock_guard g(lock);
            // Press counts stay, since letting go is not a press.
            down.reset();
            if (stamp) ++stamp->changes;
        }
        watchers.wake();
    }

    std::mutex lock;
    platform::KeysDown down;
    // While this is none, key_presses() answers none and no press is counted. Set it before the
    // first press that should count.
    std::optional<platform::KeyPresses> presses;
    std::vector<platform::Shortcut> registered;
    std::vector<platform::Shortcut> refused;
    int unregister_all_calls = 0;
    std::function<void(const platform::Shortcut&, platform::ShortcutState)> handler;
    LookStamp* stamp = nullptr;  // keys_down() looks
    FakeWatchers watchers;
};

}  // namespace orvane::testing
