/*
 * Checks how a report record is put together: masking of private text, trimming and caps on each
 * field, the JSON form, and the overall byte budget. Most tests call build_report with literal
 * values and then look at the record's fields or at the size of its JSON. The masking tests call
 * redact_log directly. Only the last test touches the disk, through a ReportFolder that must be
 * alive before the log is read.
 */
#include "report/record.hpp"

#include <gtest/gtest.h>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "report/report_support.hpp"

namespace orvane {
namespace {

using testing::ReportFolder;

// A match is four groups of one to three digits with no digit or dot just before it and no digit
// just after it. In "12.1.2.3.4" the first four groups match, which leaves ".4", while ".1.2.3.4"
// stays whole because of its leading dot. Group values are not range-checked, so 999 counts; a
// longer group, as in 10.0.22631.4602, keeps version numbers readable.
TEST(RedactLog, MasksDottedQuadsOnlyWhereTheyStandAlone) {
    const std::pair<const char*, const char*> cases[] = {
        {"server 1.2.3.4 down", "server x.x.x.x down"},
        {"a1.2.3.4", "ax.x.x.x"},
        {"1.2.3.4.5", "x.x.x.x.5"},
        {"12.1.2.3.4", "x.x.x.x.4"},
        {"10.0.0.1:8080", "x.x.x.x:8080"},
        {"999.999.999.999", "x.x.x.x"},
        {"10.0.22631.4602", "10.0.22631.4602"},
        {"1.2.3.4567", "1.2.3.4567"},
        {"1.2.3.", "1.2.3."},
        {"1.2.3.x", "1.2.3.x"},
        {".1.2.3.4", ".1.2.3.4"},
        {"v.1.2.3.4", "v.1.2.3.4"},
        {"0.1.63", "0.1.63"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(redact_log(in), out) << in;
}

// The token runs up to whitespace or a quotation mark and may be empty: in "bearer  two" it ends
// at the second space, yet the stars are still written. Exactly a space must follow the word, so
// the tab case stays as it is.
TEST(RedactLog, MasksBearerTokensInAnyCaseUpToTheirEnd) {
    const std::pair<std::string, std::string> cases[] = {
        {"Authorization: Bearer orv_abc123 next", "Authorization: Bearer *** next"},
        {"xBEARER tok\tafter", "xBearer ***\tafter"},
        {R"({"h":"bearer tok"})", R"({"h":"Bearer ***"})"},
        {"bearer  two", "Bearer *** two"},
        {"bearer \"q", "Bearer ***\"q"},
        {"bearer\ttok", "bearer\ttok"},
        {"ends with bearer ", "ends with Bearer ***"},
        {"line bearer tok\r\nnext", "line Bearer ***\r\nnext"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(redact_log(in), out) << in;
        EXPECT_EQ(redact_log(out), out) << "masking twice changes nothing: " << in;
    }
}

TEST(BuildReport, TrimsMasksAndCapsTheMessage) {
    auto r = build_report("error", " \n\t ", std::nullopt, std::nullopt, std::nullopt, "Linux", 1);
    EXPECT_EQ(r.message, kEmptyReportMessage);

    // Trimming comes before the 500-character cap. The cap drops only the "b", and the space it
    // leaves at the end is not trimmed again.
    std::string long_message = std::string(499, 'a') + " b";  // 501 characters
    r = build_report("error", long_message, std::nullopt, std::nullopt, std::nullopt, "Linux", 1);
    EXPECT_EQ(r.message, std::string(499, 'a') + " ");

    r = build_report("error", "  lỗi ở 10.1.2.3  ", "", std::nullopt, "", std::string(90, 'o'), 7);
    EXPECT_EQ(r.message, "lỗi ở x.x.x.x");
    EXPECT_FALSE(r.stack) << "an empty stack leaves the record without one";
    EXPECT_FALSE(r.log);
    EXPECT_EQ(r.os, std::string(80, 'o'));
    EXPECT_EQ(r.version, ORVANE_VERSION);
}

TEST(BuildReport, WritesTheOneJsonText) {
    // The context's keys go in as b, a and come out as a, b. Stack and log are absent here and get
    // no key at all, whereas a context holding JSON null is written as null in the second record.
    auto r = build_report("hang", "", std::nullopt, json::Value(json::Object{{"b", 1}, {"a", json::Value()}}),
                          std::nullopt, "Windows", 123);
    EXPECT_EQ(client_report_json(r), std::string(R"({"kind":"hang","version":")") + ORVANE_VERSION +
                                         R"x(","os":"Windows","message":"(không có nội dung)","context":{"a":null,"b":1},"at":123})x");
    auto full = build_report("log", "m\"\x01", "st", json::Value(), "lg", "os", 5);
    EXPECT_EQ(client_report_json(full), std::string(R"({"kind":"log","version":")") + ORVANE_VERSION +
                                            R"(","os":"os","message":"m\"\u0001","stack":"st","context":null,"log":"lg","at":5})");
}

// A context whose compact text is exactly `bytes` long: {"k":"xxx…"}.
json::Value context_of(std::size_t bytes) { return json::Value(json::Object{{"k", std::string(bytes - 8, 'x')}}); }

TEST(BuildReport, BoundsTheContext) {
    // The frame {"k":""} takes 8 bytes, hence the "bytes - 8" in the helper. This checks the
    // helper itself, since the limit is tested one byte either side: 8,192 is kept, 8,193 is
    // replaced whole by a marker that is still valid JSON.
    ASSERT_EQ(json::to_text(context_of(8192)).size(), 8192u);
    auto kept = build_report("error", "m", std::nullopt, context_of(8192), std::nullopt, "os", 1);
    EXPECT_EQ(json::to_text(*kept.context).size(), 8192u);
    auto cut = build_report("error", "m", std::nullopt, context_of(8193), std::nullopt, "os", 1);
    EXPECT_EQ(json::to_text(*cut.context), R"({"truncated":true})");
}

TEST(BuildReport, FitsTheSizeBudgetLogFirstThenStack) {
    // Quotation marks and control characters grow in JSON: a capped log of quotes alone is 128 KiB.
    std::string stack(16'384, 's');
    // Each quote is written as two bytes. Halved to 32,768 quotes, the log takes 65,536 bytes,
    // which fits beside 16,384 of stack and 8,000 of context.
    std::string log(65'536, '"');
    auto r = build_report("panic", "m", stack, context_of(8000), log, "os", 1);
    EXPECT_LE(client_report_json(r).size(), kReportBytes);
    EXPECT_EQ(r.stack->size(), stack.size()) << "the stack stays while the log can give way";
    ASSERT_TRUE(r.log);
    EXPECT_EQ(r.log->size(), 65'536u / 2) << "the older half of the log went";
    EXPECT_TRUE(r.context);

    // Without a log the stack is halved, and the context stays with it.
    auto no_log = build_report("error", "m", std::string(16'384, '\x01'), context_of(8192), std::nullopt, "os", 1);
    EXPECT_LE(client_report_json(no_log).size(), kReportBytes);
    EXPECT_EQ(no_log.stack->size(), 8'192u);
    EXPECT_TRUE(no_log.context);
}

// 16,384 is 3 x 5,461 + 1, so the stack's cap gives up one byte and keeps 16,383. The log has
// 75,000 bytes, and 65,536 is likewise one more than a multiple of 3, so it ends up with 65,535.
TEST(BuildReport, ByteCutsNeverSplitACharacter) {
    // 3-byte characters: 16,384 is not a multiple of 3.
    std::string stack;
    for (int i = 0; i < 6000; ++i) stack += "ế";
    auto r = build_report("panic", "m", stack, std::nullopt, std::nullopt, "os", 1);
    ASSERT_TRUE(r.stack);
    EXPECT_EQ(r.stack->size(), 16'383u);
    std::string log;
    for (int i = 0; i < 25'000; ++i) log += "ế";
    r = build_report("panic", "m", std::nullopt, std::nullopt, log, "os", 1);
    EXPECT_EQ(r.log->size(), 65'535u);
    EXPECT_EQ(r.log->substr(0, 3), "ế");
}

TEST(ReadAppLogTail, KeepsTheLastBytesAndMarksASplitCharacter) {
    ReportFolder folder;
    EXPECT_FALSE(read_app_log_tail()) << "no log file yet";
    folder.write_log("");
    EXPECT_EQ(read_app_log_tail(), "") << "an empty file gives an empty text";

    // 70,000 bytes; the cut at 4,464 falls on the second byte of a three-byte character.
    std::string text(4'463, 'a');
    text += "ế";
    text += std::string(70'000 - text.size(), 'b');
    folder.write_log(text);
    auto tail = read_app_log_tail();
    ASSERT_TRUE(tail);
    // The literal is split before "b" because a hex escape takes every hex digit that follows, and
    // b is one.
    EXPECT_TRUE(tail->starts_with("\xEF\xBF\xBD\xEF\xBF\xBD" "b")) << "two stray bytes, two U+FFFD";
    // Each stray byte grows into a 3-byte U+FFFD, so the tail is 6 + 65,534 = 65,540 bytes,
    // slightly more than the 65,536 read.
    EXPECT_EQ(tail->size(), 6u + (70'000u - 4'466u));
}

}  // namespace
}  // namespace orvane
