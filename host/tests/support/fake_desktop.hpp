#pragma once
// A desktop for tests: windows and processes that the test describes, a keyboard whose keys the
// test holds down, and a record of focus hand-overs and shortcut registrations. A log capture
// that keeps each line's target and level.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"
#include "platform/keyboard.hpp"
#include "platform/window_system.hpp"
#include "support/log_capture.hpp"

namespace orvane::testing {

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

class FakeWindowSystem final : public platform::WindowSystem {
public:
    std::uint64_t foreground_window() override {
        std::lock_guard g(lock);
        return foreground;
    }
    std::uint32_t window_process_id(std::uint64_t window) override {
        std::lock_guard g(lock);
        auto it = windows.find(window);
        return it == windows.end() ? 0 : it->second.pid;
    }
    std::optional<std::string> process_image_path(std::uint32_t pid) override {
        std::lock_guard g(lock);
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
    std::optional<platform::ScreenRect> monitor_rect(std::uint64_t) override {
        std::lock_guard g(lock);
        return monitor;
    }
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

    void set_foreground(std::uint64_t window) {
        std::lock_guard g(lock);
        foreground = window;
    }
    std::vector<std::string> take_calls() {
        std::lock_guard g(lock);
        return std::exchange(calls, {});
    }

    std::mutex lock;
    std::uint64_t foreground = 0;
    std::map<std::uint64_t, FakeWindow> windows;
    std::map<std::uint32_t, FakeProcess> processes;
    std::optional<platform::ScreenRect> monitor = platform::ScreenRect{0, 0, 1920, 1080};
    std::vector<std::string> calls;
    int image_queries = 0;
};

class FakeKeyboard final : public platform::Keyboard {
public:
    platform::KeysDown keys_down() override {
        std::lock_guard g(lock);
        return down;
    }
    bool is_registered(const platform::Shortcut& s) override {
        return std::find(registered.begin(), registered.end(), s) != registered.end();
    }
    std::expected<void, std::string> register_shortcut(const platform::Shortcut& s) override {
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
        ++unregister_all_calls;
        registered.clear();
        return {};
    }
    void set_shortcut_handler(std::function<void(const platform::Shortcut&, platform::ShortcutState)> h) override {
        handler = std::move(h);
    }

    void hold(std::initializer_list<std::uint32_t> vks, bool on = true) {
        std::lock_guard g(lock);
        for (auto vk : vks) down.set(vk, on);
    }
    void release_all() {
        std::lock_guard g(lock);
        down.reset();
    }

    std::mutex lock;
    platform::KeysDown down;
    std::vector<platform::Shortcut> registered;
    std::vector<platform::Shortcut> refused;
    int unregister_all_calls = 0;
    std::function<void(const platform::Shortcut&, platform::ShortcutState)> handler;
};

}  // namespace orvane::testing
