#include "voice/voice_status.hpp"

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

std::optional<std::string> VoiceStateEmitter::sample(VoiceStatus current) {
    if (last_ && same_voice_state(*last_, current)) return std::nullopt;
    std::string payload = voice_state_json(current);
    last_ = std::move(current);
    return payload;
}

Task<void> emit_voice_state(EmitToAll emit, std::shared_ptr<SharedVoiceStatus> status,
                            std::chrono::steady_clock::duration period) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    VoiceStateEmitter emitter;
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    for (;;) {
        timer.expires_at(next);
        co_await timer.async_wait(asio::use_awaitable);
        // The lock is held only for the copy; the text is written outside it.
        VoiceStatus copy = status->get();
        if (auto payload = emitter.sample(std::move(copy))) emit(kVoiceStateEvent, std::move(*payload));
        // The next point of the grid that lies ahead: a late tick is not made up.
        const auto now = std::chrono::steady_clock::now();
        next += period;
        if (next <= now) next += ((now - next) / period + 1) * period;
    }
}

}  // namespace orvane
