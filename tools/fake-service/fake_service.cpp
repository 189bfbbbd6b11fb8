#include "fake_service.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace orvane::fake {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string_view reason(int status) {
    auto r = http::obsolete_reason(static_cast<http::status>(status));
    return r.empty() ? std::string_view("Status") : std::string_view(r.data(), r.size());
}

}  // namespace

struct FakeService::State {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    mutable std::mutex lock;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<Request> received;
    std::vector<std::jthread> connections;
    std::vector<std::shared_ptr<tcp::socket>> sockets;
    std::jthread accept_thread;
    bool stopping = false;

    void serve(tcp::socket& socket) {
        boost::system::error_code ec;
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> raw;
            http::read(socket, buffer, raw, ec);
            if (ec) return;
            Request req;
            req.method = std::string(raw.method_string());
            req.target = std::string(raw.target());
            auto q = req.target.find('?');
            req.path = req.target.substr(0, q);
            req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
            for (const auto& field : raw) {
                req.headers.emplace_back(lower(std::string(field.name_string())), std::string(field.value()));
            }
            req.body = raw.body();
            Handler handler;
            {
                std::lock_guard g(lock);
                received.push_back(req);
                if (auto it = routes.find({req.method, req.path}); it != routes.end()) handler = it->second;
            }
            Reply reply = handler ? handler(req) : Reply::json("{}", 404);
            std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason(reply.status)) +
                               "\r\n";
            bool has_type = false;
            for (const auto& [k, v] : reply.headers) {
                head += k + ": " + v + "\r\n";
                has_type = has_type || lower(k) == "content-type";
            }
            if (!has_type) head += "Content-Type: text/plain\r\n";
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
            head += raw.keep_alive() ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
            asio::write(socket, asio::buffer(head), ec);
            if (ec) return;
            if (reply.body_delay.count() > 0) std::this_thread::sleep_for(reply.body_delay);
            asio::write(socket, asio::buffer(reply.body), ec);
            if (ec || !raw.keep_alive()) break;
        }
        socket.shutdown(tcp::socket::shutdown_both, ec);
    }

    void accept_loop() {
        for (;;) {
            boost::system::error_code ec;
            auto socket = std::make_shared<tcp::socket>(io);
            acceptor.accept(*socket, ec);
            std::lock_guard g(lock);
            if (stopping) return;
            if (ec) continue;
            sockets.push_back(socket);
            connections.emplace_back([this, socket] { serve(*socket); });
        }
    }
};

std::string Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (k == name) return v;
    }
    return "";
}

bool Request::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

Reply Reply::json(std::string body, int status) {
    return Reply{status, {{"Content-Type", "application/json"}}, std::move(body), {}};
}

Reply Reply::text(std::string body, int status) {
    return Reply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body), {}};
}

Reply Reply::redirect(std::string location, int status) {
    return Reply{status, {{"Location", std::move(location)}}, "", {}};
}

FakeService::FakeService() : state_(std::make_shared<State>()) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->port = state_->acceptor.local_endpoint().port();
    state_->accept_thread = std::jthread([s = state_.get()] { s->accept_loop(); });
}

FakeService::~FakeService() {
    {
        std::lock_guard g(state_->lock);
        state_->stopping = true;
    }
    // Wake the blocking accept with a connection of our own, then close.
    {
        boost::system::error_code ec;
        tcp::socket poke(state_->io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), state_->port), ec);
    }
    state_->accept_thread.join();
    boost::system::error_code ec;
    state_->acceptor.close(ec);
    std::vector<std::jthread> connections;
    {
        std::lock_guard g(state_->lock);
        connections.swap(state_->connections);
        // Unblock connections that a client keeps open.
        for (auto& socket : state_->sockets) socket->shutdown(tcp::socket::shutdown_both, ec);
    }
    connections.clear();  // joins
}

std::uint16_t FakeService::port() const { return state_->port; }

std::string FakeService::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

void FakeService::route(std::string method, std::string path, Handler handler) {
    std::lock_guard g(state_->lock);
    state_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

std::vector<Request> FakeService::requests() const {
    std::lock_guard g(state_->lock);
    return state_->received;
}

std::vector<Request> FakeService::requests_to(std::string_view path) const {
    std::lock_guard g(state_->lock);
    std::vector<Request> out;
    for (const auto& r : state_->received) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

void FakeService::clear_requests() {
    std::lock_guard g(state_->lock);
    state_->received.clear();
}

}  // namespace orvane::fake
