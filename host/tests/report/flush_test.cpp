/*
 * Runs the flush of queued crash reports against a real folder, with sleeping, uploading and the
 * clock replaced by fakes. A test fills the queue, may script upload outcomes, calls run(), then
 * compares what was uploaded with the files that remain. Together the tests fix which files are
 * taken, in what order, when one is deleted and when it stays for a later run. The last two plant
 * links and other odd entries to show that nothing outside the queue is sent or changed.
 */
#include "report/flush.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "core/json_writer.hpp"
#include "kernel/flags.hpp"
#include "report/queue.hpp"
#include "report/report_support.hpp"
#include "support/account_support.hpp"
#include "support/hostile_files.hpp"
#include "support/log_capture.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using Kind = UploadOutcome::Kind;

class Flush : public ::testing::Test {
protected:
    // The flag is global, so a test that turns reports off must not leave them off for the next
    // one.
    ~Flush() override { CRASH_REPORTS_ENABLED.store(true); }

    // Queues a report at time `at` ("{at}-{kind}.json"), last modified `age` ago.
    fs::path queue(std::uint64_t at, std::string_view kind = "error",
                   std::chrono::system_clock::duration age = std::chrono::minutes(1)) {
        // Goes through the real save path, so the file has the name and content the program itself
        // would write. The message is "m" plus the time, which tells reports apart.
        save_report_in(folder.queue(),
                       build_report(kind, "m" + std::to_string(at), std::nullopt, std::nullopt, std::nullopt, "Linux", at));
        fs::path file = folder.queue() / (std::to_string(at) + "-" + std::string(kind) + ".json");
        // Age is judged by the modification time, not by the time in the name. A negative age puts
        // it in the future.
        fs::last_write_time(file, std::chrono::file_clock::from_sys(now - age));
        return file;
    }
    // Writes the bytes as given, without build_report, so a test can queue broken JSON or names
    // the program would not produce.
    fs::path raw(const std::string& name, const std::string& bytes) {
        fs::create_directories(folder.queue());
        std::ofstream(folder.queue() / name, std::ios::binary) << bytes;
        return folder.queue() / name;
    }

    // Does one flush with the fakes in place. The lambdas hold `this` and fill the fixture's
    // vectors, which are not cleared here: a test that runs twice clears them itself when it needs
    // to.
    void run() {
        FlushEnv env;
        env.sleep = [this](std::chrono::milliseconds d) -> Task<void> {
            slept.push_back(d);
            co_return;
        };
        env.upload = [this](const ClientReport& r) -> Task<UploadOutcome> {
            uploaded.push_back(r);
            // With no outcome scripted an upload counts as sent, so a test lists just the outcomes
            // up to the one it cares about.
            UploadOutcome o{Kind::sent, "id"};
            if (!outcomes.empty()) {
                o = outcomes.front();
                outcomes.pop_front();
            }
            co_return o;
        };
        env.wall_now = [this] { return now; };
        testing::run_task(runtime, flush_folder(folder.queue(), std::move(env)));
    }

    std::vector<std::uint64_t> uploaded_times() const {
        std::vector<std::uint64_t> out;
        for (auto& r : uploaded) out.push_back(r.at);
        return out;
    }

    testing::ReportFolder folder;
    Runtime runtime{1, 1};
    // Fixed once per test and used both for file ages and as the flush's clock, so an age of
    // exactly seven days does not drift while the test runs.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::vector<std::chrono::milliseconds> slept;
    std::deque<UploadOutcome> outcomes;
    std::vector<ClientReport> uploaded;
};

TEST_F(Flush, AMissingOrEmptyFolderIsLeftAlone) {
    run();
    // The 5-second wait is asked for even when there is no folder, and the flush does not create
    // the folder.
    EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5000)});
    EXPECT_FALSE(fs::exists(folder.queue()));
    fs::create_directories(folder.queue());
    run();
    EXPECT_TRUE(uploaded.empty());
}

TEST_F(Flush, SendsTheNewestTwentyOldestFirstAndDeletesTheRest) {
    // Of times +0 to +24, the five oldest (+0 to +4) are deleted unsent and +5 to +24 go out in
    // rising order.
    for (std::uint64_t i = 0; i < 25; ++i) queue(1'700'000'000'000 + i);
    run();
    std::vector<std::uint64_t> want;
    for (std::uint64_t i = 5; i < 25; ++i) want.push_back(1'700'000'000'000 + i);
    EXPECT_EQ(uploaded_times(), want);
    EXPECT_TRUE(folder.queued().empty());
}

TEST_F(Flush, StopsAtTheFirstRetryLater) {
    for (std::uint64_t i = 0; i < 10; ++i) queue(1'700'000'000'000 + i);
    // The first two reports are finished with, sent or refused, and are deleted. The third is kept
    // and ends the run, so 10 - 2 = 8 files remain, starting with the one ending in 002.
    outcomes = {{Kind::sent, "a"}, {Kind::refused, "no"}, {Kind::retry_later, "later"}};
    run();
    EXPECT_EQ(uploaded.size(), 3u);
    auto left = folder.queued();
    ASSERT_EQ(left.size(), 8u);
    EXPECT_EQ(left.front(), "1700000000002-error.json");
}

TEST_F(Flush, DeletesStaleFilesAndAllWhileReportsAreOff) {
    // 604'800 seconds is 7 * 86'400, exactly seven days. One second more makes the next file
    // stale, and it is deleted without an upload.
    queue(1'700'000'000'001, "error", std::chrono::seconds(604'800));
    queue(1'700'000'000'002, "error", std::chrono::seconds(604'801));
    queue(1'700'000'000'003, "error", -std::chrono::hours(1));
    run();
    EXPECT_EQ(uploaded_times(), (std::vector<std::uint64_t>{1'700'000'000'001, 1'700'000'000'003}))
        << "exactly seven days still goes; a time in the future counts as fresh";
    EXPECT_TRUE(folder.queued().empty());

    uploaded.clear();
    queue(1'700'000'000'004, "panic");
    // With reports off, even a fresh report is removed, so nothing waits to be sent if the flag is
    // turned on again.
    CRASH_REPORTS_ENABLED.store(false);
    run();
    EXPECT_TRUE(uploaded.empty());
    EXPECT_TRUE(folder.queued().empty()) << "deleted unsent";
}

TEST_F(Flush, RebuildsWhatTheFileHolds) {
    // The names sort in the order written, so uploads can be matched by index. This one shows that
    // an empty kind and a time of 0 are kept as given, the message is trimmed, and the file's
    // version gives way to the running one.
    raw("1-a.json", R"({"kind":"","message":" m ","stack":"s","context":null,"log":"l","os":"Linux 6","at":0,"version":"9"})");
    // Valid JSON that is not an object still goes out, with every field at its default: this is
    // uploaded[1].
    raw("2-b.json", "[1,2]");
    // A kind that is not a string becomes "panic", and a time written as 1.7e12 is not taken as an
    // integer, so the current time stands in.
    raw("3-c.json", R"({"kind":5,"at":1.7e12})");
    // Text after the object makes the file unreadable. Like the empty file below it is deleted
    // without an upload, which is why six files give four uploads.
    raw("4-d.json", R"({"kind":"error"} x)");
    raw("5-e.json", "");
    // A negative time falls back to the current one, and the context's keys come out sorted.
    raw("6-f.json", R"({"at":-1,"context":{"b":1,"a":2}})");
    // The ending must be exactly ".json", in lower case and after a name. These four do not
    // qualify, so they are neither sent nor deleted.
    for (const char* kept : {"7-g.JSON", "8-h.json.bak", "nodot", ".json"}) raw(kept, "{}");
    run();
    ASSERT_EQ(uploaded.size(), 4u);
    std::uint64_t now_ms = unix_ms(now);
    EXPECT_EQ(uploaded[0].kind, "");
    EXPECT_EQ(uploaded[0].message, "m");
    EXPECT_EQ(uploaded[0].stack, "s");
    // The optional holds a JSON null, which is not the same as having no context at all.
    EXPECT_TRUE(uploaded[0].context && uploaded[0].context->is_null());
    EXPECT_EQ(uploaded[0].os, "Linux 6");
    EXPECT_EQ(uploaded[0].at, 0u);
    EXPECT_EQ(uploaded[0].version, ORVANE_VERSION);
    EXPECT_EQ(client_report_json(uploaded[1]), std::string(R"({"kind":"panic","version":")") + ORVANE_VERSION +
                                                   R"x(","os":"Linux","message":"(không có nội dung)","at":)x" +
                                                   std::to_string(now_ms) + "}");
    EXPECT_EQ(uploaded[2].kind, "panic");
    EXPECT_EQ(uploaded[2].at, now_ms);
    EXPECT_EQ(uploaded[3].at, now_ms);
    EXPECT_EQ(json::to_text(*uploaded[3].context), R"({"a":2,"b":1})");
    EXPECT_EQ(folder.queued(), (std::vector<std::string>{".json", "7-g.JSON", "8-h.json.bak", "nodot"}));
}

TEST_F(Flush, NamesSortAsText) {
    raw("999-x.json", "{}");
    raw("1000-x.json", "{}");
    // As text "1000" comes before "999", so the larger number is sent first and the retry falls on
    // 999. Sorting by number would leave the other file.
    outcomes = {{Kind::sent, ""}, {Kind::retry_later, ""}};
    run();
    EXPECT_EQ(folder.queued(), std::vector<std::string>{"999-x.json"});
}

TEST_F(Flush, PlantedEntriesAreNeverUploadedNorDeletedThrough) {
    // Valid as a report on purpose: if a planted entry were followed, its time of 1 would show up
    // among the uploads.
    const std::string report = R"({"kind":"error","message":"not ours","at":1})";
    // One byte over 1 MiB, so the oversized case is too large to be read as a report.
    auto cases = testing::hostile_entries(1024 * 1024 + 1);
    // A walk takes only files with one name: a hard link shares its content with a file elsewhere.
    cases.push_back({"a hard link to a file elsewhere",
                     [](const fs::path& at, const testing::Outside& o) { fs::create_hard_link(o.target(), at); }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Outside outside(report);
        fs::create_directories(folder.queue());
        // Sorts before the genuine report at time 7, so the flush must get past the planted entry
        // to reach it.
        c.plant(folder.queue() / "5-error.json", outside);
        queue(7);
        uploaded.clear();
        run();
        ASSERT_EQ(uploaded_times(), std::vector<std::uint64_t>{7}) << "the queue's own report still goes";
        // A link, FIFO or folder is not the queue's: passed over and left as it is. A regular file
        // too large to be a report is the queue's own and is deleted like any unreadable one.
        EXPECT_EQ(folder.queued(), c.oversized ? std::vector<std::string>{} : std::vector<std::string>{"5-error.json"});
        EXPECT_TRUE(outside.unchanged());
        // Clears the planted entry for the next case; remove_all deletes a link itself, not what
        // it points to.
        fs::remove_all(folder.queue());
    }
}

TEST_F(Flush, AQueueFolderThatIsALinkIsRefusedSilentlyAndItsTargetKept) {
    testing::LogCapture log(true);
    testing::Outside outside(R"({"kind":"error","message":"not ours","at":1})");
    // One readable report and one broken file, because a followed link would upload the first and
    // delete the second as unreadable.
    testing::put_file(outside.folder() / "1-error.json", outside.valid());
    testing::put_file(outside.folder() / "2-error.json", "not json");
    fs::create_directories(folder.data());
    fs::create_directory_symlink(outside.folder(), folder.queue());
    run();
    EXPECT_TRUE(uploaded.empty());
    EXPECT_EQ(testing::file_text(outside.folder() / "1-error.json"), outside.valid());
    EXPECT_EQ(testing::file_text(outside.folder() / "2-error.json"), "not json");
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("report"), std::string::npos) << line;

    // A report queued meanwhile is not written there either, and the target's mode stays.
    fs::permissions(outside.folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Saving gives the queue folder mode 0700. Had it followed the link, the target would have
    // lost the group-read bit set just above.
    save_report_in(folder.queue(), build_report("error", "m", std::nullopt, std::nullopt, std::nullopt, "Linux", 9));
    EXPECT_FALSE(fs::exists(outside.folder() / "9-error.json"));
    EXPECT_EQ(fs::status(outside.folder()).permissions() & fs::perms::group_read, fs::perms::group_read);
}

}  // namespace
}  // namespace orvane
