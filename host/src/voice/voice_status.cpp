#include "voice/voice_status.hpp"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cmath>

#include "core/json_writer.hpp"

namespace orvane {

bool same_voice_state(const VoiceStatus& a, const VoiceStatus& b) {
    return a.status == b.status && a.rttMs == b.rttMs && a.talking == b.talking && a.level == b.level &&
           a.inGame == b.inGame && a.radius == b.radius && a.error == b.error;
}

std::string voice_state_json(const VoiceStatus& s) {
    std::string out;
    out.reserve(128);
    json::Writer w(out);
    w.begin_object();
    w.key("status");
    w.string(s.status);
    w.key("rttMs");
    if (s.rttMs) {
        w.integer(*s.rttMs);
    } else {
        w.null();
    }
    w.key("talking");
    w.boolean(s.talking);
    w.key("level");
    w.f32(s.level);  // null when not finite
    w.key("inGame");
    w.boolean(s.inGame);
    w.key("radius");
    w.integer(s.radius);
    w.key("error");
    if (s.error) {
        w.string(*s.error);
    } else {
        w.null();
    }
    w.end_object();
    return out;
}

void SharedVoiceStatus::on_change(std::function<void()> bell) {
    std::lock_guard lock(bell_mutex_);
    bell_ = std::move(bell);
}

void SharedVoiceStatus::ring() {
    std::lock_guard lock(bell_mutex_);
    if (bell_) bell_();
}

std::optional<std::string> VoiceStateEmitter::sample(VoiceStatus current) {
    if (last_ && same_voice_state(*last_, current)) return std::nullopt;
    std::string payload = voice_state_json(current);
    last_ = std::move(current);
    return payload;
}

Task<void> emit_voice_state(EmitToAll emit, std::shared_ptr<SharedVoiceStatus> status,
                            std::chrono::steady_clock::duration period) {
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer timer(executor);
    // One waiting ring is enough: rings while one waits fold into it. The writers hold the bell
    // weakly, so a ring after the task has ended goes nowhere.
    using Bell = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
    auto bell = std::make_shared<Bell>(executor, 1);
    status->on_change([weak = std::weak_ptr<Bell>(bell)] {
        if (auto b = weak.lock()) b->try_send(boost::system::error_code{});
    });
    // Unhooked before the bell goes, and only once no writer is ringing it (the hook runs under
    // the status's bell lock): a task torn down with its runtime leaves the writers nothing to ring.
    struct Unhook {
        SharedVoiceStatus& status;
        ~Unhook() { status.on_change({}); }
    } const unhook{*status};
    VoiceStateEmitter emitter;
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    // The next point of the grid that lies ahead: a late tick is not made up.
    auto skip_passed = [&next, period] {
        const auto now = std::chrono::steady_clock::now();
        if (next <= now) next += ((now - next) / period + 1) * period;
    };
    for (;;) {
        timer.expires_at(next);
        co_await timer.async_wait(asio::use_awaitable);
        // Rings up to here are covered by this sample; a later one wakes the sleep below.
        while (bell->try_receive([](boost::system::error_code) {})) {
        }
        // The lock is held only for the copy; the text is written outside it.
        auto payload = emitter.sample(status->get());
        if (payload) emit(kVoiceStateEvent, std::move(*payload));
        next += period;
        // Nothing new since the last sample (voice off, or on with nobody talking and no meter
        // running): no sample until something changes.
        if (!payload) co_await bell->async_receive(asio::use_awaitable);
        skip_passed();
    }
}

}  // namespace orvane
