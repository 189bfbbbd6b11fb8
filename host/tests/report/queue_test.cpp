/*
 * Checks how one report reaches the queue folder, and when it should. The first tests save
 * directly and look at names, content, file modes and links. The others run report_task against a
 * fake service: it makes one attempt and queues the report if a later try could succeed. If the
 * queue cannot be written, the report is dropped without a word.
 */
#include "report/queue.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <functional>
#include <optional>

#include "fake_service.hpp"
#include "report/report_support.hpp"
#include "report_inbox.hpp"
#include "support/account_support.hpp"
#include "support/log_capture.hpp"
#include "support/small_disk.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::ReportFolder;

// The default time is fixed, so the file name is known beforehand: time, dash, kind, as in
// 1700000000123-error.json.
ClientReport sample(std::string_view kind = "error", std::uint64_t at = 1'700'000'000'123,
                    std::string_view message = "boom") {
    return build_report(kind, message, std::nullopt, std::nullopt, std::nullopt, "Linux", at);
}

TEST(SaveReport, CreatesThePrivateFolderAndWritesTheRecord) {
    ReportFolder folder;
    save_report(sample());
    ASSERT_EQ(folder.queued(), std::vector<std::string>{"1700000000123-error.json"});
    EXPECT_EQ(ReportFolder::read(folder.queue() / "1700000000123-error.json"), client_report_json(sample()));
    struct stat st {};
    ASSERT_EQ(::stat(folder.queue().c_str(), &st), 0);
    // Crash reports may hold private details, so the folder is open to its owner alone, and the
    // file below is 0600.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder.queue() / "1700000000123-error.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The same kind and time: one file, holding the later report.
    save_report(sample("error", 1'700'000'000'123, "second"));
    ASSERT_EQ(folder.queued().size(), 1u);
    EXPECT_NE(ReportFolder::read(folder.queue() / "1700000000123-error.json").find("second"), std::string::npos);
}

TEST(SaveReport, WritesNothingThroughAPlainFileOrALink) {
    ReportFolder folder;
    fs::create_directories(folder.data());
    // Takes the name the queue folder needs. Saving must leave the file as it is and not replace
    // it with a folder.
    std::ofstream(folder.queue()) << "not a folder";
    save_report(sample());
    EXPECT_EQ(ReportFolder::read(folder.queue()), "not a folder");

    fs::remove(folder.queue());
    fs::create_directories(folder.queue());
    fs::path elsewhere = folder.root / "elsewhere.txt";
    std::ofstream(elsewhere) << "keep";
    // The link has the very name the report will get, so a plain open for writing would overwrite
    // the file it points to.
    fs::create_symlink(elsewhere, folder.queue() / "1700000000123-error.json");
    save_report(sample());
    EXPECT_EQ(ReportFolder::read(elsewhere), "keep") << "a planted link is not followed";
}

TEST(ReportTask, QueuesOnlyWhatMaySucceedLater) {
    ReportFolder folder;
    fake::FakeService service;
    fake::ReportInbox inbox(service);
    testing::TestApp t(Settings::default_(), service.base_url());
    struct Case {
        int status;
        bool queued;
    };
    // 201 means taken and 400 means the same report would be refused again, so neither is queued.
    // 429 and 503 can pass with time, so those are kept.
    const Case cases[] = {{201, false}, {400, false}, {429, true}, {503, true}};
    std::uint64_t at = 1'700'000'000'000;
    for (const auto& c : cases) {
        inbox.answer_next(fake::Reply::json("{}", c.status));
        // The time rises with each case, so every report has its own file name and an earlier case
        // cannot make a later one look queued.
        testing::run_task(t.runtime, report_task(t.app, sample("hang", ++at)));
        bool present = fs::exists(folder.queue() / (std::to_string(at) + "-hang.json"));
        EXPECT_EQ(present, c.queued) << c.status;
    }
    EXPECT_EQ(inbox.received().size(), 4u) << "one attempt each";
}

// A report the service could not take now and the disk will not keep is simply not queued: nothing
// is written, and no one (the pages, the log) is told.
TEST(ReportTask, AReportThatCannotBeQueuedIsDroppedSilently) {
    struct Case {
        const char* name;
        // Makes the queue unwritable; false when the machine cannot (no tmpfs may be mounted).
        std::function<bool(ReportFolder&, std::optional<testing::SmallDisk>&)> starve;
    };
    const Case cases[] = {
        {"a plain file named reports",
         [](ReportFolder& folder, std::optional<testing::SmallDisk>&) {
             fs::create_directories(folder.data());
             std::ofstream(folder.queue()) << "not a folder";
             return true;
         }},
        {"a full disk",
         [](ReportFolder& folder, std::optional<testing::SmallDisk>& disk) {
             disk.emplace();
             if (!disk->mounted()) return false;
             // The queue path follows this variable, so the report folder now lies on the small
             // disk. The queue folder is made before the disk is filled, so that it is the report
             // file which finds no space.
             folder.env.set("LOCALAPPDATA", disk->path().c_str());
             fs::create_directories(folder.queue());
             disk->fill();
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFolder folder;
        std::optional<testing::SmallDisk> disk;
        if (!c.starve(folder, disk)) {
            // Reading the optional is fine here: the case that can return false has filled it
            // first.
            std::cout << "[  SKIPPED ] " << c.name << ": " << disk->why_not() << "\n";
            continue;
        }
        fake::FakeService service;
        fake::ReportInbox inbox(service);
        testing::TestApp t(Settings::default_(), service.base_url());
        testing::LogCapture log;
        // 503 is an answer that normally leads to queueing, so the task really does try to write
        // the file.
        inbox.answer_next(fake::Reply::json("{}", 503));
        testing::run_task(t.runtime, report_task(t.app, sample("hang", 1'700'000'000'777)));

        EXPECT_EQ(inbox.received().size(), 1u) << "the one attempt was made";
        // No event reached the pages, and the loop below makes sure that no log line mentions the
        // report.
        EXPECT_TRUE(t.shell.take_events().empty());
        for (const auto& line : log.lines()) EXPECT_EQ(line.find("report"), std::string::npos) << line;
        // The two cases leave different traces: on the full disk the folder exists and must hold
        // no partial file, while the plain file must keep its text.
        if (fs::is_directory(folder.queue())) EXPECT_TRUE(folder.queued().empty());
        else EXPECT_EQ(ReportFolder::read(folder.queue()), "not a folder");
    }
}

}  // namespace
}  // namespace orvane
