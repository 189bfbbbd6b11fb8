#pragma once
// The one shared voice status: written by the engine thread (level, talking, device errors) and
// by the voice session (connection state, round trip, radius), sampled by the state emitter,
// which sends it to every window as `voice://state` whenever it changed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/guarded.hpp"

namespace orvane {

// The status texts. `VoiceStatus::status` always points at one of these constants.
namespace voice_state {
inline constexpr std::string_view off = "off";
inline constexpr std::string_view connecting = "connecting";
inline constexpr std::string_view reconnecting = "reconnecting";
inline constexpr std::string_view open = "open";
inline constexpr std::string_view unauthorized = "unauthorized";
inline constexpr std::string_view error = "error";
}  // namespace voice_state

inline constexpr float kSilenceDb = -90.0f;

struct VoiceStatus {
    std::string_view status = voice_state::off;
    std::optional<std::uint32_t> rttMs;
    bool talking = false;
    float level = kSilenceDb;  // dB, whole numbers from -90 to 0
    bool inGame = false;
    std::uint32_t radius = 0;
    std::optional<std::string> error;
};

// The status under its lock, with a bell that every change rings, so that the emitter can sleep
// while nothing changes instead of sampling a status that cannot have changed.
class SharedVoiceStatus : public Guarded<VoiceStatus> {
public:
    using Guarded::Guarded;
    using Guarded::with_lock;  // the reading one rings nothing

    template <class F>
    decltype(auto) with_lock(F&& fn) {
        const RingAfter ring{*this};
        return Guarded::with_lock(std::forward<F>(fn));
    }
    void set(VoiceStatus value) {
        Guarded::set(std::move(value));
        ring();
    }

    // Called on the writer's thread after every change from now on (none: no longer).
    void on_change(std::function<void()> bell);

private:
    struct RingAfter {
        SharedVoiceStatus& status;
        ~RingAfter() { status.ring(); }
    };
    void ring();

    std::mutex bell_mutex_;
    std::function<void()> bell_;
};

// Equal for the emitter: `level` by float equality (so -0.0 equals 0.0 and a NaN equals nothing),
// texts by content, an empty `error` text unlike none.
bool same_voice_state(const VoiceStatus& a, const VoiceStatus& b);

// The compact `voice://state` payload: keys in declaration order, `level` in its shortest f32
// form with ".0" on whole numbers, null when it is not finite.
std::string voice_state_json(const VoiceStatus& status);

// The emitter's memory: which state the windows saw last.
class VoiceStateEmitter {
public:
    // The payload to emit for this sample, or none when it equals the last one published. The
    // sample counts as published whatever the emission does afterwards.
    std::optional<std::string> sample(VoiceStatus current);

private:
    std::optional<VoiceStatus> last_;
};

inline constexpr std::string_view kVoiceStateEvent = "voice://state";

// Sends one event to every window; a failure is the sender's to ignore.
using EmitToAll = std::function<void(std::string_view event, std::string payload)>;

// The emitter task: samples `status` at once and then on a `period` grid (late ticks skip to the
// next grid point, no burst), emitting `voice://state` on every change. After a sample that found
// nothing new (always so while voice is off) it sleeps until the status changes and samples again
// at the grid point after that. Runs until cancelled.
Task<void> emit_voice_state(EmitToAll emit, std::shared_ptr<SharedVoiceStatus> status,
                            std::chrono::steady_clock::duration period = std::chrono::milliseconds(100));

}  // namespace orvane
