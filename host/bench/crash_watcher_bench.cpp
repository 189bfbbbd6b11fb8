// What a flood of game crashes costs the crash watcher: 10,000 new crash folders at once, each
// with its crash context and a game log of 1 MiB (sparse on disk), scanned by one pass with the
// real report gate. Reported per scan: the processor time, the bytes read (the kernel's count
// for this process), the log lines written and the reports sent.
//   build/host/orvane_bench --benchmark_filter=CrashFlood
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "core/log.hpp"
#include "core/time.hpp"
#include "report/crash_watcher.hpp"
#include "report/gate.hpp"
#include "support/hostile_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFolders = 10'000;

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The bytes this process has read through read() and its kin so far.
long long bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

std::size_t line_count(const fs::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

void CrashFlood(benchmark::State& state) {
    orvane::testing::Scratch scratch;
    const fs::path saved = scratch / "Saved", crashes = saved / "Crashes", logs = scratch / "logs";
    fs::create_directories(crashes);
    fs::create_directories(logs);
    orvane::ManualClock clock(std::chrono::system_clock::now());
    const std::string xml_tail(2'000, 'x');
    for (int i = 0; i < kFolders; ++i) {
        const fs::path dir = crashes / ("UECC-Linux-" + std::to_string(i));
        fs::create_directory(dir);
        std::ofstream(dir / "CrashContext.runtime-xml")
            << "<FGenericCrashContext><ErrorMessage>crash " << i << "</ErrorMessage><CallStack>" << xml_tail
            << "</CallStack></FGenericCrashContext>";
        const fs::path log = dir / "TheIsle.log";
        std::ofstream(log) << "";
        fs::resize_file(log, 1 << 20);
        std::ofstream(log, std::ios::app) << "\nthe last line\n";
    }

    std::size_t sent = 0, lines = 0;
    double cpu = 0;
    long long read = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(scratch / "crash-seen.txt");
        std::ofstream(scratch / "crash-seen.txt") << "";  // known, and empty: every folder is new
        fs::remove(logs / "orvane.log");
        orvane::log::init(logs, {.to_stdout = false});
        orvane::ReportGate gate([&clock] { return clock.unix_ms(); });
        orvane::CrashWatchEnv env;
        env.clock = &clock;
        env.saved_dir = [&] { return std::optional<fs::path>(saved); };
        env.seen_file = [&] { return std::optional<fs::path>(scratch / "crash-seen.txt"); };
        env.room = [&gate] { return gate.has_room(); };
        env.admit = [&gate](std::string_view kind, std::string_view message) { return gate.admit(kind, message); };
        sent = 0;
        env.report = [&sent](std::string, std::string, std::optional<std::string>, std::optional<orvane::json::Value>,
                             std::optional<std::string>) { ++sent; };
        orvane::CrashWatcher watcher(env);
        watcher.start();
        state.ResumeTiming();

        const double cpu_before = cpu_seconds();
        const long long read_before = bytes_read();
        auto scanning = std::async(std::launch::async, [&] { watcher.scan(); });
        // The scan's pause for the game to finish writing, passed on the manual clock.
        if (clock.await_timed_waiters(1, 600s)) clock.advance(orvane::kCrashSettle);
        scanning.get();
        cpu = cpu_seconds() - cpu_before;
        read = bytes_read() - read_before;

        state.PauseTiming();
        orvane::log::shutdown();
        lines = line_count(logs / "orvane.log");
        clock.advance(2min);  // the next scan's gate starts with room
        state.ResumeTiming();
    }
    state.counters["cpu_s"] = cpu;
    state.counters["read_MB"] = static_cast<double>(read) / 1e6;
    state.counters["log_lines"] = static_cast<double>(lines);
    state.counters["reports"] = static_cast<double>(sent);
}
BENCHMARK(CrashFlood)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
