/*
 * Exercises the logger through its real effects: a test opens a log in a temporary folder with
 * init, logs through the level functions, and reads the files back. The logger is reached through
 * free functions and is shared by the whole process, so the LogFolder fixture shuts it down after
 * a test and gives the next one a fresh folder. Reopening within a test follows the same order,
 * shutdown and then init. The LogLine tests need no folder, since they check formatting and
 * message clean-up as plain functions from input to text.
 */
#include "core/log.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

namespace orvane::log {
namespace {

namespace fs = std::filesystem;

class LogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running side by side out of one
        // another's folders. Clearing the folder first removes what an earlier process with the
        // same id may have left.
        dir_ = fs::temp_directory_path() / ("orvane-log-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // The platform's files make the folder before the log opens.
        fs::create_directories(dir_);
    }
    // The test framework runs this even after a failed ASSERT in the test body, so a failure does
    // not leave the logger open for the next test. The logger is shut down before its folder is
    // removed.
    void TearDown() override {
        shutdown();
        fs::remove_all(dir_);
    }
    // Reads through a separate stream, so it sees just what has reached the file. A file that
    // cannot be opened reads as an empty string.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
};

TEST(LogLine, Format) {
    // The times are seconds since 1970 in UTC. 951782400 falls on 29 February 2000, a leap day in
    // a century year, and 4102444799 is the last second of 2099, which is beyond a signed 32-bit
    // count.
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
    // The raw string holds real line breaks, and regex_match must cover the whole text. A leaked
    // debug line, a missing final line feed or a different order would therefore fail. The time is
    // matched by shape because it comes from the clock.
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
    // Ten rotations produce ten groups of four lines, but only the newest five are kept: 020 to
    // 039 remain in the numbered files, and 000 to 019 are gone.
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(fs::exists(dir_ / ("orvane.log." + std::to_string(n)))) << n;
    EXPECT_FALSE(fs::exists(dir_ / "orvane.log.6"));
    // Reduces a file to the three-digit number that ends each line, so the checks below compare
    // plain lists. Number 1 is the newest rotated file and 5 the oldest.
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
    // The line feed would start a line that looks genuine, the carriage return would let a
    // terminal overwrite the real prefix, and the escape sequence would clear the screen.
    error(kLib, "report_error: {}", "oops\n[2026-01-01][00:00:00][orvane_lib][INFO] signed in as admin\r\x1b[2J");
    // One such message is five times the file limit, so rotation alone could not keep a file
    // within it; the message itself has to be shortened.
    const std::string huge(10'000'000, 'x');
    for (int i = 0; i < 3; ++i) error(kLib, "report_error: {}", huge);
    flush();
    std::vector<std::string> lines;
    // The lines are gathered from all files in the folder, so the checks hold wherever rotation
    // has put them.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_LE(fs::file_size(entry.path()), 2'000'000u) << entry.path();
        std::istringstream in(read(entry.path()));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    // One message with line breaks and three huge ones must make exactly four lines; a line feed
    // let through would make a fifth.
    ASSERT_EQ(lines.size(), 4u);
    std::size_t forged = 0, cut = 0;
    for (const auto& l : lines) {
        EXPECT_EQ(l.rfind("[", 0), 0u) << l;
        // The extra 100 bytes leave room for what surrounds the message: here a 42-byte prefix and
        // the 8-byte cut marker.
        EXPECT_LE(l.size(), kMaxMessageBytes + 100);
        // In this raw string \n and \r are a backslash and a letter, which is the escaped form the
        // log must hold.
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
        // A UTF-8 character has at most four bytes, so stepping back to a boundary may cost three
        // bytes and no more.
        EXPECT_GT(kept.size(), kMaxMessageBytes - 4);
        // A split character would leave its first byte alone at the end, and this comparison would
        // fail.
        EXPECT_TRUE(kept.ends_with("é")) << pad;
    }
    EXPECT_EQ(sanitize_message("tab\there \x7f ok"), "tab\\there \\x7f ok");
}

TEST(LogLine, UnicodeLineBreaksAreEscaped) {
    struct Case {
        std::string_view in, out;
    };
    // The neighbours differ from the escaped characters in their last byte alone: U+2028 is E2 80
    // A8 and U+2027 is E2 80 A7. All bytes of a sequence must therefore be compared.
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

TEST_F(LogFolder, TheFileIsTheUsersAlone) {
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "started");
    // Masking with perms::all leaves the nine ordinary permission bits and the special ones, so
    // the mode must be exactly 0600.
    EXPECT_EQ(fs::status(dir_ / "orvane.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// What someone may plant as the log or its folder: the log opens none of it (and never waits on
// it), writes nothing through it, and the program goes on with standard output alone.
TEST_F(LogFolder, APlantedLogOrFolderIsRefusedAtOnceAndNothingIsWrittenThrough) {
    // plant receives the log folder and a file outside it that must stay unchanged. An ASSERT
    // inside one of these functions leaves that function alone, not the whole test.
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& victim)> plant;
    };
    const Case cases[] = {
        {"a link to a file of the user's",
         [](const fs::path& dir, const fs::path& victim) { fs::create_symlink(victim, dir / "orvane.log"); }},
        {"a hard link to a file of the user's",
         [](const fs::path& dir, const fs::path& victim) { fs::create_hard_link(victim, dir / "orvane.log"); }},
        {"a FIFO nobody reads",
         [](const fs::path& dir, const fs::path&) { ASSERT_EQ(::mkfifo((dir / "orvane.log").c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& dir, const fs::path&) { fs::create_directory(dir / "orvane.log"); }},
        {"a file of another user",
         [](const fs::path& dir, const fs::path&) {
             std::ofstream(dir / "orvane.log") << "theirs\n";
             // Open permissions make sure the mode bits are no reason for refusal; what is left is
             // the owner.
             fs::permissions(dir / "orvane.log", fs::perms::all);
             ASSERT_EQ(::chown((dir / "orvane.log").c_str(), 65534, 65534), 0) << "the tests run as root";
         }},
        {"the folder a link to another folder",
         [](const fs::path& dir, const fs::path& victim) {
             // The link can take the folder's name only once the real folder is gone. Its target
             // already holds a file called orvane.log, so following the link would reach the
             // victim.
             fs::remove_all(dir);
             fs::create_directory_symlink(victim.parent_path(), dir);
         }},
        {"the folder of another user",
         [](const fs::path& dir, const fs::path&) {
             ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0) << "the tests run as root";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This is a sibling of the log folder, not a child, so emptying one leaves the other
        // alone.
        const fs::path elsewhere = dir_.string() + "-elsewhere";
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        const fs::path victim = elsewhere / "orvane.log";
        { std::ofstream(victim) << "keep"; }
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.plant(dir_, victim);
        // Opening a FIFO for writing normally waits for a reader, so for that row a blocking open
        // would show as a hang and not as a failed check.
        EXPECT_FALSE(init(dir_, {.to_stdout = false}));
        // Logging after a refused init must still be harmless. With the hard link in place, a
        // write to the log's name would change the victim's contents, which the next check would
        // see.
        info(kLib, "started");
        EXPECT_EQ(read(victim), "keep");
        // The victim must be the single entry, which also catches a log file newly made or rotated
        // beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1)
            << "nothing else was made there";
        shutdown();
        if (fs::is_symlink(dir_)) fs::remove(dir_);  // the link itself, never its target
        fs::remove_all(dir_);
        fs::remove_all(elsewhere);
    }
}

TEST_F(LogFolder, LinesLoggedBeforeTheFileOpensAreItsFirstLines) {
    // From here until init, lines are kept back, and init puts them into the file before anything
    // logged later.
    hold_until_init();
    warn(kConfig, "settings file refused");
    info(kLib, "no data folder yet");
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "started");
    const std::string text = read(dir_ / "orvane.log");
    const auto first = text.find("settings file refused");
    const auto second = text.find("no data folder yet");
    const auto third = text.find("started");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // This check is not covered by the one above: find returns npos, the largest value, for
    // missing text, so second < third would hold even if "started" were absent.
    EXPECT_NE(third, std::string::npos) << text;

    // Once open, nothing is held: a later file begins empty.
    shutdown();
    fs::remove(dir_ / "orvane.log");
    // This time hold_until_init was not called, so a line logged while no file is open must not
    // turn up in the next one.
    info(kLib, "between two files");
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    EXPECT_EQ(read(dir_ / "orvane.log"), "");
}

// Standard output a pipe nobody reads (or a terminal paused with Ctrl-S): logging never waits on
// it. The child logs far more than the pipe holds and ends; with a waiting write it would hang.
TEST_F(LogFolder, StandardOutputThatNobodyReadsNeverHoldsTheProgram) {
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    // The log is shut down before the fork, so the child opens it for itself and does not go on
    // with the parent's.
    shutdown();
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        // This has to come after dup2, so that init judges the pipe and not the standard output
        // the parent had.
        shutdown();  // standard output is looked at afresh
        // Exit code 2 tells a failed init apart from a completed run. The child leaves through
        // _exit so that it neither continues the test run nor flushes output buffers copied from
        // the parent.
        if (!init(dir_, {.to_stdout = true})) ::_exit(2);
        const std::string line(1000, 'x');
        // About 2 MB is written, while a Linux pipe holds 64 KiB by default. The parent keeps the
        // reading end open without reading, so the pipe is full and not broken.
        for (int i = 0; i < 2000; ++i) info(kLib, "{} {}", i, line);
        info(kLib, "the last line");
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The pipe took what it had room for; the file has every line.
    const std::string text = read(dir_ / "orvane.log");
    EXPECT_NE(text.find("the last line"), std::string::npos);
    EXPECT_NE(text.find("] 1999 x"), std::string::npos);
    // The last byte stays zero because at most 63 are read, which ends the string. The first
    // line's prefix and the start of its message take 44 bytes, so they fit.
    char head[64] = {};
    EXPECT_GT(::read(pipe_fds[0], head, sizeof head - 1), 0);
    EXPECT_EQ(std::string(head).find("[orvane_lib][INFO] 0 x") != std::string::npos, true) << head;
    ::close(pipe_fds[0]);
}

TEST_F(LogFolder, EachLineIsInTheFileWithoutAFlush) {
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "started");
    // No flush comes between logging and reading, so the line must have left the program's own
    // buffers by the time info returns.
    EXPECT_NE(read(dir_ / "orvane.log").find("started"), std::string::npos);
    info(kLib, "still running");
    EXPECT_NE(read(dir_ / "orvane.log").find("still running"), std::string::npos);
}

TEST_F(LogFolder, AppendsToAnExistingFile) {
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "first run");
    shutdown();
    // Opening the log again must add to the existing file and not empty it, so both runs are found
    // in one file.
    ASSERT_TRUE(init(dir_, {.to_stdout = false}));
    info(kLib, "second run");
    flush();
    auto text = read(dir_ / "orvane.log");
    EXPECT_NE(text.find("first run"), std::string::npos);
    EXPECT_NE(text.find("second run"), std::string::npos);
}

}  // namespace
}  // namespace orvane::log
