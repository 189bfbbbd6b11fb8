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
    // Each line is 50 bytes, so every fifth line passes 200 bytes and rotates: 41 lines make
    // eight rotations and leave one line in the live file.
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
    EXPECT_EQ(lines_of(dir_ / "orvane.log.1"), (std::vector<std::string>{"035", "036", "037", "038", "039"}));
    EXPECT_EQ(lines_of(dir_ / "orvane.log.5"), (std::vector<std::string>{"015", "016", "017", "018", "019"}));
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
