#pragma once
// A talker's jitter buffer: puts the talker's frames back in order on positions that keep rising
// across the 16-bit sequence wrap, waits for a small cushion before playing, and decides once per
// 20 ms tick what the decoder does: decode, rebuild a lost frame from the next frame's FEC data,
// conceal, reset, or nothing.
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace orvane {

struct PendingFrame {
    std::vector<std::uint8_t> payload;  // possibly empty
    bool end = false;                   // the talk spurt ends with this frame
};

namespace jitter_action {
struct Nothing {};
struct Decode {
    std::vector<std::uint8_t> payload;
};
struct DecodeFec {  // a copy of the next frame's payload; that frame stays pending
    std::vector<std::uint8_t> payload;
};
struct Conceal {};
struct Reset {};
}  // namespace jitter_action

using JitterAction = std::variant<jitter_action::Nothing, jitter_action::Decode, jitter_action::DecodeFec,
                                  jitter_action::Conceal, jitter_action::Reset>;

struct JitterBuffer {
    static constexpr std::int64_t kResetAhead = 50;   // a jump further ahead starts over
    static constexpr std::int64_t kDropBehind = 17;   // further behind `highest` is too late
    static constexpr std::size_t kMaxPending = 15;
    static constexpr std::size_t kPrimeFrames = 5;    // cushion before playback starts
    static constexpr std::int64_t kSkipGap = 5;       // a longer gap is skipped, not concealed
    static constexpr std::uint32_t kResetEmptyTicks = 50;

    std::optional<std::int64_t> highest;
    std::optional<std::int64_t> next;
    std::map<std::int64_t, PendingFrame> pending;
    std::uint32_t empty_ticks = 0;
    bool primed = false;
};

void jitter_reset(JitterBuffer& buffer);
// Keeps the frame or drops it silently (too late, too old).
void jitter_push(JitterBuffer& buffer, std::uint16_t seq, std::vector<std::uint8_t> payload, bool end);
// This tick's decision.
JitterAction jitter_pop(JitterBuffer& buffer);

}  // namespace orvane
