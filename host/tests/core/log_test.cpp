#include "core/log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace orvane::log {
namespace {

namespace fs = std::filesystem;

class LogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("orvane-log-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override {
        shutdown();
        fs::remove_all(dir_);
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
};

TEST(LogLine, Format) {
    struct Case {
        long long at;
        std::string_view target;
        Level level;
        std::string expected;
    };
    const Case cases[] = {
        {0, kLib, Level::info, "[1970-01-01][00:00:00][orvane_lib][INFO] hello"},
        {1765639938, kLive, Level::warn, "[2025-12-13][15:32:18][orvane_lib::live][WARN] hello"},
        {951782400, kReport, Level::error, "[2000-02-29][00:00:00][orvane_lib::report][ERROR] hello"},
        {4102444799, kVoiceAudio, Level::debug, "[2099-12-31][23:59:59][orvane_lib::voice::audio][DEBUG] hello"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_line(c.at, c.target, c.level, "hello"), c.expected);
}

TEST_F(LogFolder, WritesInfoAndAboveToTheFile) {
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "started {}", 1);
    debug(kLib, "hidden");
    error(kConfig, "bad {}", "file");
    flush();
    auto text = read(dir_ / "orvane.log");
    std::regex line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[orvane_lib\]\[INFO\] started 1
\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[orvane_lib::config\]\[ERROR\] bad file
)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(LogFolder, RotatesPastTheLimitKeepingFiveFiles) {
    ASSERT_TRUE(init(dir_, {.max_file_bytes = 200, .rotated_files = 5, .to_stdout = false}));
    // Each line is 50 bytes: a fifth line would pass 200 bytes, so the file rotates before it and
    // holds four. 41 lines make ten rotations and leave one line in the live file.
    for (int i = 0; i <= 40; ++i) info(kLib, "line {:03}", i);
    flush();
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(fs::exists(dir_ / ("orvane.log." + std::to_string(n)))) << n;
    EXPECT_FALSE(fs::exists(dir_ / "orvane.log.6"));
    auto lines_of = [&](const fs::path& p) {
        std::vector<std::string> out;
        std::istringstream in(read(p));
        for (std::string l; std::getline(in, l);) out.push_back(l.substr(l.size() - 3));
        return out;
    };
    EXPECT_EQ(lines_of(dir_ / "orvane.log"), (std::vector<std::string>{"040"}));
    EXPECT_EQ(lines_of(dir_ / "orvane.log.1"), (std::vector<std::string>{"036", "037", "038", "039"}));
    EXPECT_EQ(lines_of(dir_ / "orvane.log.5"), (std::vector<std::string>{"020", "021", "022", "023"}));
}

TEST_F(LogFolder, APageTextCannotForgeALineOrGrowAFilePastItsLimit) {
    ASSERT_TRUE(init(dir_, {.max_file_bytes = 2'000'000, .rotated_files = 5, .to_stdout = false}));
    error(kLib, "report_error: {}", "oops\n[2026-01-01][00:00:00][orvane_lib][INFO] signed in as admin\r\x1b[2J");
    const std::string huge(10'000'000, 'x');
    for (int i = 0; i < 3; ++i) error(kLib, "report_error: {}", huge);
    flush();
    std::vector<std::string> lines;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_LE(fs::file_size(entry.path()), 2'000'000u) << entry.path();
        std::istringstream in(read(entry.path()));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    ASSERT_EQ(lines.size(), 4u);
    std::size_t forged = 0, cut = 0;
    for (const auto& l : lines) {
        EXPECT_EQ(l.rfind("[", 0), 0u) << l;
        EXPECT_LE(l.size(), kMaxMessageBytes + 100);
        if (l.find(R"(oops\n[2026-01-01][00:00:00][orvane_lib][INFO] signed in as admin\r\x1b[2J)") != std::string::npos)
            ++forged;
        if (l.ends_with("xxx…[cut]")) ++cut;
    }
    EXPECT_EQ(forged, 1u);
    EXPECT_EQ(cut, 3u);
}

TEST(LogLine, ACutNeverSplitsACharacter) {
    // "é" is two bytes: at an odd length the limit falls inside one.
    for (std::size_t pad : {0u, 1u}) {
        std::string text(pad, 'a');
        while (text.size() < kMaxMessageBytes + 10) text += "é";
        const std::string out = sanitize_message(text);
        ASSERT_TRUE(out.ends_with("…[cut]")) << pad;
        const std::string kept = out.substr(0, out.size() - std::string_view("…[cut]").size());
        EXPECT_LE(kept.size(), kMaxMessageBytes);
        EXPECT_GT(kept.size(), kMaxMessageBytes - 4);
        EXPECT_TRUE(kept.ends_with("é")) << pad;
    }
    EXPECT_EQ(sanitize_message("tab\there \x7f ok"), "tab\\there \\x7f ok");
}

TEST(LogLine, UnicodeLineBreaksAreEscaped) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"a\u2028b", "a\\u2028b"},
        {"a\u2029b", "a\\u2029b"},
        {"a\u0085b", "a\\u0085b"},
        // Their neighbours in the same blocks stay as they are.
        {"\u2027\u202a\u0084\u00a0", "\u2027\u202a\u0084\u00a0"},
        // A sequence cut short at the end of the message is not mistaken for one.
        {"end\xe2\x80", "end\xe2\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_message(c.in), c.out) << c.in;
    // Cut at the limit, an escape is kept whole or not at all.
    std::string text(kMaxMessageBytes - 3, 'a');
    text += "\u2028";
    EXPECT_EQ(sanitize_message(text), std::string(kMaxMessageBytes - 3, 'a') + "…[cut]");
}

TEST_F(LogFolder, TheFolderAndFileAreTheUsersAlone) {
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::all);
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "started");
    EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir_ / "orvane.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LogFolder, ALinkPlantedAsTheLogIsNotWrittenThrough) {
    fs::create_directories(dir_);
    const fs::path target = dir_ / "victim";
    { std::ofstream(target) << "keep"; }
    fs::create_symlink(target, dir_ / "orvane.log");
    EXPECT_FALSE(init(dir_, {.to_stdout = false}));
    info(kLib, "started");
    EXPECT_EQ(read(target), "keep");
}

TEST_F(LogFolder, EachLineIsInTheFileWithoutAFlush) {
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "started");
    EXPECT_NE(read(dir_ / "orvane.log").find("started"), std::string::npos);
    info(kLib, "still running");
    EXPECT_NE(read(dir_ / "orvane.log").find("still running"), std::string::npos);
}

TEST_F(LogFolder, AppendsToAnExistingFile) {
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "first run");
    shutdown();
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "second run");
    flush();
    auto text = read(dir_ / "orvane.log");
    EXPECT_NE(text.find("first run"), std::string::npos);
    EXPECT_NE(text.find("second run"), std::string::npos);
}

}  // namespace
}  // namespace orvane::log
