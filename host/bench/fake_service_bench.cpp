// The fake web service through 10,000 connections, one after another, as a long scripts/run
// session makes them: the process's descriptors and threads before and after (counters), and the
// time per connection. The short version is tests/fake/service_connections_test.cpp.
#include <benchmark/benchmark.h>

#include <string>

#include "fake_service.hpp"
#include "support/service_clients.hpp"

namespace {

using namespace orvane;

// Runs on one service and one io_context per iteration, so leftovers of earlier connections would
// show in the closing reading.
void BM_FakeServiceConnections(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    const bool websocket = state.range(1) != 0;
    for (auto _ : state) {
        fake::FakeService service;
        service.route("GET", "/ping", [](const fake::Request&) { return fake::Reply::text("ok"); });
        // Echoes one text message at most, then holds the handler until the connection has ended,
        // so the service is not the side that leaves first.
        service.websocket("/echo", [](fake::WsConnection& ws) {
            if (auto got = ws.next(); got && got->kind == fake::WsEvent::Kind::text) ws.send_text(got->data);
            ws.wait_ended();
        });
        boost::asio::io_context io;
        auto connect = [&] {
            if (websocket) {
                testing::websocket_connection(io, service.port(), "/echo");
            } else {
                testing::http_connection(io, service.port(), "/ping", 1);
            }
        };
        // The first connection falls before the `before` reading, so set-up that happens once does
        // not look like growth. The loop below starts at 1 for that reason: 10,000 connections are
        // this one plus 9,999.
        connect();
        auto before = testing::settled_at(testing::usage());
        try {
            for (int i = 1; i < connections; ++i) connect();
        } catch (const std::exception& e) {
            // After SkipWithError the library allows leaving the loop early, so a failed
            // connection ends the run without an `after` reading.
            state.SkipWithError(e.what());
            return;
        }
        auto after = testing::settled_at(before);
        state.counters["fds_before"] = static_cast<double>(before.descriptors);
        state.counters["fds_after"] = static_cast<double>(after.descriptors);
        state.counters["threads_before"] = static_cast<double>(before.threads);
        state.counters["threads_after"] = static_cast<double>(after.threads);
    }
    state.SetItemsProcessed(state.iterations() * connections);
}
// The second argument picks the client: 0 makes HTTP calls, 1 makes websocket echoes.
BENCHMARK(BM_FakeServiceConnections)
    ->Args({10'000, 0})
    ->Args({2'000, 1})
    ->ArgNames({"connections", "websocket"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
