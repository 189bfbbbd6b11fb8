#pragma once
// Clients of the fake web service that open one connection each and see it to its end, and the
// process's own descriptor and thread counts: what the connection test and its benchmark use to
// show that a long session of connections leaves nothing behind in the service.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvane::testing {

struct Usage {
    std::size_t descriptors = 0;
    std::size_t threads = 0;
};

inline std::size_t entries_in(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

inline Usage usage() { return {entries_in("/proc/self/fd"), entries_in("/proc/self/task")}; }

// Waits until the counts are back at `baseline` or lower, as the last connections finish closing
// on the service's side (or 20 s pass); the counts as they then stand.
inline Usage settled_at(Usage baseline) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Usage now = usage();
    while ((now.descriptors > baseline.descriptors || now.threads > baseline.threads) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        now = usage();
    }
    return now;
}

// `requests` GETs of `path` (answered "ok") over one connection, kept alive between them; the last
// asks the service to close, and the client reads on until it has. Throws on an early end.
inline void http_connection(boost::asio::io_context& io, std::uint16_t port, const std::string& path,
                            int requests) {
    namespace asio = boost::asio;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), port});
    for (int i = 0; i < requests; ++i) {
        bool last = i + 1 == requests;
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: " +
                              (last ? "close" : "keep-alive") + "\r\n\r\n";
        asio::write(socket, asio::buffer(request));
        std::string answer;
        char buffer[512];
        while (!answer.ends_with("\r\n\r\nok")) {
            boost::system::error_code ec;
            std::size_t n = socket.read_some(asio::buffer(buffer), ec);
            if (ec) throw std::runtime_error("the service ended the connection early: " + ec.message());
            answer.append(buffer, n);
        }
    }
    char rest;
    boost::system::error_code ec;
    socket.read_some(asio::buffer(&rest, 1), ec);
    if (ec != asio::error::eof) throw std::runtime_error("the service kept the connection open after its answer");
}

// A WebSocket to `path` that sends one text and reads the echo, then closes.
inline void websocket_connection(boost::asio::io_context& io, std::uint16_t port, const std::string& path) {
    namespace websocket = boost::beast::websocket;
    websocket::stream<boost::asio::ip::tcp::socket> ws(io);
    ws.next_layer().connect({boost::asio::ip::address_v4::loopback(), port});
    ws.handshake("127.0.0.1", path);
    ws.write(boost::asio::buffer(std::string("hej")));
    boost::beast::flat_buffer buffer;
    ws.read(buffer);
    ws.close(websocket::close_code::normal);
}

}  // namespace orvane::testing
