#pragma once
// The service's side of successive WebSocket connections to one path of a FakeService: each
// connection takes the next script; without one it is refused with 503.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "fake_service.hpp"

namespace orvane::testing {

class ScriptedWsServer {
public:
    using Script = std::function<void(fake::WsConnection&)>;

    ScriptedWsServer(fake::FakeService& service, std::string path) {
        service.websocket(std::move(path), [this](fake::WsConnection& c) {
            Script script;  // stays empty for a connection that does not count: it is refused
            {
                std::lock_guard g(lock_);
                if (only_.empty() || c.request().header("authorization") == only_) {
                    ++connections_;
                    cv_.notify_all();
                    if (!scripts_.empty()) {
                        script = std::move(scripts_.front());
                        scripts_.pop_front();
                    }
                }
            }
            if (script) script(c);
            else c.refuse(503);
        });
    }
    void then(Script script) {
        std::lock_guard g(lock_);
        scripts_.push_back(std::move(script));
    }
    // From now on only connections with this Authorization count and take scripts; others are
    // refused. An attempt of an earlier client, still on its way, then counts as nobody's.
    void only_from(std::string authorization) {
        std::lock_guard g(lock_);
        only_ = std::move(authorization);
    }
    int connections() {
        std::lock_guard g(lock_);
        return connections_;
    }
    bool await_connections(int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock g(lock_);
        return cv_.wait_for(g, limit, [&] { return connections_ >= n; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::deque<Script> scripts_;
    int connections_ = 0;
    std::string only_;
};

}  // namespace orvane::testing
