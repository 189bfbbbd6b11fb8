// orvane-fake-service: the fake web service as a program, for end-to-end runs.
//   orvane-fake-service [--port N] [--session TOKEN]...
// Prints its base URL ("http://127.0.0.1:<port>") on a line of its own once it listens, then
// serves until SIGINT or SIGTERM. --port 0 (the default) lets the system choose the port.
// --session makes TOKEN open a session of the default player from the start.
//
// It serves the account endpoints, the public and proxied API, the player's notification list
// (GET /api/me/notifications, POST /api/me/notifications/read: the notify messages pushed below)
// the live socket "/api/ws" and the report endpoint (report_inbox.hpp, with its own controls
// under /__fake/reports),
// and, for tests and developers on this machine, one control endpoint:
//   POST /__fake/live[?repeat=N]
//                       the body (a JSON text, sent as it is) goes out as one live message to
//                       every open live connection; answers 204 with the number of connections
//                       it reached in "X-Live-Connections" (0 when none is open), or 400 when the
//                       body is not JSON.
//                       With repeat=N (1 to 100000, default 1) the body goes out N times, back to
//                       back, as N messages; each copy has every "__SEQ__" in the body replaced by
//                       its index (0 to N-1), so `{"t":__SEQ__}` numbers them. A body without the
//                       placeholder goes out unchanged. "X-Live-Connections" then counts the
//                       connections that took all N. 400, and nothing sent, when N is out of range
//                       or not a number, or when any copy is not JSON.
#include <signal.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fake_service.hpp"
#include "live_socket.hpp"
#include "report_inbox.hpp"
#include "web_api.hpp"
#include "web_service.hpp"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::string_view kSeqPlaceholder = "__SEQ__";
constexpr std::size_t kMaxRepeat = 100000;

// The value of "repeat" in the control request's query: 1 when absent, none when it is not a
// whole number from 1 to kMaxRepeat.
std::optional<std::size_t> repeat_count(std::string_view query) {
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) != "repeat") continue;
        std::string_view digits = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        std::size_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > kMaxRepeat) return std::nullopt;
        return n;
    }
    return 1;
}

// `count` copies of `body`, each with the placeholder replaced by the copy's index.
std::vector<std::string> numbered_copies(const std::string& body, std::size_t count) {
    std::vector<std::string> copies;
    copies.reserve(count);
    if (body.find(kSeqPlaceholder) == std::string::npos) {
        copies.assign(count, body);
        return copies;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::string copy;
        std::string index = std::to_string(i);
        std::size_t from = 0;
        for (std::size_t at; (at = body.find(kSeqPlaceholder, from)) != std::string::npos;
             from = at + kSeqPlaceholder.size()) {
            copy.append(body, from, at - from);
            copy += index;
        }
        copy.append(body, from);
        copies.push_back(std::move(copy));
    }
    return copies;
}

// The player's notifications, newest first: the "notify" messages pushed so far.
class Notices {
public:
    void remember(const std::string& message) {
        auto value = nlohmann::json::parse(message, nullptr, false);
        if (!value.is_object() || value.value("type", "") != "notify" || !value.contains("id")) return;
        value["read"] = false;
        std::lock_guard g(lock_);
        std::erase_if(items_, [&](const nlohmann::json& n) { return n["id"] == value["id"]; });
        items_.insert(items_.begin(), std::move(value));
    }
    std::string list_json() const {
        std::lock_guard g(lock_);
        return nlohmann::json{{"items", items_}}.dump();
    }
    // {"all": true} or {"ids": [...]}; false for anything else.
    bool mark_read(const std::string& body) {
        auto value = nlohmann::json::parse(body, nullptr, false);
        if (!value.is_object()) return false;
        bool all = value.value("all", false);
        auto ids = value.find("ids");
        if (!all && (ids == value.end() || !ids->is_array())) return false;
        std::lock_guard g(lock_);
        for (auto& n : items_) {
            if (all || std::find(ids->begin(), ids->end(), n["id"]) != ids->end()) n["read"] = true;
        }
        return true;
    }

private:
    mutable std::mutex lock_;
    std::vector<nlohmann::json> items_;
};

bool signed_in(const orvane::fake::WebService& web, const orvane::fake::Request& r) {
    std::string auth = r.header("authorization");
    constexpr std::string_view kBearer = "Bearer ";
    return auth.starts_with(kBearer) && web.is_valid(auth.substr(kBearer.size()));
}

int usage() {
    std::cerr << "usage: orvane-fake-service [--port N] [--session TOKEN]...\n";
    return 2;
}

// Copies bytes from `from` to `to` until `from` ends, then ends the sending side of `to`.
void pump(tcp::socket& from, tcp::socket& to) {
    std::array<char, 16384> buffer;
    boost::system::error_code ec;
    for (;;) {
        std::size_t n = from.read_some(asio::buffer(buffer), ec);
        if (ec) break;
        asio::write(to, asio::buffer(buffer.data(), n), ec);
        if (ec) break;
    }
    to.shutdown(tcp::socket::shutdown_send, ec);
}

// The service itself always listens on a system-chosen port; a fixed port is served by relaying
// each connection to it byte for byte.
void relay(std::uint16_t listen_port, std::uint16_t service_port) {
    static asio::io_context io;
    static tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), listen_port));
    std::thread([service_port] {
        for (;;) {
            auto client = std::make_shared<tcp::socket>(io);
            boost::system::error_code ec;
            acceptor.accept(*client, ec);
            if (ec) continue;
            auto upstream = std::make_shared<tcp::socket>(io);
            upstream->connect(tcp::endpoint(asio::ip::address_v4::loopback(), service_port), ec);
            if (ec) continue;
            std::thread([client, upstream] { pump(*client, *upstream); }).detach();
            std::thread([client, upstream] { pump(*upstream, *client); }).detach();
        }
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 0;
    std::vector<std::string> sessions;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            std::string_view value = argv[++i];
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc() || end != value.data() + value.size()) return usage();
        } else if (arg == "--session" && i + 1 < argc) {
            sessions.emplace_back(argv[++i]);
        } else {
            return usage();
        }
    }

    // Block the stop signals before any thread starts, so that only sigwait receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    orvane::fake::FakeService service;
    orvane::fake::WebService web(service);
    for (auto& token : sessions) web.add_session(token);
    orvane::fake::WebApi api(service, &web);
    orvane::fake::ReportInbox reports(service);
    reports.install_control(service);
    // The notification list: empty at start; every "notify" pushed through the control below
    // joins it, as the real service keeps what it announces.
    auto notices = std::make_shared<Notices>();
    service.route("GET", "/api/me/notifications", [&web, notices](const orvane::fake::Request& r) {
        if (!signed_in(web, r)) return orvane::fake::Reply::json("{}", 401);
        return orvane::fake::Reply::json(notices->list_json());
    });
    service.route("POST", "/api/me/notifications/read", [&web, notices](const orvane::fake::Request& r) {
        if (!signed_in(web, r)) return orvane::fake::Reply::json("{}", 401);
        if (!notices->mark_read(r.body)) return orvane::fake::Reply::json("{}", 400);
        return orvane::fake::Reply{.status = 204};
    });
    // Held by the control route too, which a connection may still be serving while this ends.
    auto live = std::make_shared<orvane::fake::LiveSocket>(service, web);
    service.route("POST", "/__fake/live", [live, notices](const orvane::fake::Request& r) {
        auto repeat = repeat_count(r.query);
        if (!repeat) {
            return orvane::fake::Reply::text(
                "repeat must be a whole number from 1 to " + std::to_string(kMaxRepeat) + "\n", 400);
        }
        std::vector<std::string> messages = numbered_copies(r.body, *repeat);
        // Copies without the placeholder are all the body itself.
        bool numbered = r.body.find(kSeqPlaceholder) != std::string::npos;
        bool all_json = numbered ? std::all_of(messages.begin(), messages.end(),
                                               [](const std::string& m) { return nlohmann::json::accept(m); })
                                 : nlohmann::json::accept(r.body);
        if (!all_json) return orvane::fake::Reply::text("the body is not JSON\n", 400);
        for (const auto& m : messages) notices->remember(m);
        std::size_t reached = live->push(messages);
        return orvane::fake::Reply{204, {{"X-Live-Connections", std::to_string(reached)}}, "", {}};
    });

    std::string base = service.base_url();
    if (port != 0) {
        try {
            relay(port, service.port());
        } catch (const std::exception& e) {
            std::cerr << "cannot listen on port " << port << ": " << e.what() << "\n";
            return 1;
        }
        base = "http://127.0.0.1:" + std::to_string(port);
    }
    std::cout << base << std::endl;

    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
