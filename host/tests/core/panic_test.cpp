/*
 * Follows a panic from its start to where it ends: the installed hook runs first, on the panicking
 * thread, then the panic travels up as a thrown object until catch_panic turns it into an error
 * result. Where nothing may be thrown further, in a guarded C callback or under the terminate
 * handler, the process ends with code 101 instead. The PanicTest fixture replaces the process-wide
 * hook with a recorder, so the tests compare what the hook saw with what the caller got. The last
 * tests cover the shared-value types, including how a panic under a lock affects later use.
 */
#include "core/guarded.hpp"
#include "core/panic.hpp"
#include "core/thread_name.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// This is what keeps a catch of std::exception from stopping a panic; making Panic derive from it
// would break the build here and not just a test.
static_assert(!std::is_base_of_v<std::exception, Panic>);

// Holds its own copies of the strings, so a record can be read after the hook has returned. An
// absent message stays distinct from an empty one.
struct Seen {
    std::optional<std::string> message;
    unsigned line = 0;
    std::string file;
    std::string thread;
};

// Installs a hook that records every panic, and puts the previous hook back afterwards.
class PanicTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = take_panic_hook();
        // The hook captures the fixture, so it must be replaced before the fixture is destroyed,
        // which TearDown does. The lock is needed because several threads may panic at the same
        // time.
        set_panic_hook([this](const PanicInfo& info) {
            std::lock_guard lock(mutex_);
            seen_.push_back({info.message ? std::optional<std::string>(*info.message) : std::nullopt,
                             info.location.line(), info.location.file_name(), current_thread_name()});
        });
    }
    void TearDown() override { set_panic_hook(std::move(previous_)); }

    // Returns a copy made under the lock, so the caller can go through it without holding the
    // mutex.
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    PanicHook previous_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

TEST_F(PanicTest, HookRunsFirstThenTheTaskFailsWithThePanic) {
    bool after_panic = false;
    unsigned line = 0;
    auto result = catch_panic([&]() -> int {
        // The panic must stay on the line directly after this one, as the expected location is
        // worked out from here.
        line = __LINE__ + 1;
        panic("boom");
        after_panic = true;
        return 1;
    });
    ASSERT_FALSE(result);
    EXPECT_FALSE(after_panic);
    EXPECT_EQ(result.error().message(), "boom");
    EXPECT_EQ(result.error().location().line(), line);
    const auto s = seen();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].message, "boom");
    EXPECT_EQ(s[0].line, line);
    EXPECT_NE(s[0].file.find("panic_test.cpp"), std::string::npos);
    // The thread name is read inside the hook, so it names the thread that panicked.
    EXPECT_EQ(s[0].thread, "main");
}

TEST_F(PanicTest, OrdinaryCatchBlocksDoNotStopAPanic) {
    bool swallowed = false;
    auto result = catch_panic([&] {
        try {
            panic("through");
        } catch (const std::exception&) {
            // Reached only if the panic could be caught as a std::exception; it must pass this
            // block and arrive at catch_panic.
            swallowed = true;
        }
    });
    EXPECT_FALSE(swallowed);
    EXPECT_FALSE(result);
}

TEST_F(PanicTest, CatchPanicPassesResultsAndTreatsStrayExceptionsAsPanics) {
    EXPECT_EQ(catch_panic([] { return 7; }).value(), 7);
    // A callable without a result is accepted too, and success then carries no value.
    EXPECT_TRUE(catch_panic([] {}).has_value());

    // The call that throws must stay on the next line. A plain exception carries no location, so
    // the place reported is that of the catch_panic call.
    const unsigned here = __LINE__ + 1;
    auto runtime = catch_panic([]() -> int { throw std::runtime_error("bad thing"); });
    auto unknown = catch_panic([]() -> int { throw 42; });
    ASSERT_FALSE(runtime);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(runtime.error().message(), "bad thing");
    EXPECT_EQ(runtime.error().location().line(), here);  // the wrapper's call site
    // A thrown int offers no text, so the message is absent and not an empty string.
    EXPECT_EQ(unknown.error().message(), std::nullopt);
    const auto s = seen();
    ASSERT_EQ(s.size(), 2u);  // the hook runs once for each
    EXPECT_EQ(s[0].message, "bad thing");
    EXPECT_EQ(s[1].message, std::nullopt);
}

TEST_F(PanicTest, ProcessSurvivesAPanicInAWorkerTask) {
    // The vector has its full size before the threads start and each worker writes its own
    // element, so no lock is needed. Joining the workers makes the results visible here.
    std::vector<std::expected<int, Panic>> results(4, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&results, i] {
            results[i] = catch_panic([i]() -> int {
                // Tasks 1 and 3 panic while 0 and 2 return 0 and 20, so failures and results are
                // mixed across threads.
                if (i % 2) panic(fmt::format("task {}", i));
                return i * 10;
            });
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(results[0].value(), 0);
    EXPECT_EQ(results[2].value(), 20);
    EXPECT_EQ(results[1].error().message(), "task 1");
    EXPECT_EQ(results[3].error().message(), "task 3");
    for (const auto& s : seen()) EXPECT_EQ(s.thread, "?");  // unnamed worker threads
}

TEST_F(PanicTest, APanicEndsOnlyItsNamedThread) {
    std::atomic<bool> after_panic{false};
    std::string system_name;
    auto thread = spawn_named_thread("voice-audio", [&] {
        // Linux thread names take at most 16 bytes including the closing zero, so this buffer
        // holds any of them.
        char buf[16] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        system_name = buf;
        panic("device lost");
        after_panic = true;
    });
    // system_name is an ordinary string written by the other thread, so it may be read only after
    // the join.
    thread.join();
    EXPECT_FALSE(after_panic);
    EXPECT_EQ(system_name, "voice-audio");
    const auto s = seen();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].thread, "voice-audio");
    EXPECT_EQ(s[0].message, "device lost");
}

TEST_F(PanicTest, NamedThreadGetsItsStopToken) {
    // The callable may take a stop token or, as in the test above, nothing. The loop ends only on
    // a request, so request_stop has to come before join.
    auto thread = spawn_named_thread("poll", [](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::yield();
    });
    thread.request_stop();
    thread.join();
    // Ending on a stop request is a normal return and must not reach the hook.
    EXPECT_TRUE(seen().empty());
}

TEST_F(PanicTest, TakenHookCanBeChained) {
    auto recording = take_panic_hook();  // the fixture's recorder; the default is back
    std::vector<std::string> order;
    // The new hook owns a copy of the recorder and calls it after its own work. It also refers to
    // the local order, so it must not run once this test body has ended; TearDown replaces it.
    set_panic_hook([&order, recording](const PanicInfo& info) {
        order.push_back("new");
        recording(info);
    });
    (void)catch_panic([] { panic("chained"); });
    EXPECT_EQ(order, std::vector<std::string>{"new"});
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].message, "chained");
}

TEST(PanicFormat, DefaultHookText) {
    // Taken once, so the expected prefix and the formatted panic use the same file, line and
    // column.
    const auto loc = std::source_location::current();
    const auto prefix = fmt::format("thread 'main' panicked at {}:{}:{}", loc.file_name(), loc.line(), loc.column());
    EXPECT_EQ(format_panic({"boom", loc}, "main"), prefix + ":\nboom\n");
    // Without a message the line ends after the column. An empty message, as in the next check,
    // still gets the colon and a blank line of its own.
    EXPECT_EQ(format_panic({std::nullopt, loc}, "main"), prefix + "\n");
    EXPECT_EQ(format_panic({"", loc}, "main"), prefix + ":\n\n");

    testing::internal::CaptureStderr();
    default_panic_hook({"to stderr", loc});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), prefix + ":\nto stderr\n");
}

TEST(ThreadName, NamesOfMainNamedAndUnnamedThreads) {
    EXPECT_EQ(current_thread_name(), "main");
    std::string unnamed;
    std::thread([&] { unnamed = current_thread_name(); }).join();
    EXPECT_EQ(unnamed, "?");

    // The first text is the name set, the second what the system keeps, which is at most 15 bytes.
    // Fifteen bytes would split the eighth "é", so seven of them, 14 bytes, remain.
    const std::pair<std::string, std::string> cases[] = {
        {"voice-audio", "voice-audio"},
        {"a-very-long-thread-name", "a-very-long-thr"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",  // 9 x "é", 18 bytes
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const auto& [name, system] : cases) {
        std::string own, seen_by_system;
        // Each name is set on a new thread, which leaves the main thread's name unchanged for the
        // other tests.
        std::thread([&] {
            set_current_thread_name(name);
            own = current_thread_name();
            char buf[16] = {};
            pthread_getname_np(pthread_self(), buf, sizeof buf);
            seen_by_system = buf;
        }).join();
        // The program's own lookup gives the full name; the shortening affects the system's copy
        // alone.
        EXPECT_EQ(own, name);
        EXPECT_EQ(seen_by_system, system);
    }
}

// ---- the process ends with code 101 -----------------------------------------------------------

class PanicDeathTest : public ::testing::Test {
protected:
    // In this style the child process runs the test binary afresh instead of continuing from a
    // bare fork, which suits tests that involve threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PanicDeathTest, PanicOnTheMainThreadInsideACallbackGuardExits101) {
    // The pattern also fixes the order: the panic report comes first, then the flush set for exit,
    // and then the process ends. The flush writes to standard error because that is the stream the
    // pattern is matched against.
    EXPECT_EXIT(
        {
            set_exit_flush([] { std::fputs("log flushed\n", stderr); });
            guard_c_callback([] { panic("boom"); });
        },
        ::testing::ExitedWithCode(101), "thread 'main' panicked at .*panic_test\\.cpp:[0-9]+:[0-9]+:\nboom\nlog flushed");
}

TEST_F(PanicDeathTest, StrayExceptionInsideACallbackGuardExits101) {
    // A plain exception under the guard is treated as a panic, with its own text as the message.
    EXPECT_EXIT(guard_c_callback([]() -> int { throw std::runtime_error("oops"); }), ::testing::ExitedWithCode(101),
                "panicked at .*:\noops");
}

TEST_F(PanicDeathTest, CallbackGuardReturnsTheResultWithoutAPanic) {
    EXPECT_EQ(guard_c_callback([] { return 5; }), 5);
}

TEST_F(PanicDeathTest, TerminateIsTheLastResort) {
    EXPECT_EXIT(
        {
            install_terminate_handler();
            std::terminate();
        },
        ::testing::ExitedWithCode(101), "terminate called without an active exception");
    // The panic has already been reported by the hook when it leaves the thread and reaches the
    // terminate handler. The closing $ demands that its text ends the output, so the handler may
    // add nothing after it.
    EXPECT_EXIT(
        {
            install_terminate_handler();
            std::thread([] { panic("escaped a bare thread"); }).join();  // hook runs once, then exit
        },
        ::testing::ExitedWithCode(101), "thread '\\?' panicked at .*\nescaped a bare thread\n$");
    // No hook has run for this exception, so here the handler itself must report it before
    // exiting.
    EXPECT_EXIT(
        {
            install_terminate_handler();
            std::thread([] { throw std::logic_error("unreported"); }).join();
        },
        ::testing::ExitedWithCode(101), "panicked at .*:\nunreported");
}

TEST_F(PanicDeathTest, PanicInsideTheHookEndsTheProcessAtOnce) {
    EXPECT_EXIT(
        {
            set_panic_hook([](const PanicInfo& info) {
                // The test on the message limits the second panic to the first call, so the hook
                // would not keep panicking if it were entered again. Should the process go on, it
                // would exit with 0 and the check for 101 would fail.
                if (info.message == "outer") panic("inner");
            });
            (void)catch_panic([] { panic("outer"); });
            std::fputs("survived\n", stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(101), "panic while handling a panic: .*inner");
}

// ---- guarded values ---------------------------------------------------------------------------

TEST(Guarded, GetSetReplaceAndLockedUpdates) {
    Guarded<std::string> g("a");
    EXPECT_EQ(g.get(), "a");
    g.set("b");
    EXPECT_EQ(g.replace("c"), "b");
    // with_lock passes on what the function returns: "c" becomes "cd", so the size is 2.
    EXPECT_EQ(g.with_lock([](std::string& v) { v += "d"; return v.size(); }), 2u);
    EXPECT_EQ(g.get(), "cd");

    // The increment is a plain one on an int, so without the lock some of the 4 x 10000 updates
    // could be lost and the sum would fall short of 40000.
    Guarded<int> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) counter.with_lock([](int& v) { ++v; });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter.get(), 40000);
}

TEST_F(PanicTest, APanicWhileHoldingTheLockPoisonsIt) {
    Guarded<int> g(1);
    // The panic leaves v at 99 in the middle of an update. The value counts as damaged from then
    // on, and a later get panics instead of returning it.
    auto r = catch_panic([&] { g.with_lock([](int& v) { v = 99; panic("half-way"); }); });
    ASSERT_FALSE(r);
    EXPECT_TRUE(g.is_poisoned());
    const auto get = catch_panic([&] { return g.get(); });
    ASSERT_FALSE(get);
    EXPECT_NE(get.error().message()->find("poisoned"), std::string::npos);
    // Overwriting the whole value does not lift the poisoning either; set fails like get.
    EXPECT_FALSE(catch_panic([&] { g.set(2); }));

    Guarded<int> healthy(1);
    EXPECT_TRUE(catch_panic([&] { return healthy.get(); }));
    EXPECT_FALSE(healthy.is_poisoned());
}

TEST(SetOnce, FirstWriterWinsAndReadersSeeTheValue) {
    SetOnce<std::string> cell;
    // Before the first set there is no value, and get says so with a null pointer.
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_FALSE(cell.is_set());

    // set returns true to the one caller whose value was stored. Adding the results of eight
    // threads must therefore give 1, whichever thread came first.
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { winners += cell.set("writer " + std::to_string(t)); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    ASSERT_NE(cell.get(), nullptr);
    // A copy is kept because which writer won is not known beforehand; the late set must be
    // refused and leave this text in place.
    const std::string first = *cell.get();
    EXPECT_FALSE(cell.set("late"));
    EXPECT_EQ(*cell.get(), first);
}

}  // namespace
}  // namespace orvane
