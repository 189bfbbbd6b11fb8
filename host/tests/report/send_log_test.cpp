/*
 * Runs the send_log command through the dispatcher against a fake service and looks at both ends:
 * the answer the page gets and the report the inbox received. The fixture joins a private data
 * folder, the service, its inbox and an app aimed at the service's address. Failures must come
 * back as text and leave the queue folder empty.
 */
#include "report/send_log.hpp"

#include <gtest/gtest.h>

#include "core/json_reader.hpp"
#include "fake_service.hpp"
#include "kernel/flags.hpp"
#include "report/report_support.hpp"
#include "report_inbox.hpp"
#include "support/command_call.hpp"

namespace orvane {
namespace {

// Member order matters: the folder sets the environment before the app is built, and the service
// exists before the inbox and the app that refer to it. Destruction runs the other way round.
class SendLog : public ::testing::Test {
protected:
    SendLog() : t(Settings::default_(), service.base_url()) {}

    // EXPECT_FALSE does not stop the test, so the empty case is handled again before back() is
    // used. No report, or a body that does not parse, gives a JSON null.
    json::Value last_report() {
        auto got = inbox.received();
        EXPECT_FALSE(got.empty());
        auto parsed = json::parse(got.empty() ? "null" : got.back().body);
        return parsed ? *parsed : json::Value();
    }

    testing::ReportFolder folder;
    fake::FakeService service;
    fake::ReportInbox inbox{service};
    testing::TestApp t;
};

TEST_F(SendLog, AnswersTheReportIdAndSendsTheMaskedLog) {
    folder.write_log("[2026-12-14][01:00:00][orvane_lib][INFO] Authorization: Bearer orv_planted_secret from 10.0.0.2\n");
    auto reply = testing::call_command(
        t, "send_log", R"({"note":"  mất kết nối  ","context":{"window":"main","page":"#/account"}})");
    EXPECT_EQ(reply, std::string(R"("rep-1")"));
    auto report = last_report();
    EXPECT_EQ(*report.find("kind")->if_string(), "log");
    EXPECT_EQ(*report.find("message")->if_string(), "mất kết nối");
    EXPECT_EQ(*report.find("context")->find("page")->if_string(), "#/account");
    // The call passed only window and page, so the command itself adds "detect" to the page's
    // context.
    ASSERT_TRUE(report.find("context")->find("detect"));
    const std::string& log = *report.find("log")->if_string();
    EXPECT_EQ(log.find("orv_planted_secret"), std::string::npos) << log;
    EXPECT_NE(log.find("Authorization: Bearer *** from x.x.x.x"), std::string::npos) << log;
}

TEST_F(SendLog, ABlankNoteGetsTheFixedMessage) {
    // The flag is global to the process, so it is set back to true after the loop for the tests
    // that follow.
    CRASH_REPORTS_ENABLED.store(false);
    // In the raw string the escapes reach the JSON parser unchanged: a no-break space and an
    // ideographic space count as blank too.
    for (const char* note : {R"("")", R"(" \u00a0\u3000 ")"}) {
        auto reply = testing::call_command(t, "send_log", std::string(R"({"note":)") + note + "}");
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(*last_report().find("message")->if_string(), kBlankNoteMessage);
    }
    CRASH_REPORTS_ENABLED.store(true);
    EXPECT_EQ(inbox.received().size(), 2u) << "never gated, never de-duplicated";
}

TEST_F(SendLog, FailsWithTheOutcomeTextAndQueuesNothing) {
    // A refusal passes on the service's own error text, while the 503 below gives a fixed one.
    inbox.answer_next(fake::Reply::json(R"({"error":"Báo cáo quá lớn"})", 413));
    EXPECT_EQ(testing::call_command(t, "send_log", R"({"note":"x"})"),
              std::unexpected(std::string("Báo cáo quá lớn")));
    inbox.answer_next(fake::Reply::json("{}", 503));
    EXPECT_EQ(testing::call_command(t, "send_log", R"({"note":"x"})"),
              std::unexpected(std::string("Máy chủ lỗi, thử lại sau")));
    EXPECT_TRUE(folder.queued().empty());
    EXPECT_EQ(testing::call_command(t, "send_log", R"({"context":{}})"),
              std::unexpected(std::string(
                  "invalid args `note` for command `send_log`: command send_log missing required key note")));
    // Still two: the call without a note failed on its arguments, before anything was sent.
    EXPECT_EQ(inbox.received().size(), 2u);
}

}  // namespace
}  // namespace orvane
