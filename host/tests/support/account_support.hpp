#pragma once
// Helpers for the account tests: environment variables set for one test, a recording voice
// handle, a sleep that the test releases step by step, a captured log, and running a task to its
// end from the test thread.
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/session_upkeep.hpp"
#include "core/async.hpp"
#include "core/log.hpp"
#include "core/watch.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "voice/handle.hpp"

namespace orvane::testing {

class RecordingVoice final : public VoiceHandle {
public:
    void start(std::string url, std::string token) override { record("start " + url + " " + token); }
    void stop() override { record("stop"); }
    void set_config(const VoiceSettings&, std::string ptt_key) override { record("config " + ptt_key); }
    std::vector<std::string> take() {
        std::lock_guard g(lock_);
        return std::exchange(calls_, {});
    }

private:
    void record(std::string call) {
        std::lock_guard g(lock_);
        calls_.push_back(std::move(call));
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

// An AsyncSleep that returns only when the test releases it: sleeps are numbered from 1 in the
// order they begin, and release(n) lets the first n of them end.
class StepSleeper {
public:
    AsyncSleep function() {
        return [this](std::chrono::milliseconds d) { return sleep(d); };
    }
    // Blocks (real time) until `n` sleeps have begun.
    bool await_started(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock g(lock_);
        return cv_.wait_for(g, limit, [&] { return durations_.size() >= n; });
    }
    void release(std::uint64_t n) { gate_.send(n); }
    std::vector<std::chrono::milliseconds> durations() {
        std::lock_guard g(lock_);
        return durations_;
    }

private:
    Task<void> sleep(std::chrono::milliseconds d) {
        std::uint64_t index = 0;
        {
            std::lock_guard g(lock_);
            durations_.push_back(d);
            index = durations_.size();
        }
        cv_.notify_all();
        for (;;) {
            auto [released, version] = gate_.borrow();
            if (released >= index) co_return;
            auto changed = gate_.changed(version);
            co_await std::move(changed);
        }
    }
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<std::chrono::milliseconds> durations_;
    Watch<std::uint64_t> gate_{0};
};

// Runs a task on the runtime and waits (real time, at most `limit`) for its result.
template <class T>
T run_task(Runtime& runtime, Task<T> task, std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto future = asio::co_spawn(runtime.executor(), std::move(task), asio::use_future);
    if (future.wait_for(limit) != std::future_status::ready) throw std::runtime_error("the task did not end in time");
    return future.get();
}

}  // namespace orvane::testing
