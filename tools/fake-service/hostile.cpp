/*
 * Makes a FakeService misbehave on chosen paths: HTTP answers that stall or carry the wrong
 * content, and WebSocket upgrades that end early or stay silent. Each class shares a State with
 * the handlers it registers, so they can still use it after the object is gone. Connection threads
 * record themselves there and signal a condition variable, which lets a test wait until a transfer
 * is held or an upgrade has arrived before it goes on.
 */
#include "hostile.hpp"

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <mutex>

namespace orvane::fake {

struct HostileAnswers::State {
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::size_t held = 0;
    std::size_t total = 0;
    // Counts release() calls, so a wait can tell releases before it from those after it. A
    // transfer that starts when this is 1 waits for 2; a plain flag would need resetting and could
    // let later transfers through.
    std::uint64_t releases = 0;

    // Blocks the connection's thread until the next release.
    void hold() {
        std::unique_lock g(lock);
        const std::uint64_t mine = releases;
        ++held;
        ++total;
        // Wakes wait_held(), which may be waiting for this transfer.
        changed.notify_all();
        changed.wait(g, [&] { return releases != mine; });
        --held;
        changed.notify_all();
    }
};

HostileAnswers::HostileAnswers(FakeService& service) : service_(service), state_(std::make_shared<State>()) {}

// Without this, threads blocked in hold() would stay there. Each handler owns a share of the
// state, so a thread that wakes after this object is gone still finds the mutex and counters.
HostileAnswers::~HostileAnswers() { release(); }

void HostileAnswers::stall(const std::string& path) {
    service_.route("GET", path, [state = state_](const Request&) {
        state->hold();
        // Released: the client has long gone, or the service is stopping.
        return Reply::text("", 503);
    });
}

void HostileAnswers::stall_after(const std::string& path, std::size_t length, std::size_t sent) {
    service_.route("GET", path, [state = state_, length, sent](const Request&) {
        // With length 1000 and sent 200, the body is 200 bytes of 'p' under an announced length of
        // 1000. A `sent` above `length` is cut to it, so the whole body is there and the hold
        // still follows.
        Reply reply{200, {{"Content-Type", "application/octet-stream"}}, std::string(std::min(sent, length), 'p'), {}};
        reply.announced_length = length;
        reply.hold = [state] { state->hold(); };
        return reply;
    });
}

void HostileAnswers::wrong_format(const std::string& path, std::size_t length) {
    service_.route("GET", path, [length](const Request&) {
        // Status and headers look like a real file's, so only the body shows that the content is
        // wrong.
        return Reply{200, {{"Content-Type", "application/octet-stream"}, {"x-dino-source", "origin"}}, html_page(length), {}};
    });
}

void HostileAnswers::install_control() {
    service_.route("GET", "/__fake/hostile/stalled", [state = state_](const Request&) {
        std::lock_guard g(state->lock);
        return Reply::json(nlohmann::json{{"held", state->held}, {"total", state->total}}.dump());
    });
}

std::size_t HostileAnswers::held() const {
    std::lock_guard g(state_->lock);
    return state_->held;
}

bool HostileAnswers::wait_held(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock g(state_->lock);
    // The condition is checked before sleeping, so transfers already held count and a count of 0
    // returns true at once. The lock is given up during the wait, which lets hold() get in.
    return state_->changed.wait_for(g, timeout, [&] { return state_->held >= count; });
}

void HostileAnswers::release() {
    {
        std::lock_guard g(state_->lock);
        // Changed under the lock so that a thread between its check and its sleep in hold() cannot
        // miss the wake-up.
        ++state_->releases;
    }
    state_->changed.notify_all();
}

std::string HostileAnswers::html_page(std::size_t length) {
    const std::string head = "<!DOCTYPE html><html><head><title>Đăng nhập Wi-Fi</title></head><body>";
    const std::string tail = "</body></html>\n";
    std::string page = head;
    while (page.size() + tail.size() < length) page += 'x';
    page += tail;
    // Filler leaves room for the tail: for 200 bytes the page grows to 185 and the 15-byte tail
    // completes it. When head and tail alone are longer than asked, this cuts the page, and a
    // length of 0 still gives one byte.
    page.resize(std::max<std::size_t>(length, 1));
    return page;
}

struct HostileSockets::State {
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    mutable std::mutex lock;
    mutable std::condition_variable arrived;
    std::map<std::string, std::vector<std::chrono::milliseconds>> attempts;

    void count(const std::string& path) {
        // Taken before the lock, so waiting for the mutex does not add to the recorded time. The
        // steady clock keeps the gaps right when the system time changes.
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
        // Lists the path with no attempts before anyone connects, and keeps the times already
        // recorded when it is served again in another way.
        state_->attempts.try_emplace(path);
    }
    service_.websocket(path, [state = state_, path, how, message](WsConnection& c) {
        // Counted before the upgrade is answered, so an attempt whose accept() fails is still
        // recorded.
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
    // Returns a copy taken under the lock; a path never seen gives an empty list.
    return it == state_->attempts.end() ? std::vector<std::chrono::milliseconds>{} : it->second;
}

bool HostileSockets::wait_for_attempts(const std::string& path, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock g(state_->lock);
    // Indexing creates an empty entry for an unknown path, so a wait may begin before serve() is
    // called for it.
    return state_->arrived.wait_for(g, timeout, [&] { return state_->attempts[path].size() >= count; });
}

}  // namespace orvane::fake
