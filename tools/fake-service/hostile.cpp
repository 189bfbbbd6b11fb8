#include "hostile.hpp"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <mutex>

namespace orvane::fake {

struct HostileSockets::State {
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::map<std::string, std::vector<std::chrono::milliseconds>> attempts;

    void count(const std::string& path) {
        auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        {
            std::lock_guard g(lock);
            attempts[path].push_back(since);
        }
        arrived.notify_all();
    }
};

HostileSockets::HostileSockets(FakeService& service) : service_(service), state_(std::make_shared<State>()) {}

void HostileSockets::serve(const std::string& path, HostileUpgrade how, std::string message) {
    {
        std::lock_guard g(state_->lock);
        state_->attempts.try_emplace(path);
    }
    service_.websocket(path, [state = state_, path, how, message](WsConnection& c) {
        state->count(path);
        switch (how) {
            case HostileUpgrade::accept_then_close:
                if (c.accept()) c.close(1000);
                return;
            case HostileUpgrade::accept_then_silence: c.hold(); return;
            case HostileUpgrade::accept_say_then_close:
                if (c.accept() && c.send_text(message)) c.close(1000);
                return;
        }
    });
}

void HostileSockets::install_control() {
    service_.route("GET", "/__fake/hostile/attempts", [state = state_](const Request&) {
        nlohmann::json out = nlohmann::json::object();
        std::lock_guard g(state->lock);
        for (const auto& [path, times] : state->attempts) {
            auto& list = out[path] = nlohmann::json::array();
            for (auto t : times) list.push_back(t.count());
        }
        return Reply::json(out.dump());
    });
}

std::vector<std::chrono::milliseconds> HostileSockets::attempts(const std::string& path) const {
    std::lock_guard g(state_->lock);
    auto it = state_->attempts.find(path);
    return it == state_->attempts.end() ? std::vector<std::chrono::milliseconds>{} : it->second;
}

bool HostileSockets::wait_for_attempts(const std::string& path, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock g(state_->lock);
    return state_->arrived.wait_for(g, timeout, [&] { return state_->attempts[path].size() >= count; });
}

}  // namespace orvane::fake
