// The fake web service over a long session: every connection that ends gives back its socket,
// its io_context and its thread, so thousands of connections leave the process's descriptor and
// thread counts where they were (scripts/run keeps one service up for a newcomer's whole session).
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "fake_service.hpp"

namespace orvane {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using fake::FakeService;

std::size_t entries(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

struct Usage {
    std::size_t descriptors = 0;
    std::size_t threads = 0;
};

Usage usage() { return {entries("/proc/self/fd"), entries("/proc/self/task")}; }

// Waits until the counts are back at `baseline` or lower, as the last connections finish closing
// on the service's side; the counts as they then stand.
Usage settled_at(Usage baseline) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Usage now = usage();
    while ((now.descriptors > baseline.descriptors || now.threads > baseline.threads) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        now = usage();
    }
    return now;
}

// One HTTP exchange per connection; the client reads the answer to its end.
void http_once(asio::io_context& io, std::uint16_t port, bool keep_alive, int requests) {
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    for (int i = 0; i < requests; ++i) {
        bool last = i + 1 == requests;
        std::string request = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: " +
                              std::string(keep_alive && !last ? "keep-alive" : "close") + "\r\n\r\n";
        asio::write(socket, asio::buffer(request));
        // Each answer is "ok" with a length; read until the body's two bytes arrived.
        std::string answer;
        char buffer[512];
        while (!answer.ends_with("\r\n\r\nok")) {
            boost::system::error_code ec;
            std::size_t n = socket.read_some(asio::buffer(buffer), ec);
            ASSERT_FALSE(ec) << "the service ended the connection early";
            answer.append(buffer, n);
        }
    }
    // The service closes its side after the last answer.
    char rest;
    boost::system::error_code ec;
    socket.read_some(asio::buffer(&rest, 1), ec);
    EXPECT_EQ(ec, asio::error::eof);
}

void websocket_once(asio::io_context& io, std::uint16_t port) {
    websocket::stream<tcp::socket> ws(io);
    ws.next_layer().connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    ws.handshake("127.0.0.1", "/echo");
    ws.write(asio::buffer(std::string("hej")));
    boost::beast::flat_buffer buffer;
    ws.read(buffer);
    ws.close(websocket::close_code::normal);
}

TEST(FakeServiceConnections, ManyConnectionsLeaveDescriptorsAndThreadsFlat) {
    struct Case {
        const char* name;
        int connections;
        int requests_each;
        std::function<void(asio::io_context&, std::uint16_t)> connect;
    };
    const Case cases[] = {
        {"closed after one request", 10'000, 1, [](auto& io, auto port) { http_once(io, port, false, 1); }},
        {"kept alive for three requests", 2'000, 3, [](auto& io, auto port) { http_once(io, port, true, 3); }},
        // A WebSocket runs the connection's io_context on a thread of its own.
        {"a WebSocket echoing once", 1'000, 1, [](auto& io, auto port) { websocket_once(io, port); }},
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
        for (int i = 1; i < c.connections && !::testing::Test::HasFailure(); ++i) c.connect(io, service.port());
        Usage after = settled_at(baseline);
        EXPECT_LE(after.descriptors, baseline.descriptors);
        EXPECT_LE(after.threads, baseline.threads);
        EXPECT_EQ(service.requests_to("/ping").size() + service.requests_to("/echo").size(),
                  static_cast<std::size_t>(c.connections * c.requests_each));
    }
}

}  // namespace
}  // namespace orvane
