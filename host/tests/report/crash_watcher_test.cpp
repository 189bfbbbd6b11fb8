/*
 * Drives CrashWatcher against a temporary folder and a hand-moved clock, and checks what it
 * reports about game crash folders and about an overlay that stops answering. The fixture fills a
 * CrashWatchEnv with callbacks, so that reports land in a vector and pings in a counter. A test
 * prepares the files, calls start(), which settles what has been seen before, and then runs scan()
 * for crash folders or pass() for the overlay watch. Names already handled are kept in a seen
 * file, which is how a second watcher learns what an earlier one did. Overlay visibility and the
 * time of its last answer are globals shared with the watcher.
 */
#include "report/crash_watcher.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <future>
#include <map>
#include <set>
#include <mutex>

#include "core/json_writer.hpp"
#include "kernel/flags.hpp"
#include "report/gate.hpp"
#include "report/report_support.hpp"
#include "support/hostile_files.hpp"
#include "support/log_capture.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One captured report. The optional fields keep "not there" apart from "there but empty": a blank
// crash log arrives as an empty string, a refused one as nullopt.
struct Made {
    std::string kind, message;
    std::optional<std::string> stack;
    std::optional<json::Value> context;
    std::optional<std::string> log;
};

class Watcher : public ::testing::Test {
protected:
    // The clock starts at the real time because files the tests write get their times from the
    // file system, and ages are measured against this clock.
    Watcher() : clock(std::chrono::system_clock::now()) {
        saved = folder.root / "Saved";
        fs::create_directories(saved / "Crashes");
        env.clock = &clock;
        env.saved_dir = [this]() -> std::optional<fs::path> { return saved; };
        env.seen_file = [this]() -> std::optional<fs::path> { return seen_file(); };
        env.report = [this](std::string kind, std::string message, std::optional<std::string> stack,
                            std::optional<json::Value> context, std::optional<std::string> log) {
            // scan() below runs the watcher on another thread, so the callback takes the lock. The
            // tests read the vector without it, which holds because they do so after the scan has
            // finished.
            std::lock_guard g(lock);
            made.push_back({std::move(kind), std::move(message), std::move(stack), std::move(context), std::move(log)});
        };
        env.ping = [this] { ++pings; };
        env.app_log_tail = [] { return std::optional<std::string>("host log"); };
    }
    // The flag is global and outlives the fixture, so a test that shows the overlay must not leave
    // it shown for the next one.
    ~Watcher() override { OVERLAY_VISIBLE.store(false); }

    fs::path seen_file() const { return folder.data() / "crash-seen.txt"; }

    // A crash folder last modified `age` ago.
    fs::path crash(const std::string& name, std::chrono::system_clock::duration age = 1min,
                   std::optional<std::string> xml = std::nullopt) {
        fs::path dir = saved / "Crashes" / name;
        fs::create_directories(dir);
        if (xml) std::ofstream(dir / "CrashContext.runtime-xml", std::ios::binary) << *xml;
        // Must come last: creating a file in a folder renews the folder's modification time, which
        // would undo the requested age. Tests that add files after this call and need the age set
        // it again themselves.
        fs::last_write_time(dir, std::chrono::file_clock::from_sys(clock.wall_now() - age));
        return dir;
    }

    // A scan with new folders pauses 3 s on the clock: let it through.
    void scan(CrashWatcher& w) {
        // The watcher waits on the manual clock, so it needs its own thread while this one moves
        // time. The clock is advanced only when somebody is waiting on it; a scan that finds
        // nothing new therefore leaves the time as it was.
        auto running = std::async(std::launch::async, [&] { w.scan(); });
        while (running.wait_for(5ms) != std::future_status::ready) {
            if (clock.timed_waiters() > 0) clock.advance(kCrashSettle);
        }
    }

    // Splits on newlines and sorts, so the order in the file does not matter. For "b\na" the first
    // pass takes "b" and moves to offset 2, the second finds no newline, takes "a" and stops. A
    // newline at the end of the file would show up as an extra empty name, and an empty or absent
    // list gives no names.
    std::vector<std::string> seen_names() const {
        std::string text = testing::ReportFolder::read(seen_file());
        std::vector<std::string> names;
        std::size_t at = 0;
        while (!text.empty()) {
            std::size_t nl = text.find('\n', at);
            names.push_back(text.substr(at, nl == std::string::npos ? nl : nl - at));
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::ReportFolder folder;
    ManualClock clock;
    fs::path saved;
    CrashWatchEnv env;
    std::mutex lock;
    std::vector<Made> made;
    int pings = 0;
};

// With no seen file, start() records the folders present as already seen, so the scan after it has
// nothing new.
TEST_F(Watcher, TheFirstRunReportsNothingAndRemembersWhatIsThere) {
    crash("A");
    crash("B");
    crash("C");
    CrashWatcher w(env);
    w.start();
    EXPECT_EQ(seen_names(), (std::vector<std::string>{"A", "B", "C"}));
    scan(w);
    EXPECT_TRUE(made.empty());
}

// Of three new folders only the one a minute old is reported. Those 25 hours old and one hour
// ahead of the clock are passed over, yet all three enter the seen file and are not looked at
// again.
TEST_F(Watcher, ANewRecentFolderIsReportedOnceAndRemembered) {
    testing::LogCapture log(true);
    CrashWatcher w(env);
    w.start();
    ASSERT_TRUE(fs::exists(seen_file())) << "the first run writes the (empty) seen file";
    crash("UECC-Windows-1", 1min,
          "<FGenericCrashContext><CrashType>Assert</CrashType><ErrorMessage>Assertion failed: x &gt; 0</ErrorMessage>"
          "<CallStack>TheIsle!Foo()\nTheIsle!Bar()</CallStack></FGenericCrashContext>");
    std::ofstream(saved / "Crashes/UECC-Windows-1/TheIsle.log") << "boot\n\nfatal here\n";
    crash("old", 25h);
    crash("future", -1h);
    scan(w);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, "game-crash");
    EXPECT_EQ(made[0].message, "Assertion failed: x > 0");
    EXPECT_EQ(made[0].stack, "TheIsle!Foo()\nTheIsle!Bar()");
    // The figure of 30 does not count the lines sent: this log has two lines of text and the
    // context still says 30.
    EXPECT_EQ(json::to_text(*made[0].context),
              R"({"crashFolder":"UECC-Windows-1","crashType":"Assert","gameLogLines":30})");
    EXPECT_EQ(made[0].log, "boot\nfatal here");
    EXPECT_EQ(seen_names(), (std::vector<std::string>{"UECC-Windows-1", "future", "old"}));
    auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[orvane_lib::report][WARN] game crash detected: UECC-Windows-1"), 1);

    scan(w);
    EXPECT_EQ(made.size(), 1u) << "seen in this run";
    // A second watcher shares only the files with the first, so its silence shows that the names
    // were read back from disk.
    CrashWatcher restarted(env);
    restarted.start();
    scan(restarted);
    EXPECT_EQ(made.size(), 1u) << "seen across runs";
}

TEST_F(Watcher, FallsBackForMissingCrashContextAndLog) {
    fs::create_directories(saved / "Logs");
    std::ofstream(saved / "Logs/TheIsle.log") << "game log line\n";
    fs::create_directories(folder.data());
    // An empty seen file still counts as an earlier run. Without it, start() would take both
    // folders below as known and nothing would be reported.
    std::ofstream(seen_file()) << "";
    crash("bare");
    crash("blank", 1min, "<ErrorMessage>  </ErrorMessage><CrashType></CrashType><CallStack></CallStack>");
    std::ofstream(saved / "Crashes/blank/TheIsle.log") << "\n \n";
    CrashWatcher w(env);
    w.start();
    scan(w);
    ASSERT_EQ(made.size(), 2u);
    // Sorting by context text puts "bare" before "blank", so the checks below do not depend on the
    // order in which the folders were reported.
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) { return json::to_text(*a.context) < json::to_text(*b.context); });
    EXPECT_EQ(made[0].message, kCrashFallbackMessage);
    EXPECT_EQ(json::to_text(*made[0].context), R"({"crashFolder":"bare","crashType":null,"gameLogLines":30})");
    EXPECT_FALSE(made[0].stack);
    EXPECT_EQ(made[0].log, "game log line") << "no crash log: the game's own log";
    EXPECT_EQ(made[1].message, kCrashFallbackMessage);
    // An empty CrashType element gives an empty string, while the folder without a context file
    // above gives null. An empty CallStack, in contrast, counts as no stack.
    EXPECT_EQ(json::to_text(*made[1].context), R"({"crashFolder":"blank","crashType":"","gameLogLines":30})");
    EXPECT_FALSE(made[1].stack);
    EXPECT_EQ(made[1].log, "") << "a blank crash log is still the crash's log";
}

TEST_F(Watcher, ReadsTheSeenFileAsWritten) {
    crash("a");
    crash("b");
    crash("c ");
    crash("d");
    fs::create_directories(folder.data());
    // Mixes the forms a line may take: a CRLF ending, blank lines, and a last line without a
    // newline. They match "a", "b" and "d"; the space in the folder name "c " is significant, so
    // that folder alone is new, and its name is two characters long.
    std::ofstream(seen_file(), std::ios::binary) << "a\r\n\r\nb\n\nc\nd";
    CrashWatcher w(env);
    w.start();
    scan(w);
    ASSERT_EQ(made.size(), 1u) << "\"c\" does not match \"c \"";
    EXPECT_EQ(made[0].context->find("crashFolder")->if_string()->size(), 2u);

    made.clear();
    // Reading this list byte by byte would still match "a" and report the other three. Nothing may
    // be reported, because bytes that are not UTF-8 discard the whole list and everything present
    // is recorded anew.
    std::ofstream(seen_file(), std::ios::binary) << "a\n\xff\xfe";
    CrashWatcher unreadable(env);
    unreadable.start();
    scan(unreadable);
    EXPECT_TRUE(made.empty()) << "a seen file that is not UTF-8 starts afresh";
    EXPECT_EQ(seen_names(), (std::vector<std::string>{"a", "b", "c ", "d"}));
}

// A context file that is refused costs the report its message and stack, not the report itself:
// each folder still gives exactly one, with the fallback text, and the file outside stays as it
// was.
TEST_F(Watcher, APlantedCrashContextIsRefusedAtOnce) {
    CrashWatcher w(env);
    w.start();
    int n = 0;
    for (const auto& c : testing::hostile_entries(4 * 1024 * 1024 + 1)) {
        SCOPED_TRACE(c.name);
        testing::Outside outside("<ErrorMessage>not the game's</ErrorMessage><CallStack>elsewhere</CallStack>");
        // One watcher serves all rounds and remembers each folder, so every round needs a name it
        // has not met.
        const std::string name = "crash-" + std::to_string(n++);
        fs::path dir = crash(name);
        c.plant(dir / "CrashContext.runtime-xml", outside);
        // Planting an entry changes the folder's modification time, so the age of one minute is
        // set again.
        fs::last_write_time(dir, std::chrono::file_clock::from_sys(clock.wall_now() - 1min));
        made.clear();
        scan(w);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].message, kCrashFallbackMessage);
        EXPECT_FALSE(made[0].stack);
        EXPECT_TRUE(outside.unchanged());
    }
}

TEST_F(Watcher, LinksAndFifosInTheCrashFolderAreNeverFollowed) {
    testing::Outside outside("<ErrorMessage>not the game's</ErrorMessage>");
    CrashWatcher w(env);
    w.start();
    fs::create_directory_symlink(outside.folder(), saved / "Crashes" / "linked");
    // Opening a FIFO for reading blocks until a writer comes, and there is none here, so a watcher
    // that opened it would never finish the scan. Neither the FIFO nor the linked folder may enter
    // the seen list.
    ASSERT_EQ(::mkfifo((saved / "Crashes" / "fifo").c_str(), 0600), 0);
    fs::path dir = crash("real");
    fs::create_symlink(outside.target(), dir / "TheIsle.log");
    fs::last_write_time(dir, std::chrono::file_clock::from_sys(clock.wall_now() - 1min));
    scan(w);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(*made[0].context->find("crashFolder")->if_string(), "real");
    EXPECT_EQ(made[0].log, std::nullopt) << "the crash's log is a link: not read";
    EXPECT_EQ(seen_names(), std::vector<std::string>{"real"});
    EXPECT_TRUE(outside.unchanged());
}

TEST_F(Watcher, APlantedSeenFileCountsAsAFirstRun) {
    for (const auto& c : testing::hostile_entries(1024 * 1024 + 1)) {
        SCOPED_TRACE(c.name);
        // Followed, the planted list would hide nothing and "present" would be reported as new.
        testing::Outside outside("elsewhere");
        crash("present");
        fs::create_directories(folder.data());
        // The round before leaves a list or a planted entry at this path, and it has to go before
        // the next one is planted.
        fs::remove_all(seen_file());
        c.plant(seen_file(), outside);
        made.clear();
        // A new watcher each round, since the seen file is what start() judges and an earlier
        // watcher would already know "present".
        CrashWatcher w(env);
        w.start();
        scan(w);
        EXPECT_TRUE(made.empty());
        // For the entry that is itself a folder, the test asks only that nothing is reported and
        // nothing outside changes; the other entries must give way to a regular file with the
        // fresh list.
        if (std::string(c.name) != "a folder") {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(seen_file()))) << "replaced by the program's own list";
            EXPECT_EQ(seen_names(), std::vector<std::string>{"present"});
        }
        EXPECT_TRUE(outside.unchanged());
    }
}

// Ten crashes at once with the real gate: the gate decides before a folder is read, the game's
// log is opened only for the reports that go, and the flood is one line of counts after the few
// crashes a minute's reports allow.
TEST_F(Watcher, AFloodIsDecidedBeforeItIsRead) {
    // The gate reads the manual clock too, so its limit per minute follows the time the test sets
    // and not the speed of the machine.
    ReportGate gate([this] { return clock.unix_ms(); });
    env.room = [&gate] { return gate.has_room(); };
    env.admit = [&gate](std::string_view kind, std::string_view message) { return gate.admit(kind, message); };
    CrashWatcher w(env);
    w.start();
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    std::map<int, std::string> watched;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "c0" + std::to_string(i);
        // The first two crashed alike: the second is read but, its message known, not sent.
        const std::string message = i < 2 ? "same" : "crash " + std::to_string(i);
        fs::path dir = crash(name, 1min, "<ErrorMessage>" + message + "</ErrorMessage>");
        std::ofstream(dir / "TheIsle.log") << "log of " << name << "\n";
        fs::last_write_time(dir, std::chrono::file_clock::from_sys(clock.wall_now() - 1min));
        // The watches are added after the files are written, so the test's own opens are not
        // counted. The descriptor returned for each folder is the key that turns an event back
        // into a folder name.
        watched[::inotify_add_watch(inotify, dir.c_str(), IN_OPEN)] = name;
    }
    testing::LogCapture log(true);
    scan(w);

    std::set<std::string> opened;
    alignas(inotify_event) char buffer[64 * 1024];
    // The descriptor does not block, so read() fails once the queue is empty and the loop ends.
    // Events vary in size: each is a header followed by event->len bytes of name, and the step to
    // the next must add both.
    for (ssize_t n; (n = ::read(inotify, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // A length of 0 means the watched folder itself was opened, which does not count as
            // reading a file in it.
            if (event->len > 0) opened.insert(watched[event->wd] + "/" + event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(inotify);
    // Ten folders fall into three groups: c00, c02, c03 and c04 have both files opened, c01 only
    // its context because its message repeats that of c00, and c05 to c09 nothing. That is the 4,
    // 1 and 5 of the summary line below.
    EXPECT_EQ(opened, (std::set<std::string>{"c00/CrashContext.runtime-xml", "c00/TheIsle.log",
                                             "c01/CrashContext.runtime-xml",
                                             "c02/CrashContext.runtime-xml", "c02/TheIsle.log",
                                             "c03/CrashContext.runtime-xml", "c03/TheIsle.log",
                                             "c04/CrashContext.runtime-xml", "c04/TheIsle.log"}));
    std::vector<std::string> sent;
    for (const auto& m : made) sent.push_back(*m.context->find("crashFolder")->if_string() + ": " + m.message + ", " + m.log.value_or("-"));
    EXPECT_EQ(sent, (std::vector<std::string>{"c00: same, log of c00", "c02: crash 2, log of c02",
                                              "c03: crash 3, log of c03", "c04: crash 4, log of c04"}));
    // The lines by name follow detection, not sending: c01 has one though it was not sent, and c04
    // was sent without one. After four names the summary speaks for the rest.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[orvane_lib::report][WARN] game crash detected: c00",
                               "[orvane_lib::report][WARN] game crash detected: c01",
                               "[orvane_lib::report][WARN] game crash detected: c02",
                               "[orvane_lib::report][WARN] game crash detected: c03",
                               "[orvane_lib::report][WARN] 10 new game crash folders: 4 reported, 1 not reported "
                               "(already reported or over the limit), 5 left unread (crash reports off or the limit "
                               "reached), 0 out of date",
                           }));
    EXPECT_EQ(seen_names().size(), 10u) << "every folder of the flood is seen, read or not";
}

TEST_F(Watcher, ReportsASilentOverlayAsAHangAtMostEveryTenMinutes) {
    // With no saved folder there are no crash folders to report, so whatever arrives is a hang.
    // pass() runs on the test's own thread, where nobody else would advance the clock for a
    // waiting scan.
    env.saved_dir = [] { return std::optional<fs::path>(); };
    CrashWatcher w(env);
    w.start();
    OVERLAY_VISIBLE.store(true);
    std::uint64_t started = clock.unix_ms();
    // Passes every 5 s; the page never answers.
    for (int i = 0; i < 7; ++i) {
        w.pass();
        clock.advance(5s);
    }
    EXPECT_EQ(pings, 7);
    ASSERT_EQ(made.size(), 0u) << "30 s of grace, strictly";
    w.pass();  // 35 s after the watch began
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, "hang");
    EXPECT_EQ(made[0].message, "Overlay không phản hồi 35 giây");
    EXPECT_EQ(made[0].log, "host log");
    EXPECT_FALSE(made[0].context);
    // The first report came at 35 s, so at 635 s exactly ten minutes have gone by and there must
    // still be one. The loop's last pass, at 640 s, brings the second.
    while (clock.unix_ms() - started <= 35'000 + 600'000) {
        clock.advance(5s);
        w.pass();
        if (clock.unix_ms() - started <= 35'000 + 600'000) {
            ASSERT_EQ(made.size(), 1u);
        }
    }
    EXPECT_EQ(made.size(), 2u) << "the next one after ten minutes";
}

TEST_F(Watcher, AnAnsweringOverlayIsNeverReported) {
    env.saved_dir = [] { return std::optional<fs::path>(); };
    // The answer is stamped within the ping itself, so over 200 s of passes the last one is never
    // older than one 5 s step.
    env.ping = [this] { LAST_OVERLAY_PONG_MS.store(clock.unix_ms()); };
    CrashWatcher w(env);
    w.start();
    OVERLAY_VISIBLE.store(true);
    for (int i = 0; i < 40; ++i) {
        w.pass();
        clock.advance(5s);
    }
    EXPECT_TRUE(made.empty());

    // Hidden for a pass, shown again: a new watch with its grace, though the page fell silent.
    env.ping = nullptr;
    CrashWatcher silent(env);
    silent.start();
    // These passes reach 25 s and the hidden one comes at 30 s. The new watch starts at 35 s, when
    // a watch still counting from the beginning would have reported. The pass at 65 s is exactly
    // 30 s into it and silent; the one at 70 s reports.
    for (int i = 0; i < 6; ++i) {
        silent.pass();
        clock.advance(5s);
    }
    OVERLAY_VISIBLE.store(false);
    silent.pass();
    OVERLAY_VISIBLE.store(true);
    clock.advance(5s);
    for (int i = 0; i < 6; ++i) {
        silent.pass();
        clock.advance(5s);
    }
    silent.pass();
    EXPECT_TRUE(made.empty()) << "30 s into the new watch";
    clock.advance(5s);
    silent.pass();
    EXPECT_EQ(made.size(), 1u);
}

}  // namespace
}  // namespace orvane
