/*
 * Frames enter by push under a widened sequence position and leave by pop, one decision a tick.
 * `highest` anchors the widening and the lateness test, while `next` is the position due to play.
 * `primed` tells whether the cushion has been built; running dry clears it, so playback waits
 * again.
 */
#include "voice/jitter.hpp"

#include <algorithm>

namespace orvane {

void jitter_reset(JitterBuffer& b) {
    b.highest.reset();
    b.next.reset();
    b.pending.clear();
    b.empty_ticks = 0;
    b.primed = false;
}

void jitter_push(JitterBuffer& b, std::uint16_t seq, std::vector<std::uint8_t> payload, bool end) {
    std::int64_t s = seq;
    bool was_reset = false;
    if (b.highest) {
        // The step from `highest` read as a signed 16-bit difference.
        const auto d = static_cast<std::int16_t>(static_cast<std::uint16_t>(seq - static_cast<std::uint16_t>(*b.highest)));
        // With `highest` 65535, sequence 2 differs by 3 and becomes position 65538, so map order
        // survives the wrap.
        s = *b.highest + d;
        if (s > *b.highest + JitterBuffer::kResetAhead) {
            jitter_reset(b);
            s = seq;
            was_reset = true;
        }
    }
    // With `highest` 100, position 83 is still accepted and 82 is dropped.
    if (b.highest && !was_reset && s + JitterBuffer::kDropBehind < *b.highest) return;
    if (b.next && s < *b.next) return;
    b.highest = b.highest ? std::max(*b.highest, s) : s;
    b.pending.insert_or_assign(s, PendingFrame{std::move(payload), end});
    b.empty_ticks = 0;
    while (b.pending.size() > JitterBuffer::kMaxPending) b.pending.erase(b.pending.begin());
    if (b.primed && b.next && *b.next < b.pending.begin()->first) b.next = b.pending.begin()->first;
}

namespace {

// At one pop per 20 ms, 50 ticks without a new frame or playback make one second, then everything
// is forgotten.
JitterAction count_empty_tick(JitterBuffer& b) {
    if (++b.empty_ticks >= JitterBuffer::kResetEmptyTicks) {
        jitter_reset(b);
        return jitter_action::Reset{};
    }
    return jitter_action::Nothing{};
}

}  // namespace

JitterAction jitter_pop(JitterBuffer& b) {
    for (;;) {
        if (!b.next && b.pending.empty()) return jitter_action::Nothing{};
        if (!b.primed) {
            // A spurt shorter than the cushion would otherwise never start; its end frame shows
            // that no more is coming.
            const bool end_pending =
                std::any_of(b.pending.begin(), b.pending.end(), [](const auto& p) { return p.second.end; });
            if (b.pending.size() < JitterBuffer::kPrimeFrames && !end_pending) return count_empty_tick(b);
            b.primed = true;
            b.next = b.pending.begin()->first;
        }
        if (!b.next) return count_empty_tick(b);
        if (b.pending.empty()) {
            b.primed = false;
            return count_empty_tick(b);
        }
        const std::int64_t first = b.pending.begin()->first;
        if (first - *b.next > JitterBuffer::kSkipGap) {
            // Too long a gap to conceal: play the first frame after it at once.
            b.next = first;
            continue;
        }
        const std::int64_t k = *b.next;
        // Advances even if the frame is missing, so a lost frame costs exactly one tick.
        b.next = k + 1;
        if (auto it = b.pending.find(k); it != b.pending.end()) {
            PendingFrame frame = std::move(it->second);
            b.pending.erase(it);
            b.empty_ticks = 0;
            // The end frame is a marker: its payload is not decoded, and frames still pending are
            // discarded.
            if (frame.end) {
                jitter_reset(b);
                return jitter_action::Reset{};
            }
            return jitter_action::Decode{std::move(frame.payload)};
        }
        if (auto it = b.pending.find(k + 1); it != b.pending.end() && !it->second.end) {
            return jitter_action::DecodeFec{it->second.payload};
        }
        return jitter_action::Conceal{};
    }
}

}  // namespace orvane
