#pragma once
// A Shell that records what the host asks of it, for tests without a display. dispatch() runs
// tasks when the test calls run_pending(), like one turn of the main loop; dispatch_after() tasks
// run when the test moves the shell's time with advance(). The thread that made the shell is its
// main thread.
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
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
    void dispatch_after(std::chrono::milliseconds delay, std::function<void()> task) override {
        std::lock_guard g(lock_);
        delayed_.push_back({now_ + delay, next_delayed_++, std::move(task)});
    }
    bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
    // The monitor that window_monitor reports for a window that exists.
    std::optional<platform::MonitorInfo> monitor;
    std::optional<platform::MonitorInfo> window_monitor(std::string_view label, std::chrono::milliseconds) override {
        if (!windows_.contains(std::string(label))) return std::nullopt;
        return monitor;
    }
    std::uint64_t native_window(std::string_view label) const override {
        std::lock_guard g(lock_);
        auto it = native_ids.find(std::string(label));
        return it == native_ids.end() ? 0 : it->second;
    }
    // Moves the shell's time: runs the delayed tasks that fall due, in time order, each followed
    // by the main-thread tasks it queued.
    void advance(std::chrono::milliseconds by) {
        std::chrono::milliseconds until;
        {
            std::lock_guard g(lock_);
            until = now_ + by;
        }
        run_pending();
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard g(lock_);
                auto due = std::min_element(delayed_.begin(), delayed_.end(), [](const Delayed& a, const Delayed& b) {
                    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
                });
                if (due == delayed_.end() || due->due > until) {
                    now_ = until;
                    break;
                }
                now_ = due->due;
                task = std::move(due->task);
                delayed_.erase(due);
            }
            task();
            run_pending();
        }
    }
    std::size_t delayed_count() {
        std::lock_guard g(lock_);
        return delayed_.size();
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
        {
            std::lock_guard g(lock_);
            native_ids.try_emplace(o.label, 0x1000 + native_ids.size() + 1);
        }
        return {};
    }
    bool has_window(std::string_view label) const override { return windows_.contains(std::string(label)); }
    void destroy_window(std::string_view label) override {
        calls.push_back("destroy " + std::string(label));
        windows_.erase(std::string(label));
        std::lock_guard g(lock_);
        native_ids.erase(std::string(label));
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
    void minimize(std::string_view label) override { calls.push_back("minimize " + std::string(label)); }
    void focus(std::string_view label, std::string_view startup_id) override {
        calls.push_back("focus " + std::string(label) + (startup_id.empty() ? "" : " " + std::string(startup_id)));
    }
    bool is_visible(std::string_view label) const override {
        auto it = windows_.find(std::string(label));
        return it != windows_.end() && it->second;
    }
    void set_geometry(std::string_view label, const platform::ScreenRect& r) override {
        calls.push_back("geometry " + std::string(label) + " " + std::to_string(r.left) + " " + std::to_string(r.top) +
                        " " + std::to_string(r.right) + " " + std::to_string(r.bottom));
    }
    void set_click_through(std::string_view label, bool on) override {
        calls.push_back("click_through " + std::string(label) + (on ? " on" : " off"));
    }
    void set_accept_focus(std::string_view label, bool accept) override {
        calls.push_back("accept_focus " + std::string(label) + (accept ? " true" : " false"));
    }
    void raise(std::string_view label) override { calls.push_back("raise " + std::string(label)); }
    void set_keyboard_grab(std::string_view label, bool on) override {
        calls.push_back("keyboard_grab " + std::string(label) + (on ? " on" : " off"));
    }
    std::expected<void, std::string> create_tray(platform::TrayOptions options) override {
        calls.push_back("create_tray");
        if (tray_error) return std::unexpected(*tray_error);
        tray = std::move(options);
        return {};
    }

    bool tray_shown() const override { return tray_host; }

    void emit(std::string_view label, std::string_view event, std::string payload) override {
        std::lock_guard g(lock_);
        events.push_back({std::string(label), std::string(event), std::move(payload)});
    }
    void emit_all(std::string_view event, std::string payload) override {
        std::lock_guard g(lock_);
        events.push_back({"*", std::string(event), std::move(payload)});
    }
    void set_command_handler(platform::CommandHandler h) override { handler = std::move(h); }
    void set_route(std::string prefix, platform::RouteHandler h) override { routes[std::move(prefix)] = std::move(h); }
    void set_close_handler(std::function<void(std::string_view)> h) override { close_handler = std::move(h); }
    void set_page_lost_handler(std::function<void(std::string_view, std::string_view)> h) override {
        page_lost_handler = std::move(h);
    }
    void set_page_loading_handler(std::function<void(std::string_view)> h) override {
        page_loading_handler = std::move(h);
    }
    // A window's page starts loading again, as a reload or the shell after a lost web process does.
    void load_page_again(std::string_view label) {
        if (page_loading_handler) page_loading_handler(label);
    }
    void set_sight_handler(std::function<void(std::string_view, bool)> h) override { sight_handler = std::move(h); }
    // A window goes out of sight or comes back, as the desktop tells the shell.
    void tell_sight(std::string_view label, bool in_sight) {
        if (sight_handler) sight_handler(label, in_sight);
    }
    // Web processes as the GTK shell keeps them: a renewed page's new process has not composited.
    bool page_composited(std::string_view label) const override { return composited.contains(std::string(label)); }
    void renew_page(std::string_view label) override {
        renewed.emplace_back(label);
        composited.erase(std::string(label));
    }

    std::vector<EmittedEvent> take_events() {
        std::lock_guard g(lock_);
        return std::exchange(events, {});
    }

    // Calls on windows and the tray, in order ("show overlay", "click_through overlay on", ...).
    std::vector<std::string> calls;
    std::map<std::string, std::uint64_t> native_ids;  // given to each window as it is created
    std::optional<std::string> tray_error;            // create_tray fails with this text
    std::optional<platform::TrayOptions> tray;
    bool tray_host = true;  // whether a tray on the desktop shows the icon
    std::vector<platform::WindowOptions> created;
    std::vector<EmittedEvent> events;
    platform::CommandHandler handler;
    std::map<std::string, platform::RouteHandler> routes;
    std::function<void(std::string_view)> close_handler;
    std::function<void(std::string_view, std::string_view)> page_lost_handler;
    std::function<void(std::string_view)> page_loading_handler;
    std::function<void(std::string_view, bool)> sight_handler;
    std::set<std::string> composited;  // the windows whose page has composited since its process started
    std::vector<std::string> renewed;   // the windows whose page got a new web process, in order
    int exit_code = 0;
    bool quit_called = false;

private:
    struct Delayed {
        std::chrono::milliseconds due;
        std::uint64_t seq;
        std::function<void()> task;
    };
    std::thread::id main_thread_ = std::this_thread::get_id();
    mutable std::mutex lock_;
    std::deque<std::function<void()>> pending_;
    std::vector<Delayed> delayed_;
    std::chrono::milliseconds now_{0};
    std::uint64_t next_delayed_ = 0;
    std::map<std::string, bool> windows_;
};

}  // namespace orvane::testing
