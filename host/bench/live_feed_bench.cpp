// The live feed end to end on loopback: a fake service pushes 10,000 "pos" messages over one open
// connection, and the feed reads, decodes, writes and emits each to the pages' emitter.
//
//   LiveFeed/10000        items_per_second: messages delivered per second of wall time
//                         host_cpu_us_per_msg: the process's CPU time per message, without the
//                         service thread's own sending
//                         service_cpu_us_per_msg: the service thread's CPU time per message
#include <benchmark/benchmark.h>

#include <time.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "auth/session.hpp"
#include "fake_service.hpp"
#include "live/feed.hpp"
#include "support/test_app.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;

constexpr std::string_view kPos =
    R"({"type":"pos","t":1734000123456,"steamId":"76561198000000001",)"
    R"("pos":{"x":-123456.78,"y":234567.89,"z":12345.6,"yaw":87.5},)"
    R"("health":[850.5,1000],"stamina":[420,600],)"
    R"("injury":{"fractured":false,"bleeding":0.35,"bleedPct":12.5},)"
    R"("bone":[95,100],"blood":[4800,5000],"oxygen":[100,100],"boneZone":"legs"})";

// The clock decides whose time is read: CLOCK_PROCESS_CPUTIME_ID sums all threads of the process,
// CLOCK_THREAD_CPUTIME_ID covers only the calling thread. 2 s and 500,000,000 ns give 2.5.
double cpu_seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Counts live://msg and wakes the benchmark when the expected number has arrived.
class CountingShell final : public testing::RecordingShell {
public:
    void emit_all(std::string_view event, std::string payload) override {
        if (event != "live://msg") return testing::RecordingShell::emit_all(event, std::move(payload));
        // Tests for equality, so a burst notifies once, not for each message. `target` must
        // therefore be set before the messages are sent: a count that has already passed it never
        // matches. Taking the lock before notifying keeps the wake-up from falling between the
        // waiter's test and its sleep.
        if (++count == target.load()) {
            std::lock_guard g(lock);
            cv.notify_all();
        }
    }
    void wait_for(std::uint64_t n) {
        std::unique_lock g(lock);
        cv.wait(g, [&] { return count.load() >= n; });
    }
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> target{0};
    std::mutex lock;
    std::condition_variable cv;
};

// The service's side: sends a burst of messages whenever asked, and records its CPU time.
class Pusher {
public:
    // Runs as the websocket handler and keeps the connection open between bursts, until stop() is
    // called.
    void serve(fake::WsConnection& c) {
        c.accept();
        {
            std::lock_guard g(lock_);
            open_ = true;
        }
        cv_.notify_all();
        for (;;) {
            std::unique_lock g(lock_);
            cv_.wait(g, [&] { return pending_ > 0 || stop_; });
            if (stop_) return;
            // Takes everything pending at once, so two pushes made before this thread wakes become
            // one burst and raise bursts_ by 1, not 2. await_bursts() relies on each push being
            // finished before the next.
            int n = std::exchange(pending_, 0);
            // Sending happens without the lock, so push() and stop() are not held up by a long
            // burst.
            g.unlock();
            double before = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
            for (int i = 0; i < n; ++i) c.send_text(kPos);
            // Added before bursts_ rises, so whoever returns from await_bursts() sees this burst's
            // time in the total.
            server_cpu_ += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - before;
            {
                std::lock_guard done(lock_);
                ++bursts_;
            }
            cv_.notify_all();
        }
    }
    void await_open() {
        std::unique_lock g(lock_);
        cv_.wait(g, [&] { return open_; });
    }
    void push(int n) {
        {
            std::lock_guard g(lock_);
            pending_ += n;
        }
        cv_.notify_all();
    }
    // Waits until `n` bursts have been sent in full; their CPU time is then counted.
    void await_bursts(int n) {
        std::unique_lock g(lock_);
        cv_.wait(g, [&] { return bursts_ >= n; });
    }
    void stop() {
        {
            std::lock_guard g(lock_);
            stop_ = true;
        }
        cv_.notify_all();
    }
    std::atomic<double> server_cpu_{0};

private:
    std::mutex lock_;
    std::condition_variable cv_;
    int pending_ = 0;
    int bursts_ = 0;
    bool open_ = false;
    bool stop_ = false;
};

void LiveFeed(benchmark::State& state) {
    const int n = int(state.range(0));
    fake::FakeService service;
    Pusher pusher;
    service.websocket("/api/ws", [&](fake::WsConnection& c) { pusher.serve(c); });

    CountingShell shell;
    testing::RecordingOpener opener;
    testing::FakeAutostart autostart;
    ServiceClient client{service.base_url(), *HttpClient::create({})};
    FeatureStates features(Settings::default_());
    Runtime runtime(1, 1);
    // The process id keeps two runs at the same time from sharing a settings directory.
    auto dir = std::filesystem::temp_directory_path() / ("orvane-live-bench-" + std::to_string(::getpid()));
    SettingsStore store(features.settings, dir);
    AppSettingsEffects effects(shell);
    CommandRegistry commands;
    SessionWatch session;
    App app{shell, runtime, client, opener, autostart, commands, session};
    features.attach(app);
    register_features(app, store, effects, false);
    auto channel = std::make_shared<LiveChannel>(std::nullopt);
    features.live.channel.set(channel);
    start_live_feed(app, channel);
    apply_session(app, std::string("orv_bench"));
    // Waits for the service to accept the feed's connection, so connecting stays out of the timed
    // loop.
    pusher.await_open();

    std::uint64_t delivered = 0;
    int bursts = 0;
    double host_cpu = 0;
    double server_cpu = 0;
    for (auto _ : state) {
        double server_before = pusher.server_cpu_.load();
        double process_before = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
        // The shell's count is never reset, so targets are running totals: 10,000 for the first
        // pass, 20,000 for the second. Set before push(), as the equality test in emit_all needs.
        shell.target = delivered + n;
        pusher.push(n);
        shell.wait_for(delivered + n);
        // The last message can arrive before the service thread has added up its time, so delivery
        // alone is not enough to read server_cpu_.
        pusher.await_bursts(++bursts);
        delivered += n;
        double served = pusher.server_cpu_.load() - server_before;
        server_cpu += served;
        // The service shares this process, so its sending is taken out. For example, 0.30 s for
        // the process less 0.05 s served leaves 0.25 s, or 25 µs for each of 10,000 messages.
        host_cpu += (cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process_before) - served;
    }
    state.SetItemsProcessed(std::int64_t(delivered));
    state.counters["host_cpu_us_per_msg"] = host_cpu / double(delivered) * 1e6;
    state.counters["service_cpu_us_per_msg"] = server_cpu / double(delivered) * 1e6;

    // Releases serve() from its wait first, then closes the feed's side and stops the runtime
    // while the objects it works with still exist. The directory goes last.
    pusher.stop();
    channel->close();
    apply_session(app, std::nullopt);
    runtime.stop();
    std::filesystem::remove_all(dir);
}

// The benchmark thread mostly sleeps in wait_for(), so its own CPU time would say little; wall
// time sets the rate.
BENCHMARK(LiveFeed)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
