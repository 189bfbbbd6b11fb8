// The fake web service over a long session: every connection that ends gives back its socket,
// its io_context and its thread, so thousands of connections leave the process's descriptor and
// thread counts where they were (scripts/run keeps one service up for a newcomer's whole session).
// The 10,000-connection run is host/bench/fake_service_bench.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_service.hpp"
#include "support/service_clients.hpp"

namespace orvane {
namespace {

namespace asio = boost::asio;
using fake::FakeService;
using testing::settled_at;
using testing::Usage;
using testing::usage;

TEST(FakeServiceConnections, ManyConnectionsLeaveDescriptorsAndThreadsFlat) {
    struct Case {
        const char* name;
        int connections;
        int requests_each;
        std::function<void(asio::io_context&, std::uint16_t)> connect;
    };
    const Case cases[] = {
        {"closed after one request", 2'000, 1,
         [](auto& io, auto port) { testing::http_connection(io, port, "/ping", 1); }},
        {"kept alive for three requests", 300, 3,
         [](auto& io, auto port) { testing::http_connection(io, port, "/ping", 3); }},
        // A WebSocket runs the connection's io_context on a thread of its own.
        {"a WebSocket echoing once", 200, 1, [](auto& io, auto port) { testing::websocket_connection(io, port, "/echo"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        service.route("GET", "/ping", [](const fake::Request&) { return fake::Reply::text("ok"); });
        service.websocket("/echo", [](fake::WsConnection& ws) {
            if (auto got = ws.next(); got && got->kind == fake::WsEvent::Kind::text) ws.send_text(got->data);
            ws.wait_ended();
        });
        asio::io_context io;
        // The first connection settles what stays for good: the client's own reactor (its epoll
        // and event descriptors) and the like.
        c.connect(io, service.port());
        Usage baseline = settled_at(usage());
        for (int i = 1; i < c.connections; ++i) ASSERT_NO_THROW(c.connect(io, service.port())) << "connection " << i;
        Usage after = settled_at(baseline);
        EXPECT_LE(after.descriptors, baseline.descriptors);
        EXPECT_LE(after.threads, baseline.threads);
        EXPECT_EQ(service.requests_to("/ping").size() + service.requests_to("/echo").size(),
                  static_cast<std::size_t>(c.connections * c.requests_each));
    }
}

}  // namespace
}  // namespace orvane
