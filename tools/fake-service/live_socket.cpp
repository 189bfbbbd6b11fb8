#include "live_socket.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::fake {

struct LiveSocket::State {
    const WebService* accounts = nullptr;
    // Held while a push sends, so that a connection stays registered (and alive) until the
    // push is done with it.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<WsConnection*> open;

    bool session_of(const Request& upgrade) const {
        std::string value = upgrade.header("authorization");
        return value.starts_with("Bearer ") && accounts->is_valid(value.substr(7));
    }

    // Runs on the connection's own thread for as long as the connection is open.
    void serve(WsConnection& connection) {
        if (!session_of(connection.request())) {
            connection.refuse(401, "unauthorized");
            return;
        }
        if (!connection.accept()) return;
        {
            std::lock_guard g(lock);
            open.push_back(&connection);
        }
        changed.notify_all();
        // Reading answers the client's Pings; whatever the client sends is otherwise ignored.
        // The connection ends with the client's Close or hang-up, or when the service stops.
        for (;;) {
            auto event = connection.next(std::chrono::hours(1));
            if (event && event->kind == WsEvent::Kind::ended) break;
        }
        {
            std::lock_guard g(lock);
            std::erase(open, &connection);
        }
        changed.notify_all();
    }
};

LiveSocket::LiveSocket(FakeService& service, const WebService& accounts) : state_(std::make_shared<State>()) {
    state_->accounts = &accounts;
    service.websocket(std::string(kLivePath), [state = state_](WsConnection& c) { state->serve(c); });
}

std::size_t LiveSocket::push(std::string_view message) {
    std::lock_guard g(state_->lock);
    return static_cast<std::size_t>(std::count_if(state_->open.begin(), state_->open.end(),
                                                  [&](WsConnection* c) { return c->send_text(message); }));
}

std::size_t LiveSocket::push(std::span<const std::string> messages) {
    std::lock_guard g(state_->lock);
    return static_cast<std::size_t>(std::count_if(state_->open.begin(), state_->open.end(), [&](WsConnection* c) {
        return c->send_texts(messages);
    }));
}

std::size_t LiveSocket::open_count() const {
    std::lock_guard g(state_->lock);
    return state_->open.size();
}

bool LiveSocket::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock g(state_->lock);
    return state_->changed.wait_for(g, timeout, [&] { return state_->open.size() >= count; });
}

}  // namespace orvane::fake
