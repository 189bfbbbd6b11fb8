#include "platform/emit_batcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <thread>

#include "support/log_capture.hpp"

namespace orvane::platform {
namespace {

// How the bridge receives one event: an entry of a batch.
std::string call(std::string_view event, std::string_view payload) {
    return "[\"" + std::string(event) + "\"," + std::string(payload) + "]";
}

// A batch of the given entries, as the page gets it.
std::string batch(const std::vector<std::string>& calls) {
    std::string out = "[";
    for (const auto& c : calls) out += (out.size() > 1 ? "," : "") + c;
    return out + "]";
}

// Splits a batch back into its entries, each the JSON text of one [event, payload] array; a
// payload may itself hold brackets, commas and quotes.
std::vector<std::string_view> entries(std::string_view batch) {
    std::vector<std::string_view> out;
    if (batch.size() < 2 || batch.front() != '[' || batch.back() != ']') {
        ADD_FAILURE() << "not a batch: " << batch;
        return out;
    }
    int depth = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 1; i + 1 < batch.size(); ++i) {
        char c = batch[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[' || c == '{') {
            if (depth++ == 0) start = i;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) out.push_back(batch.substr(start, i - start + 1));
        }
    }
    return out;
}

// The test thread plays the main thread: a FIFO of dispatched tasks, two windows whose
// evaluated scripts are recorded, and per window a timeline of what the page saw ("event=payload")
// and of the tasks that ran in between ("task:name").
class EmitBatching : public ::testing::Test {
protected:
    void make(std::size_t max_batch_bytes = EmitBatcher::kDefaultMaxBatchBytes,
              std::size_t max_waiting_bytes = EmitBatcher::kDefaultMaxWaitingBytes,
              std::vector<std::string> value_events = {}) {
        batcher = std::make_unique<EmitBatcher>(
            [this](EmitBatcher::Task task) {
                std::lock_guard lock(queue_mutex);
                queue.push_back(std::move(task));
            },
            [this] { return windows; },
            [this](std::string_view label, std::string_view script, EmitBatcher::Done done) {
                evaluated.emplace_back(label, script);
                record(std::string(label), script);
                // A page that keeps up answers at once; a slow one answers when the test says.
                if (slow.contains(std::string(label))) {
                    owed[std::string(label)].push_back(std::move(done));
                } else {
                    done();
                }
            },
            max_batch_bytes, max_waiting_bytes, std::move(value_events));
    }

    // The slow page answers its oldest unanswered script.
    void answer(const std::string& label) {
        ASSERT_FALSE(owed[label].empty()) << "no script of " << label << " waits for an answer";
        auto done = std::move(owed[label].front());
        owed[label].pop_front();
        done();
    }

    void SetUp() override { make(); }

    std::size_t queued() {
        std::lock_guard lock(queue_mutex);
        return queue.size();
    }

    // Runs tasks until the queue is empty; returns how many ran.
    std::size_t run_queue() {
        std::size_t ran = 0;
        for (;;) {
            EmitBatcher::Task task;
            {
                std::lock_guard lock(queue_mutex);
                if (queue.empty()) return ran;
                task = std::move(queue.front());
                queue.pop_front();
            }
            task();
            ++ran;
        }
    }

    // A dispatched task that marks its place in every window's timeline.
    EmitBatcher::Task task(std::string name) {
        return [this, name] {
            for (const auto& label : windows) timeline[label].push_back("task:" + name);
        };
    }

    // Records each entry of a batch as "event=payload".
    void record(const std::string& label, std::string_view script) {
        for (auto piece : entries(script)) {
            auto comma = piece.find("\",");
            if (!piece.starts_with("[\"") || comma == std::string_view::npos) {
                ADD_FAILURE() << "not an event entry: " << piece;
                return;
            }
            auto event = piece.substr(2, comma - 2);
            auto payload = piece.substr(comma + 2, piece.size() - comma - 3);
            timeline[label].push_back(std::string(event) + "=" + std::string(payload));
        }
    }

    std::mutex queue_mutex;
    std::deque<EmitBatcher::Task> queue;
    std::vector<std::string> windows{"main", "overlay"};
    std::vector<std::pair<std::string, std::string>> evaluated;
    std::map<std::string, std::vector<std::string>> timeline;
    std::set<std::string> slow;
    std::map<std::string, std::deque<EmitBatcher::Done>> owed;
    std::unique_ptr<EmitBatcher> batcher;
};

// The items of `seen` that start with `prefix`, in order.
std::vector<std::string> only(const std::vector<std::string>& seen, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& s : seen) {
        if (s.starts_with(prefix)) out.push_back(s);
    }
    return out;
}

TEST_F(EmitBatching, EmitsFromOtherThreadsMakeOneFlushAndOneScriptPerWindow) {
    constexpr int kEach = 2000;
    std::vector<std::string> sent_a, sent_b;
    for (int i = 0; i < kEach; ++i) {
        sent_a.push_back("a=" + std::to_string(i));
        sent_b.push_back("b=" + std::to_string(i));
    }
    std::thread a([&] {
        for (int i = 0; i < kEach; ++i) batcher->emit_all("a", std::to_string(i));
    });
    std::thread b([&] {
        for (int i = 0; i < kEach; ++i) batcher->emit_all("b", std::to_string(i));
    });
    a.join();
    b.join();

    ASSERT_EQ(queued(), 1u) << "one flush for the whole batch";
    run_queue();
    ASSERT_EQ(evaluated.size(), 2u);
    EXPECT_EQ(evaluated[0].first, "main");
    EXPECT_EQ(evaluated[1].first, "overlay");
    EXPECT_EQ(evaluated[0].second, evaluated[1].second);
    for (const auto& label : windows) {
        EXPECT_EQ(timeline[label].size(), 2u * kEach) << label;
        EXPECT_EQ(only(timeline[label], "a="), sent_a) << label;
        EXPECT_EQ(only(timeline[label], "b="), sent_b) << label;
    }
}

TEST_F(EmitBatching, ALoadingPageGetsItsEventsInOrderOnceReady) {
    batcher->page_loading("overlay");
    batcher->emit_all("e", "1");
    batcher->emit("overlay", "e", "2");
    batcher->dispatch(task("T"));
    batcher->emit_all("e", "3");
    run_queue();
    EXPECT_EQ(timeline["main"], (std::vector<std::string>{"e=1", "task:T", "e=3"}));
    EXPECT_EQ(timeline["overlay"], (std::vector<std::string>{"task:T"})) << "nothing reaches a loading page";

    batcher->page_ready("overlay");
    EXPECT_EQ(timeline["overlay"], (std::vector<std::string>{"task:T", "e=1", "e=2", "e=3"}));
    batcher->emit("overlay", "e", "4");
    run_queue();
    EXPECT_EQ(timeline["overlay"].back(), "e=4") << "a ready page gets its events at once";

    // A reload holds the events again; a window that goes away drops what waited for it.
    batcher->page_loading("overlay");
    batcher->emit("overlay", "e", "5");
    run_queue();
    batcher->forget_page("overlay");
    batcher->page_ready("overlay");
    EXPECT_EQ(timeline["overlay"].back(), "e=4");
}

TEST_F(EmitBatching, ADispatchedTaskSealsTheOpenBatch) {
    batcher->emit_all("e", "1");
    batcher->emit("main", "e", "2");
    batcher->dispatch([this] {
        task("T1")();
        // Emitted on the main thread: it joins the batch that is open now, behind "e=5".
        batcher->emit_all("e", "6");
    });
    batcher->emit_all("e", "3");
    batcher->dispatch(task("T2"));
    batcher->dispatch(task("T3"));
    batcher->emit("overlay", "e", "4");
    batcher->emit_all("e", "5");

    EXPECT_EQ(queued(), 6u) << "flush, T1, flush, T2, T3, flush";
    EXPECT_EQ(run_queue(), 6u);
    EXPECT_EQ(timeline["main"],
              (std::vector<std::string>{"e=1", "e=2", "task:T1", "e=3", "task:T2", "task:T3", "e=5", "e=6"}));
    EXPECT_EQ(timeline["overlay"],
              (std::vector<std::string>{"e=1", "task:T1", "e=3", "task:T2", "task:T3", "e=4", "e=5", "e=6"}));
    EXPECT_EQ(evaluated.size(), 6u) << "one script per window and batch";
}

// The test thread runs the main loop while two threads emit and dispatch: each thread's events
// and tasks reach every window in the order that thread submitted them.
TEST_F(EmitBatching, ConcurrentEmitsAndTasksKeepEachThreadsOrder) {
    constexpr int kEach = 3000;
    std::vector<std::string> sent[2];
    std::atomic<int> running = 2;
    auto producer = [&](int n) {
        std::string name(1, static_cast<char>('a' + n));
        for (int i = 0; i < kEach; ++i) {
            if (i % 7 == n) {
                batcher->dispatch(task(name + std::to_string(i)));
            } else {
                batcher->emit_all(name, std::to_string(i));
            }
        }
        running.fetch_sub(1);
    };
    for (int n = 0; n < 2; ++n) {
        std::string name(1, static_cast<char>('a' + n));
        for (int i = 0; i < kEach; ++i) {
            sent[n].push_back(i % 7 == n ? "task:" + name + std::to_string(i) : name + "=" + std::to_string(i));
        }
    }
    std::thread a(producer, 0), b(producer, 1);
    while (running.load() > 0) run_queue();
    a.join();
    b.join();
    run_queue();

    for (const auto& label : windows) {
        const auto& seen = timeline[label];
        for (int n = 0; n < 2; ++n) {
            std::string name(1, static_cast<char>('a' + n));
            std::vector<std::string> mine;
            for (const auto& s : seen) {
                if (s.starts_with(name + "=") || s.starts_with("task:" + name)) mine.push_back(s);
            }
            EXPECT_EQ(mine, sent[n]) << label << " thread " << name;
        }
    }
}

TEST_F(EmitBatching, EventsReachOnlyTheirWindows) {
    batcher->emit("main", "a", "1");
    batcher->emit_all("b", "");
    batcher->emit("ghost", "c", "3");
    batcher->emit("overlay", "q\"uote", R"({"k":[1,"x;y]"]})");
    run_queue();
    EXPECT_EQ(evaluated, (std::vector<std::pair<std::string, std::string>>{
                             {"main", batch({call("a", "1"), call("b", "null")})},
                             {"overlay", batch({call("b", "null"), call("q\\\"uote", R"({"k":[1,"x;y]"]})")})},
                         }));

    // Windows are looked up when the batch is flushed.
    evaluated.clear();
    batcher->emit("ghost", "c", "3");
    batcher->emit("overlay", "d", "4");
    batcher->emit_all("e", "5");
    windows = {"main"};
    run_queue();
    EXPECT_EQ(evaluated, (std::vector<std::pair<std::string, std::string>>{{"main", batch({call("e", "5")})}}));

    evaluated.clear();
    batcher->emit("ghost", "c", "3");
    EXPECT_EQ(run_queue(), 1u);
    EXPECT_TRUE(evaluated.empty()) << "nothing to evaluate for a label without a window";
}

TEST_F(EmitBatching, TheSizeCapSplitsBatches) {
    const std::size_t cap = 3 * (call("e", "0").size() + 1) + 1;  // three entries, their separators and brackets
    make(cap);
    const std::string big = "\"" + std::string(2 * cap, 'x') + "\"";
    for (int i = 0; i < 7; ++i) batcher->emit_all("e", std::to_string(i));
    batcher->emit_all("big", big);
    batcher->emit_all("e", "7");

    EXPECT_EQ(queued(), 5u) << "0-2, 3-5, 6, big alone, 7";
    run_queue();
    std::vector<std::size_t> calls_per_script;
    for (const auto& [label, script] : evaluated) {
        if (label != "main") continue;
        calls_per_script.push_back(entries(script).size());
        if (script.find("big") == std::string::npos) {
            EXPECT_LE(script.size(), cap);
        }
    }
    EXPECT_EQ(calls_per_script, (std::vector<std::size_t>{3, 3, 1, 1, 1}));
    std::vector<std::string> expected;
    for (int i = 0; i < 7; ++i) expected.push_back("e=" + std::to_string(i));
    expected.push_back("big=" + big);
    expected.push_back("e=7");
    EXPECT_EQ(timeline["main"], expected);
    EXPECT_EQ(timeline["overlay"], expected);
}

// A page that falls behind: at most two scripts wait for its answer, and what comes meanwhile
// waits in the host, where a newer snapshot replaces an older one of the same key.
TEST_F(EmitBatching, ASlowPageGetsTheNewestSnapshotsAndEveryEvent) {
    slow = {"overlay"};
    for (int i = 0; i < 4; ++i) {
        batcher->emit_snapshot_all("pos", std::to_string(i), "pos:a");
        run_queue();
    }
    EXPECT_EQ(timeline["main"], (std::vector<std::string>{"pos=0", "pos=1", "pos=2", "pos=3"}));
    EXPECT_EQ(timeline["overlay"], (std::vector<std::string>{"pos=0", "pos=1"})) << "two scripts in flight at most";

    batcher->emit_all("kill", "1");
    batcher->emit_snapshot_all("pos", "4", "pos:b");
    batcher->emit_snapshot_all("pos", "5", "pos:a");
    batcher->emit_all("kill", "2");
    batcher->dispatch(task("T"));
    batcher->emit_snapshot_all("pos", "6", "pos:b");
    run_queue();
    EXPECT_EQ(batcher->waiting_bytes("main"), 0u);
    EXPECT_GT(batcher->waiting_bytes("overlay"), 0u);

    answer("overlay");
    // One script with what waited: "pos=2" and "pos=3" gave way to "pos=5", "pos=4" to "pos=6".
    EXPECT_EQ(timeline["overlay"],
              (std::vector<std::string>{"pos=0", "pos=1", "task:T", "kill=1", "pos=5", "kill=2", "pos=6"}));
    EXPECT_EQ(batcher->waiting_bytes("overlay"), 0u);
    answer("overlay");
    answer("overlay");
    batcher->emit_snapshot_all("pos", "7", "pos:a");
    run_queue();
    EXPECT_EQ(timeline["overlay"].back(), "pos=7") << "a page that caught up gets events at once";
}

// A page that loads again (its web process lost) starts with nothing: it gets the latest of every
// value, state and snapshot, in the order they were emitted, then the events that waited for it; what
// came only before it loaded again is not sent twice, and forgotten snapshots are not sent at all.
TEST_F(EmitBatching, APageThatLoadsAgainGetsEveryCurrentValue) {
    make(EmitBatcher::kDefaultMaxBatchBytes, EmitBatcher::kDefaultMaxWaitingBytes,
         {"voice://state", "auth://changed", "main://visible"});
    batcher->emit_all("auth://changed", "\"out\"");
    batcher->emit_all("voice://state", "\"connecting\"");
    batcher->emit_all("auth://changed", "\"in\"");
    batcher->emit("main", "main://visible", "true");
    batcher->emit_snapshot_all("live://msg", "\"pos-a1\"", "pos:a");
    batcher->emit_state_all("live://msg", "\"friends-1\"", "friends");
    batcher->emit_snapshot_all("live://msg", "\"pos-b1\"", "pos:b");
    batcher->emit_all("voice://state", "\"connected\"");
    batcher->emit_all("kill", "1");
    batcher->emit_state_all("live://msg", "\"friends-2\"", "friends");
    batcher->emit_snapshot_all("live://msg", "\"pos-a2\"", "pos:a");
    run_queue();
    EXPECT_EQ(timeline["main"],
              (std::vector<std::string>{"auth://changed=\"out\"", "voice://state=\"connecting\"", "auth://changed=\"in\"",
                                        "main://visible=true", "live://msg=\"friends-1\"", "live://msg=\"pos-b1\"",
                                        "voice://state=\"connected\"", "kill=1", "live://msg=\"friends-2\"",
                                        "live://msg=\"pos-a2\""}))
        << "a page that is up gets every value and state as it changes; snapshots of one turn give way to the newest";

    // The launcher's web process dies and its page loads again; meanwhile a value changes and an
    // ordinary event comes.
    timeline.clear();
    batcher->page_loading("main");
    batcher->emit_all("voice://state", "\"connected-2\"");
    batcher->emit_all("kill", "2");
    run_queue();
    EXPECT_EQ(timeline["main"], (std::vector<std::string>{}));
    batcher->page_ready("main");
    EXPECT_EQ(timeline["main"], (std::vector<std::string>{"auth://changed=\"in\"", "main://visible=true",
                                                          "live://msg=\"pos-b1\"", "live://msg=\"friends-2\"",
                                                          "live://msg=\"pos-a2\"", "voice://state=\"connected-2\"",
                                                          "kill=2"}));
    EXPECT_EQ(timeline["overlay"], (std::vector<std::string>{"voice://state=\"connected-2\"", "kill=2"}))
        << "the other window, up all along, got only the new events, and nothing meant for main alone";

    // After a sign-out the players' snapshots and the friends list are gone for a page that loads
    // later.
    batcher->forget_snapshots("live://msg");
    batcher->emit_all("auth://changed", "\"out\"");
    run_queue();
    timeline.clear();
    batcher->page_loading("overlay");
    batcher->page_ready("overlay");
    EXPECT_EQ(timeline["overlay"],
              (std::vector<std::string>{"voice://state=\"connected-2\"", "auth://changed=\"out\""}));
}

// A page that falls behind and then loads again: the values that still waited for the old page
// give way to the kept ones (never an older value after a newer), values are never dropped to
// keep the queue bounded, and list events that waited keep their thinning.
TEST_F(EmitBatching, APageReloadedWhileBehindGetsNoStaleValue) {
    make(EmitBatcher::kDefaultMaxBatchBytes, 2048, {"voice://state"});
    slow = {"overlay"};
    for (const char* state : {"\"off\"", "\"connecting\"", "\"connected\""}) {
        batcher->emit_all("voice://state", state);
        run_queue();
    }
    EXPECT_EQ(timeline["overlay"], (std::vector<std::string>{"voice://state=\"off\"", "voice://state=\"connecting\""}))
        << "two scripts in flight, the third value waits";
    // Far more snapshots than the queue holds, and kills past their list's cap.
    for (int i = 0; i < 200; ++i) {
        batcher->emit_snapshot_all("live://msg", "\"pos-" + std::to_string(i) + "\"", "pos:" + std::to_string(i));
        batcher->emit_list_all("live://msg", "\"kill-" + std::to_string(i) + "\"", "kill", 3);
    }
    batcher->emit_all("voice://state", "\"speaking\"");
    {
        testing::LogCapture log;  // the queue's one warning
        run_queue();
    }
    EXPECT_LE(batcher->waiting_bytes("overlay"), 2048u);

    // The overlay's web process dies with all that waiting; its page loads again.
    timeline.clear();
    batcher->page_loading("overlay");
    batcher->emit_all("voice://state", "\"connected\"");
    run_queue();
    batcher->page_ready("overlay");
    auto& seen = timeline["overlay"];
    std::vector<std::string> voice;
    std::vector<std::string> kills;
    std::vector<std::string> positions;
    for (const auto& e : seen) {
        if (e.starts_with("voice://state=")) voice.push_back(e);
        if (e.starts_with("live://msg=\"kill-")) kills.push_back(e);
        if (e.starts_with("live://msg=\"pos-")) positions.push_back(e);
    }
    EXPECT_EQ(voice, (std::vector<std::string>{"voice://state=\"connected\""}))
        << "only the current value, not the ones the old page never got";
    EXPECT_EQ(kills, (std::vector<std::string>{"live://msg=\"kill-197\"", "live://msg=\"kill-198\"",
                                               "live://msg=\"kill-199\""}));
    // The kept snapshots are more than the queue holds: the newest of them go, once each.
    ASSERT_FALSE(positions.empty());
    EXPECT_LT(positions.size(), 200u);
    EXPECT_EQ(positions.back(), "live://msg=\"pos-199\"");
    EXPECT_EQ(std::set<std::string>(positions.begin(), positions.end()).size(), positions.size());
    // Kept values and snapshots first, oldest first, then the events that waited.
    std::vector<std::string> in_order = positions;
    in_order.insert(in_order.end(), voice.begin(), voice.end());
    in_order.insert(in_order.end(), kills.begin(), kills.end());
    EXPECT_EQ(seen, in_order);
}

// The queue of a page that falls behind, or never loads, stays under its limit by dropping the
// oldest snapshots, with one warning; other events are never dropped.
TEST_F(EmitBatching, WaitingEventsStayBoundedWithOneWarning) {
    testing::LogCapture log;
    const std::size_t one = call("pos", "1000").size() + 1;
    make(EmitBatcher::kDefaultMaxBatchBytes, 20 * one);
    batcher->page_loading("overlay");
    for (int i = 1000; i < 1100; ++i) {
        batcher->emit_snapshot_all("pos", std::to_string(i), "pos:" + std::to_string(i));
        if (i % 10 == 0) batcher->emit_all("kill", std::to_string(i));
        run_queue();
        EXPECT_LE(batcher->waiting_bytes("overlay"), 20 * one + 10 * (call("kill", "1000").size() + 1));
    }
    batcher->page_ready("overlay");
    const auto& seen = timeline["overlay"];
    std::vector<std::string> kills;
    for (int i = 1000; i < 1100; i += 10) kills.push_back("kill=" + std::to_string(i));
    EXPECT_EQ(only(seen, "kill="), kills) << "every kill, in order";
    auto positions = only(seen, "pos=");
    ASSERT_FALSE(positions.empty());
    EXPECT_LE(positions.size(), 20u);
    EXPECT_EQ(positions.back(), "pos=1099") << "the newest snapshots are kept";
    EXPECT_EQ(timeline["main"].size(), 110u) << "the page that kept up got everything";
    auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("falls behind") != std::string::npos; }),
              1);
}

// A flood of list events within one turn: each list keeps only its newest entries, in order,
// among every other event, and the flood is told of once. A turn that thins nothing ends it.
TEST_F(EmitBatching, ListEventsAreThinnedPerTurnToTheNewest) {
    testing::LogCapture log;
    const struct {
        std::string name;
        int kills;
        int notes;
        std::vector<std::string> kills_seen;
        std::vector<std::string> notes_seen;
    } cases[] = {
        {"within the cap", 3, 2, {"kill=0", "kill=1", "kill=2"}, {"notify=0", "notify=1"}},
        {"one list over it", 12, 2, {"kill=7", "kill=8", "kill=9", "kill=10", "kill=11"}, {"notify=0", "notify=1"}},
        {"both over it", 6, 9, {"kill=1", "kill=2", "kill=3", "kill=4", "kill=5"},
         {"notify=4", "notify=5", "notify=6", "notify=7", "notify=8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        timeline.clear();
        for (int i = 0; i < std::max(c.kills, c.notes); ++i) {
            if (i < c.kills) batcher->emit_list_all("kill", std::to_string(i), "kill", 5);
            batcher->emit_snapshot_all("pos", std::to_string(i), "pos:a");
            batcher->emit_all("status", std::to_string(i));
            if (i < c.notes) batcher->emit_list_all("notify", std::to_string(i), "notify", 5);
        }
        run_queue();
        for (const auto& label : windows) {
            EXPECT_EQ(only(timeline[label], "kill="), c.kills_seen) << label;
            EXPECT_EQ(only(timeline[label], "notify="), c.notes_seen) << label;
            EXPECT_EQ(only(timeline[label], "status=").size(), static_cast<std::size_t>(std::max(c.kills, c.notes)))
                << "other events are never thinned";
        }
    }
    // Events of the next turns, one at a time, all go.
    timeline.clear();
    for (int i = 0; i < 8; ++i) {
        batcher->emit_list_all("kill", std::to_string(i), "kill", 5);
        run_queue();
    }
    EXPECT_EQ(only(timeline["main"], "kill=").size(), 8u);
    // Those turns thinned nothing, so the flood that follows is a new one.
    for (int i = 0; i < 7; ++i) batcher->emit_list_all("kill", std::to_string(i), "kill", 5);
    run_queue();
    auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("A flood of") != std::string::npos; }),
              2)
        << "once per flood: the two turns over the cap in a row are one flood, the last turn another";
}

// A page that falls behind a flood spread over many turns: only the newest entries of each list
// wait for it, so what waits stays bounded, and it sees them in order when it catches up.
TEST_F(EmitBatching, ListEventsWaitingForASlowPageStayBounded) {
    slow = {"overlay"};
    const std::size_t one = call("kill", "100000").size() + 1;
    std::size_t most = 0;
    for (int i = 100000; i < 101000; ++i) {
        batcher->emit_list_all("kill", std::to_string(i), "kill", 20);
        if (i % 100 == 0) batcher->emit_all("status", std::to_string(i));
        run_queue();
        most = std::max(most, batcher->waiting_bytes("overlay"));
    }
    EXPECT_LE(most, 20 * one + 10 * (call("status", "100000").size() + 1));
    EXPECT_EQ(only(timeline["main"], "kill=").size(), 1000u) << "the page that kept up got every one";
    while (!owed["overlay"].empty()) answer("overlay");
    const auto kills = only(timeline["overlay"], "kill=");
    ASSERT_GE(kills.size(), 20u);
    EXPECT_EQ(kills.back(), "kill=100999");
    EXPECT_EQ(std::vector<std::string>(kills.end() - 20, kills.end()).front(), "kill=100980") << "the newest 20, in order";
    EXPECT_EQ(only(timeline["overlay"], "status=").size(), 10u);
}

}  // namespace
}  // namespace orvane::platform
