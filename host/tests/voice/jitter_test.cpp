/*
 * Pushes frames by 16-bit sequence number into a jitter buffer and pops one decision per playback
 * tick, then compares the decisions as text. The buffer collects frames until it is primed, plays
 * from `next` upward, and goes back to collecting when it runs dry. `highest` places incoming
 * numbers on a wider scale, and `empty_ticks` counts the waiting that ends in a reset. Some tests
 * set these fields directly to start in the middle of playback, since pushing would move them.
 */
#include "voice/jitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One byte naming the frame, so that a decision shows which payload it carries.
void push(JitterBuffer& b, std::uint16_t seq, bool end = false, std::uint8_t mark = 0) {
    // A mark of 0 means none was given, and the low byte of the sequence stands in. Tests that
    // push one sequence twice pass marks to tell the payloads apart.
    jitter_push(b, seq, Bytes{mark ? mark : static_cast<std::uint8_t>(seq)}, end);
}

// "nothing", "decode 3", "fec 4", "conceal", "reset".
std::string describe(const JitterAction& a) {
    // One overload per decision and no catch-all, so a new kind of decision stops the build here
    // until it gets a text.
    struct {
        std::string operator()(const jitter_action::Nothing&) const { return "nothing"; }
        std::string operator()(const jitter_action::Decode& d) const { return "decode " + std::to_string(d.payload.at(0)); }
        std::string operator()(const jitter_action::DecodeFec& d) const { return "fec " + std::to_string(d.payload.at(0)); }
        std::string operator()(const jitter_action::Conceal&) const { return "conceal"; }
        std::string operator()(const jitter_action::Reset&) const { return "reset"; }
    } v;
    return std::visit(v, a);
}

std::vector<std::string> pops(JitterBuffer& b, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(describe(jitter_pop(b)));
    return out;
}

// True when every field is as in a new buffer. A reset has to clear them all: a leftover `highest`
// or `next` would judge the next talk spurt by the old one's numbers.
bool idle(const JitterBuffer& b) {
    return !b.highest && !b.next && b.pending.empty() && b.empty_ticks == 0 && !b.primed;
}

// A buffer that plays: primed with next == `next` and nothing pending.
JitterBuffer playing_at(std::int64_t next) {
    JitterBuffer b;
    b.primed = true;
    b.next = next;
    // Everything before `next` counts as already received, so for 20 the highest is 19 and a push
    // is measured from there.
    b.highest = next - 1;
    return b;
}

TEST(JitterBuffer, WaitsForFiveFramesThenPlaysOnePerTick) {
    JitterBuffer b;
    EXPECT_EQ(pops(b, 2), (std::vector<std::string>{"nothing", "nothing"}));
    EXPECT_EQ(b.empty_ticks, 0u);  // an idle buffer counts nothing
    // Four frames are one short of the start, so the three pops only count as waiting. The fifth
    // frame clears that count and playback begins at the lowest, 10.
    for (std::uint16_t s = 10; s < 14; ++s) push(b, s);
    EXPECT_EQ(pops(b, 3), (std::vector<std::string>{"nothing", "nothing", "nothing"}));
    EXPECT_EQ(b.empty_ticks, 3u);
    push(b, 14);
    EXPECT_EQ(b.empty_ticks, 0u);
    EXPECT_EQ(pops(b, 6), (std::vector<std::string>{"decode 10", "decode 11", "decode 12", "decode 13", "decode 14",
                                                    "nothing"}));
    EXPECT_FALSE(b.primed);  // ran dry: buffering again, with next kept
    EXPECT_EQ(b.next, 15);
}

TEST(JitterBuffer, AnEndMarkedFrameStartsPlaybackAtOnceAndResets) {
    JitterBuffer b;
    for (std::uint16_t s = 1; s <= 3; ++s) push(b, s);
    push(b, 4, true);
    // Three frames would be too few to start, but the end mark says that no more will come. The
    // marked frame is not decoded itself: its turn gives the reset.
    EXPECT_EQ(pops(b, 5), (std::vector<std::string>{"decode 1", "decode 2", "decode 3", "reset", "nothing"}));
    EXPECT_TRUE(idle(b));
}

TEST(JitterBuffer, ThreeFramesWithoutTheirEndAreDroppedAfterFiftyTicks) {
    JitterBuffer b;
    for (std::uint16_t s = 1; s <= 3; ++s) push(b, s);
    auto decisions = pops(b, 50);
    EXPECT_EQ(decisions.back(), "reset");
    decisions.pop_back();
    EXPECT_EQ(decisions, std::vector<std::string>(49, "nothing"));
    EXPECT_TRUE(idle(b));
}

TEST(JitterBuffer, PrimedDecisions) {
    // Playback stands at 20 in every case, and the gap is the lowest pending number minus 20. At
    // 26 the gap is 6 and playback jumps there; at 25 it is 5 and 20 is concealed, moving `next`
    // by one. A `next_after_first` of -1 means the first decision must leave the buffer idle.
    const struct {
        const char* name;
        std::vector<std::pair<std::uint16_t, bool>> pending;  // (seq, end)
        std::vector<std::string> decisions;
        std::int64_t next_after_first;
    } cases[] = {
        {"next pending", {{20, false}, {21, false}}, {"decode 20", "decode 21"}, 21},
        {"lost, rebuilt from the next frame's FEC", {{21, false}}, {"fec 21", "decode 21"}, 21},
        {"lost before an end-marked frame", {{21, true}}, {"conceal", "reset"}, 21},
        {"a gap of 6 is skipped", {{26, false}}, {"decode 26"}, 27},
        {"a gap of 6 before an end", {{26, true}}, {"reset"}, -1},
        {"a gap of 5 is concealed", {{25, false}}, {"conceal"}, 21},
    };
    for (const auto& c : cases) {
        JitterBuffer b = playing_at(20);
        // Written straight into `pending`, because a push above every pending frame would raise
        // `next` and close the gap under test.
        for (auto [seq, end] : c.pending) b.pending[seq] = PendingFrame{Bytes{static_cast<std::uint8_t>(seq)}, end};
        auto first = describe(jitter_pop(b));
        EXPECT_EQ(first, c.decisions.front()) << c.name;
        if (c.next_after_first >= 0) {
            EXPECT_EQ(b.next, c.next_after_first) << c.name;
        } else {
            EXPECT_TRUE(idle(b)) << c.name;
        }
        for (std::size_t i = 1; i < c.decisions.size(); ++i) {
            EXPECT_EQ(describe(jitter_pop(b)), c.decisions[i]) << c.name << " #" << i;
        }
    }
}

TEST(JitterBuffer, FecLeavesTheNextFramePendingForItsOwnTurn) {
    JitterBuffer b = playing_at(20);
    b.pending[21] = PendingFrame{Bytes{99}, false};  // 20 was lost after 21 arrived
    EXPECT_EQ(describe(jitter_pop(b)), "fec 99");
    // The payload is needed twice, now for the lost frame 20 and again for 21 itself, so the
    // rebuild must not take it out.
    ASSERT_EQ(b.pending.count(21), 1u);
    EXPECT_EQ(b.pending.at(21).payload, Bytes{99});
}

TEST(JitterBuffer, UnwrapsAcrossTheSequenceWrap) {
    JitterBuffer b;
    push(b, 65535);
    push(b, 0);
    // 0 after 65535 becomes 65536, one further on, so the ordered map keeps play order across the
    // wrap.
    EXPECT_EQ(b.highest, 65536);
    EXPECT_EQ(b.pending.begin()->first, 65535);
    EXPECT_EQ(std::prev(b.pending.end())->first, 65536);
}

TEST(JitterBuffer, PositionsFarAheadResetAndFarBehindDrop) {
    const struct {
        std::uint16_t seq;
        bool kept;
        bool reset;
    } cases[] = {
        {150, true, false},  // 50 ahead of 100
        {151, true, true},   // 51 ahead: a fresh buffer
        {83, true, false},   // 17 behind
        {82, false, false},  // 18 behind
    };
    for (const auto& c : cases) {
        JitterBuffer b;
        push(b, 100);
        push(b, c.seq);
        EXPECT_EQ(b.pending.count(c.seq), c.kept ? 1u : 0u) << c.seq;
        // Whether 100 is still pending tells a reset from a plain insert, since `highest` would be
        // 151 in both.
        EXPECT_EQ(b.pending.count(100), c.reset ? 0u : 1u) << c.seq;
        if (c.reset) EXPECT_EQ(b.highest, c.seq);
    }
}

TEST(JitterBuffer, FramesBelowNextAreDropped) {
    JitterBuffer b = playing_at(90);
    // 89 is 11 behind this, within the 17 that are allowed, so it is `next` that turns it away.
    b.highest = 100;
    push(b, 89);
    EXPECT_TRUE(b.pending.empty());
    push(b, 90);
    EXPECT_EQ(b.pending.size(), 1u);
}

TEST(JitterBuffer, ARepeatedSequenceKeepsTheLastPayload) {
    JitterBuffer b;
    push(b, 7, false, 1);
    push(b, 7, false, 2);
    ASSERT_EQ(b.pending.size(), 1u);
    EXPECT_EQ(b.pending.at(7).payload, Bytes{2});
}

TEST(JitterBuffer, ASixteenthPendingFramePushesOutTheLowest) {
    JitterBuffer b;
    for (std::uint16_t s = 0; s < 16; ++s) push(b, s);
    EXPECT_EQ(b.pending.size(), 15u);
    EXPECT_EQ(b.pending.begin()->first, 1);
}

// With nothing pending, 20 to 22 are given up at once and playback goes on at 23, without spending
// ticks on concealment.
TEST(JitterBuffer, APushAboveEveryPendingFrameMovesNextUpInsteadOfConcealing) {
    JitterBuffer b = playing_at(20);
    push(b, 23);
    EXPECT_EQ(b.next, 23);
    EXPECT_EQ(describe(jitter_pop(b)), "decode 23");
}

TEST(JitterBuffer, ATalkerThatRestartsFarBelowIsHeardAgainAfterFiftyEmptyTicks) {
    JitterBuffer b;
    for (std::uint16_t s = 1000; s < 1005; ++s) push(b, s);
    pops(b, 5);                   // played
    push(b, 3);                   // far below: dropped
    EXPECT_TRUE(b.pending.empty());
    // Without this reset, 3 would go on being measured against 1004 and dropped.
    auto decisions = pops(b, 50);  // the 50th counted tick resets
    EXPECT_EQ(decisions.back(), "reset");
    push(b, 3);
    EXPECT_EQ(b.pending.count(3), 1u);
}

}  // namespace
}  // namespace orvane
