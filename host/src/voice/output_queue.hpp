#pragma once
// The stereo 48 kHz frames between the engine's mixer and the playback callback. The engine
// appends one tick's 960 frames under the lock and trims the queue to 200 ms; the playback
// callback only tries the lock and plays silence while the engine holds it, so it never waits.
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>

#include "voice/sample_ring.hpp"

namespace orvane {

struct StereoFrame {
    float left = 0.0f;
    float right = 0.0f;
    bool operator==(const StereoFrame&) const = default;
};

class OutputQueue {
public:
    static constexpr std::size_t kBound = 9600;      // 200 ms kept after each append
    static constexpr std::size_t kCapacity = 10560;  // the bound plus one tick

    OutputQueue() : frames_(kCapacity) {}
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    // Engine: appends (left[i], right[i]), each limited to -1..1, then drops the oldest frames
    // beyond the bound.
    void append_mix(std::span<const float> left, std::span<const float> right);

    // Playback callback: moves up to out.size() frames from the front into `out` without waiting.
    // Returns how many were taken; none when the engine holds the lock right now.
    std::optional<std::size_t> try_take(std::span<StereoFrame> out);

    void clear();
    std::size_t size() const;
    // The frame at `i` from the front (tests and diagnostics).
    StereoFrame at(std::size_t i) const;

private:
    mutable std::mutex mutex_;
    SampleRing<StereoFrame> frames_;
};

}  // namespace orvane
