#include "voice/voice_status.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {
namespace {

TEST(VoiceStatus, PayloadOfTheStartingStateAndOfEveryField) {
    EXPECT_EQ(voice_state_json(VoiceStatus{}),
              R"({"status":"off","rttMs":null,"talking":false,"level":-90.0,"inGame":false,"radius":0,"error":null})");
    // Extremes of each field: an rttMs of 0 must not turn into null, the radius is the largest
    // 32-bit value, and the error holds quotes, a newline and Vietnamese letters. The expected
    // text is a raw string, so its \" and \n are the JSON escapes themselves, while the letters
    // stay plain UTF-8.
    VoiceStatus s{.status = voice_state::open, .rttMs = 0, .talking = true, .level = -3.0f, .inGame = true,
                  .radius = 4294967295u, .error = "Không mở được \"loa\"\n"};
    EXPECT_EQ(voice_state_json(s),
              R"({"status":"open","rttMs":0,"talking":true,"level":-3.0,"inGame":true,"radius":4294967295,)"
              R"("error":"Không mở được \"loa\"\n"})");
    const struct {
        float level;
        const char* text;
    } levels[] = {
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {-45.5f, "-45.5"},
        {0.1f, "0.1"},  // the shortest f32 digits, not 0.10000000149011612
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& l : levels) {
        const auto json = voice_state_json(VoiceStatus{.level = l.level});
        // The key before and the comma after pin the whole number: "0.1," does not match a payload
        // with 0.10000000149011612. NaN and infinity have no JSON form, hence null.
        EXPECT_NE(json.find(std::string("\"level\":") + l.text + ","), std::string::npos) << json;
    }
}

TEST(VoiceStatus, TheEmitterPublishesChangesOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        VoiceStatus before;
        VoiceStatus after;
        // Whether the second sample must return a payload. Changes are judged by float comparison,
        // not by the text: 0.0 equals -0.0 though their JSON differs, and NaN never equals itself,
        // so it is published again.
        bool emitted;
    } cases[] = {
        {"nothing changed", {}, {}, false},
        {"0.0 to -0.0", {.level = 0.0f}, {.level = -0.0f}, false},
        {"NaN stays NaN", {.level = nan}, {.level = nan}, true},
        {"rttMs none to 0", {}, {.rttMs = 0}, true},
        {"error none to empty", {}, {.error = ""}, true},
        {"status", {}, {.status = voice_state::connecting}, true},
        {"talking and level", {}, {.talking = true, .level = -20.0f}, true},
        {"inGame", {}, {.inGame = true}, true},
        {"radius", {}, {.radius = 1}, true},
    };
    for (const auto& c : cases) {
        // A new emitter for each case, because it remembers the last sample it was given.
        VoiceStateEmitter emitter;
        ASSERT_TRUE(emitter.sample(c.before)) << c.name;  // the first sample is always published
        EXPECT_EQ(emitter.sample(c.after).has_value(), c.emitted) << c.name;
    }
}

TEST(VoiceStatus, TheEmitterTaskEmitsAtOnceAndThenOnChange) {
    Runtime runtime(1, 1);
    auto status = std::make_shared<SharedVoiceStatus>();
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> seen;
    EmitToAll emit = [&](std::string_view event, std::string payload) {
        EXPECT_EQ(event, "voice://state");
        // The callback and the test body share the vector across threads, so both sides take the
        // mutex.
        std::lock_guard lock(m);
        seen.push_back(std::move(payload));
        cv.notify_all();
    };
    runtime.spawn(emit_voice_state(emit, status, std::chrono::milliseconds(1)));
    auto wait_for = [&](std::size_t n) {
        std::unique_lock lock(m);
        // The predicate also covers a payload that came before the wait began. After five seconds
        // it returns false, so a silent emitter fails the test instead of hanging it.
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return seen.size() >= n; });
    };
    // The starting state must be out before the status changes, or the first sample could already
    // read "open" and no second payload would follow.
    ASSERT_TRUE(wait_for(1));
    // "connecting" and back to "off" between two samples would show nothing; a lasting change does.
    status->with_lock([](VoiceStatus& s) { s.status = voice_state::open; });
    ASSERT_TRUE(wait_for(2));
    runtime.stop();
    // Exactly two: the samples taken every millisecond in between, with nothing changed, must have
    // added none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], voice_state_json(VoiceStatus{}));
    EXPECT_EQ(seen[1], voice_state_json(VoiceStatus{.status = voice_state::open}));
}

TEST(VoiceStatus, WithNothingNewTheEmitterSleepsUntilTheStatusChanges) {
    // Nothing runs outside run(), so the task and the test share one thread and the vector needs
    // no mutex.
    asio::io_context io;
    auto status = std::make_shared<SharedVoiceStatus>();
    std::vector<std::string> seen;
    EmitToAll emit = [&](std::string_view, std::string payload) { seen.push_back(std::move(payload)); };
    asio::co_spawn(io, emit_voice_state(emit, status, std::chrono::milliseconds(1)), asio::detached);
    // Thirty grid points of real time: how many steps of the task ran.
    auto run = [&] { return io.run_for(std::chrono::milliseconds(30)); };

    // run_for returns the number of handlers it ran. A task that kept polling every millisecond
    // would give a count above zero in each 30 ms window, so the zeros below show that it truly
    // sleeps.
    EXPECT_GT(run(), 0u);
    EXPECT_EQ(seen, std::vector<std::string>{voice_state_json(VoiceStatus{})});
    EXPECT_EQ(run(), 0u);  // off and unchanged: not even its timer runs

    // Any change wakes it, also one that leaves the status "off".
    status->with_lock([](VoiceStatus& s) { s.radius = 40; });
    EXPECT_GT(run(), 0u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], voice_state_json(VoiceStatus{.radius = 40}));
    EXPECT_EQ(run(), 0u);

    // On, with nothing changing (connected, nobody talking), it sleeps just the same; each change
    // is sampled at the grid point after it.
    status->with_lock([](VoiceStatus& s) { s.status = voice_state::open; });
    EXPECT_GT(run(), 0u);
    ASSERT_EQ(seen.size(), 3u);
    // with_lock edits the status in place, so the radius of 40 from the step before is still
    // there.
    EXPECT_EQ(seen[2], voice_state_json(VoiceStatus{.status = voice_state::open, .radius = 40}));
    EXPECT_EQ(run(), 0u);
    status->with_lock([](VoiceStatus& s) { s.level = -40.0f; });
    EXPECT_GT(run(), 0u);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(run(), 0u);

    status->set(VoiceStatus{});  // off again, through the other way of writing it
    EXPECT_GT(run(), 0u);
    ASSERT_EQ(seen.size(), 5u);
    // set replaced the whole status, so radius and level are back at their defaults along with
    // "off".
    EXPECT_EQ(seen[4], voice_state_json(VoiceStatus{}));
    EXPECT_EQ(run(), 0u);
}

}  // namespace
}  // namespace orvane
