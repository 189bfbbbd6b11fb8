// What stalled downloads cost a page's call: one interactive GET against the fake service on
// 127.0.0.1, alone and while six model downloads and two update downloads stall (accepted, then
// nothing). Then the memory after failed large downloads: the process's resident size before and
// after three update downloads of 200 MB that the service cuts off part-way.
//   ninja -C build/host orvane_bench && build/host/orvane_bench --benchmark_filter=Lanes
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "core/http.hpp"
#include "fake_service.hpp"
#include "hostile.hpp"

namespace {

using namespace orvane;
using namespace std::chrono_literals;

double resident_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

void interactive_calls(benchmark::State& state, bool stalled) {
    fake::FakeService service;
    fake::HostileAnswers hostile(service);
    service.route("GET", "/api/server", [](const fake::Request&) {
        return fake::Reply::json(R"({"type":"server","name":"Gateway","online":12})");
    });
    auto http = *HttpClient::create({.total_timeout = 600s});
    if (stalled) {
        for (int i = 0; i < 6; ++i) {
            hostile.stall("/api/assets/dino/rex/T_" + std::to_string(i) + ".png");
            http->start({.url = service.base_url() + "/api/assets/dino/rex/T_" + std::to_string(i) + ".png",
                         .lane = HttpLane::bulk},
                        [](HttpClient::Result) {});
        }
        for (int i = 0; i < 2; ++i) {
            hostile.stall("/packages/orvane-" + std::to_string(i));
            http->start({.url = service.base_url() + "/packages/orvane-" + std::to_string(i), .lane = HttpLane::update},
                        [](HttpClient::Result) {});
        }
        if (!hostile.wait_held(6)) state.SkipWithError("the downloads did not stall");
    }
    const std::string url = service.base_url() + "/api/server";
    for (auto _ : state) {
        auto reply = http->send_blocking({.url = url});
        if (!reply || reply->status != 200) state.SkipWithError("the call failed");
    }
    state.counters["held"] = static_cast<double>(hostile.held());
    http->close();
}

void BM_LanesInteractiveCallAlone(benchmark::State& state) { interactive_calls(state, false); }
void BM_LanesInteractiveCallWhileDownloadsStall(benchmark::State& state) { interactive_calls(state, true); }
BENCHMARK(BM_LanesInteractiveCallAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LanesInteractiveCallWhileDownloadsStall)->Unit(benchmark::kMicrosecond);

void BM_LanesMemoryAfterFailedLargeDownloads(benchmark::State& state) {
    fake::FakeService service;
    fake::HostileAnswers hostile(service);
    // 150 MB of a 200 MB package, then the service drops the transfer.
    service.route("GET", "/package", [](const fake::Request&) {
        fake::Reply reply{200, {{"Content-Type", "application/octet-stream"}}, std::string(150'000'000, 'p'), {}};
        reply.announced_length = 200'000'000;
        return reply;
    });
    auto http = *HttpClient::create({.total_timeout = 600s});
    // One small call first, so that the client's own set-up is in the "before".
    (void)http->send_blocking({.url = service.base_url() + "/missing"});
    const double before = resident_mb();
    double peak = before;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            auto reply = http->send_blocking(
                {.url = service.base_url() + "/package", .max_body = 256'000'000, .lane = HttpLane::update});
            if (reply) state.SkipWithError("the cut download counted as whole");
            peak = std::max(peak, resident_mb());
        }
    }
    const double after = resident_mb();
    state.counters["before_MB"] = before;
    state.counters["after_MB"] = after;
    state.counters["after_over_before"] = after / before;
    http->close();
}
BENCHMARK(BM_LanesMemoryAfterFailedLargeDownloads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
