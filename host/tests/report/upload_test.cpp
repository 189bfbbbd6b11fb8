#include "report/upload.hpp"

#include <gtest/gtest.h>

#include "fake_service.hpp"
#include "report_inbox.hpp"
#include "support/account_support.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using Kind = UploadOutcome::Kind;

TEST(UploadOutcome, ReadsTheReplyByStatusThenBody) {
    struct Case {
        long status;
        std::string body;
        UploadOutcome want;
    };
    const Case cases[] = {
        {201, R"({"id":"rep-7"})", {Kind::sent, "rep-7"}},
        {200, R"({"id":""})", {Kind::sent, ""}},
        {200, R"({"id":42})", {Kind::sent, "42"}},
        {200, R"({"id":-5})", {Kind::sent, "-5"}},
        {200, R"({"id":9223372036854775808})", {Kind::sent, ""}},
        {200, R"({"id":1.5})", {Kind::sent, ""}},
        {200, R"({"id":null})", {Kind::sent, ""}},
        {204, "", {Kind::sent, ""}},
        // A 2xx that is not the service's answer (a captive portal's page) leaves the report to
        // be sent again.
        {200, "<html>", {Kind::retry_later, std::string(kUploadStrangeAnswer)}},
        {200, "", {Kind::retry_later, std::string(kUploadStrangeAnswer)}},
        {200, "[]", {Kind::retry_later, std::string(kUploadStrangeAnswer)}},
        {204, "<html>", {Kind::retry_later, std::string(kUploadStrangeAnswer)}},
        {429, R"({"error":"slow down"})", {Kind::retry_later, std::string(kUploadTooMany)}},
        {400, R"({"error":"bad kind"})", {Kind::refused, "bad kind"}},
        {400, R"({"error":""})", {Kind::refused, ""}},
        {413, R"({"error":5})", {Kind::refused, std::string(kUploadRefused)}},
        {413, "<html>too big</html>", {Kind::refused, std::string(kUploadRefused)}},
        {499, "", {Kind::refused, std::string(kUploadRefused)}},
        {300, R"({"error":"x"})", {Kind::retry_later, std::string(kUploadServerError)}},
        {399, "", {Kind::retry_later, std::string(kUploadServerError)}},
        {500, R"({"id":"x"})", {Kind::retry_later, std::string(kUploadServerError)}},
        {503, "", {Kind::retry_later, std::string(kUploadServerError)}},
        {101, "", {Kind::retry_later, std::string(kUploadServerError)}},
    };
    for (const auto& c : cases) EXPECT_EQ(upload_outcome(c.status, c.body), c.want) << c.status << " " << c.body;
}

TEST(UploadReport, PostsTheRecordWithTheTokenWhenOneIsStored) {
    fake::FakeService service;
    fake::ReportInbox inbox(service);
    testing::TestApp t(Settings::default_(), service.base_url());
    auto report = build_report("error", "boom", std::nullopt, std::nullopt, std::nullopt, "Linux", 9);

    auto anonymous = testing::run_task(t.runtime, upload_report(t.app, report));
    EXPECT_EQ(anonymous, (UploadOutcome{Kind::sent, "rep-1"}));
    t.state.token.set(std::string("orv_secret"));
    auto signed_in = testing::run_task(t.runtime, upload_report(t.app, report));
    EXPECT_EQ(signed_in, (UploadOutcome{Kind::sent, "rep-2"}));

    auto got = inbox.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].body, client_report_json(report)) << "the body is the record's one JSON text";
    EXPECT_EQ(got[0].authorization, "");
    EXPECT_EQ(got[1].authorization, "Bearer orv_secret");
    auto requests = service.requests_to("/api/client/report");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
}

TEST(UploadReport, NoServiceMeansRetryLater) {
    std::string base;
    {
        fake::FakeService gone;
        base = gone.base_url();
    }
    testing::TestApp t(Settings::default_(), base);
    auto report = build_report("error", "boom", std::nullopt, std::nullopt, std::nullopt, "Linux", 9);
    auto outcome = testing::run_task(t.runtime, upload_report(t.app, report));
    EXPECT_EQ(outcome, (UploadOutcome{Kind::retry_later, std::string(kUploadNoConnection)}));
}

// A 429 or 503 with Retry-After holds every upload to that service back for the time it asks, at
// most kUploadRetryAfterCap, on the App's clock: nothing is sent meanwhile.
TEST(UploadReport, RetryAfterHoldsUploadsBackWithinItsCap) {
    const struct {
        const char* name;
        int status;
        std::string retry_after;
        std::chrono::seconds held;  // none sent before this, one sent at it
    } cases[] = {
        {"429, seconds", 429, "120", std::chrono::seconds(120)},
        {"503, seconds", 503, "30", std::chrono::seconds(30)},
        {"429, a day: held back for the cap only", 429, "86400", kUploadRetryAfterCap},
        {"429, a huge number", 429, "99999999999999999999", kUploadRetryAfterCap},
        {"429, an HTTP date a minute on", 429, "Tue, 14 Nov 2023 22:14:20 GMT", std::chrono::seconds(60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeService service;
        fake::ReportInbox inbox(service);
        // The manual clock's wall time starts at 1,700,000,000,000 ms: Tue, 14 Nov 2023 22:13:20 GMT.
        ManualClock clock;
        testing::TestApp t(Settings::default_(), service.base_url());
        t.app.clock = &clock;
        auto report = build_report("error", "boom", std::nullopt, std::nullopt, std::nullopt, "Linux", 9);
        inbox.answer_next(fake::Reply{c.status, {{"Retry-After", c.retry_after}}, "{}", {}}, 1);

        auto first = testing::run_task(t.runtime, upload_report(t.app, report));
        EXPECT_EQ(first.kind, Kind::retry_later);
        clock.advance(c.held - std::chrono::seconds(1));
        auto held = testing::run_task(t.runtime, upload_report(t.app, report));
        EXPECT_EQ(held, (UploadOutcome{Kind::retry_later, std::string(kUploadTooMany)}));
        EXPECT_EQ(service.requests_to("/api/client/report").size(), 1u) << "nothing sent while held back";
        clock.advance(std::chrono::seconds(1));
        auto after = testing::run_task(t.runtime, upload_report(t.app, report));
        EXPECT_EQ(after.kind, Kind::sent);
        EXPECT_EQ(service.requests_to("/api/client/report").size(), 2u);
    }
}

}  // namespace
}  // namespace orvane
