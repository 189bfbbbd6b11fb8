#pragma once
// A Shell that records what the host asks of it, for tests without a display. dispatch() runs
// tasks when the test calls run_pending(), like one turn of the main loop.
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell.hpp"

namespace orvane::testing {

struct EmittedEvent {
    std::string label;
    std::string event;
    std::string payload;
    bool operator==(const EmittedEvent&) const = default;
};

class RecordingShell : public platform::Shell {
public:
    // create_window fails this many times before it succeeds (for every label, or only for
    // `fail_label` when that is set).
    int fail_creations = 0;
    std::string fail_label;

    int run(std::function<void()> setup) override {
        setup();
        run_pending();
        return exit_code;
    }
    void quit(int code) override {
        std::lock_guard g(lock_);
        exit_code = code;
        quit_called = true;
    }
    void dispatch(std::function<void()> task) override {
        std::lock_guard g(lock_);
        pending_.push_back(std::move(task));
    }
    // Runs queued main-thread tasks, including those they queue.
    void run_pending() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard g(lock_);
                if (pending_.empty()) return;
                task = std::move(pending_.front());
                pending_.pop_front();
            }
            task();
        }
    }

    void set_default_icon(std::span<const std::uint8_t>) override {}
    std::expected<void, std::string> create_window(const platform::WindowOptions& o) override {
        calls.push_back("create " + o.label);
        if (fail_creations > 0 && (fail_label.empty() || fail_label == o.label)) {
            --fail_creations;
            windows_[o.label] = false;  // half made
            return std::unexpected(std::string("no display"));
        }
        windows_[o.label] = false;
        created.push_back(o);
        return {};
    }
    bool has_window(std::string_view label) const override { return windows_.contains(std::string(label)); }
    void destroy_window(std::string_view label) override {
        calls.push_back("destroy " + std::string(label));
        windows_.erase(std::string(label));
    }
    void show(std::string_view label) override {
        calls.push_back("show " + std::string(label));
        windows_[std::string(label)] = true;
    }
    void hide(std::string_view label) override {
        calls.push_back("hide " + std::string(label));
        windows_[std::string(label)] = false;
    }
    void unminimize(std::string_view label) override { calls.push_back("unminimize " + std::string(label)); }
    void focus(std::string_view label) override { calls.push_back("focus " + std::string(label)); }
    bool is_visible(std::string_view label) const override {
        auto it = windows_.find(std::string(label));
        return it != windows_.end() && it->second;
    }
    void emit(std::string_view label, std::string_view event, std::string payload) override {
        std::lock_guard g(lock_);
        events.push_back({std::string(label), std::string(event), std::move(payload)});
    }
    void emit_all(std::string_view event, std::string payload) override {
        std::lock_guard g(lock_);
        events.push_back({"*", std::string(event), std::move(payload)});
    }
    void set_command_handler(platform::CommandHandler h) override { handler = std::move(h); }
    void set_close_handler(std::function<void(std::string_view)> h) override { close_handler = std::move(h); }

    std::vector<EmittedEvent> take_events() {
        std::lock_guard g(lock_);
        return std::exchange(events, {});
    }

    std::vector<std::string> calls;
    std::vector<platform::WindowOptions> created;
    std::vector<EmittedEvent> events;
    platform::CommandHandler handler;
    std::function<void(std::string_view)> close_handler;
    int exit_code = 0;
    bool quit_called = false;

private:
    std::mutex lock_;
    std::deque<std::function<void()>> pending_;
    std::map<std::string, bool> windows_;
};

}  // namespace orvane::testing
