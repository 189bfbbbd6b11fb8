/*
 * Checks the two readers of the game's own crash output: one picks an element's text from XML, the
 * other returns the last lines of a log. Both return an optional, so a missing element or unusable
 * file can be told from an empty one. The log tests write real files and also plant links, FIFOs
 * and folders in the log's place.
 */
#include "report/game_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "report/report_support.hpp"
#include "support/hostile_files.hpp"

namespace orvane {
namespace {

TEST(XmlElementText, FindsTheFirstExactElement) {
    struct Case {
        std::string xml;
        const char* name;
        std::optional<std::string> want;
    };
    // The first closing tag after the opening one ends the text, so nested <A> gives "x<A>y".
    // Entities are decoded once: &amp;lt; becomes &lt; and goes no further, while the numeric
    // &#65; stays as written.
    const Case cases[] = {
        {"<R><ErrorMessage>\n  Assertion failed  \n</ErrorMessage></R>", "ErrorMessage", "Assertion failed"},
        {"<CrashType></CrashType>", "CrashType", ""},
        {"<CrashType> \t </CrashType>", "CrashType", ""},
        {"<Other/>", "CrashType", std::nullopt},
        {"<CallStack>frame 0", "CallStack", std::nullopt},
        {"</CallStack><CallStack>a</CallStack>", "CallStack", "a"},
        {"<A>one</A><A>two</A>", "A", "one"},
        {"<A>x<A>y</A>z</A>", "A", "x<A>y"},
        {"<A id=\"1\">x</A>", "A", std::nullopt},
        {"<a>x</a>", "A", std::nullopt},
        {"<A>&lt;b&gt; &quot;w&quot; &apos;s&apos; &amp;lt; &#65;</A>", "A", "<b> \"w\" 's' &lt; &#65;"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_element_text(c.xml, c.name), c.want) << c.xml;
}

class GameLog : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& text) {
        std::filesystem::path file = folder.root / "TheIsle.log";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    testing::ReportFolder folder;
};

TEST_F(GameLog, KeepsTheLastThirtyNonBlankLines) {
    EXPECT_FALSE(game_log_tail(folder.root / "missing.log"));
    EXPECT_EQ(game_log_tail(folder.root), std::nullopt) << "a folder is not a log";
    // An empty or all-blank log was readable, so it gives an empty string, not the nullopt of a
    // missing one.
    EXPECT_EQ(game_log_tail(write("")), "");
    EXPECT_EQ(game_log_tail(write("\n  \r\n\t\n")), "");

    std::string text;
    for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\r\n   \r\n");
    std::string want;
    for (int i = 11; i <= 40; ++i) want += (i > 11 ? "\n" : "") + ("line " + std::to_string(i));
    EXPECT_EQ(game_log_tail(write(text)), want);
    EXPECT_EQ(game_log_tail(write("  a \r b\nlast")), "  a \r b\nlast") << "inner CR and spaces stay";
}

TEST_F(GameLog, ReadsOnlyTheLastQuarterMebibyte) {
    // A quarter mebibyte is 262'144 bytes, less than the run of 300'000, so the window starts
    // inside the x's and "old line" lies before it.
    std::string text = "old line\n" + std::string(300'000, 'x') + "\nnew line\n";
    auto tail = game_log_tail(write(text));
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->find("old line"), std::string::npos);
    EXPECT_TRUE(tail->ends_with("\nnew line"));
}

TEST(GameLogPlanted, ALinkFifoOrFolderIsRefusedAtOnceAndALongLogReadOnlyAtItsTail) {
    // Eight times the window, so reading the whole file would break the size check below.
    for (const auto& c : testing::hostile_entries(kGameLogWindowBytes * 8)) {
        SCOPED_TRACE(c.name);
        testing::Scratch logs;
        testing::Outside outside("secret line\n");
        c.plant(logs / "TheIsle.log", outside);
        auto tail = game_log_tail(logs / "TheIsle.log");
        if (c.oversized) {
            // A log longer than the window is the game's own: its last lines, read from the tail.
            ASSERT_TRUE(tail);
            EXPECT_TRUE(tail->ends_with("secret line"));
            EXPECT_LE(tail->size(), kGameLogWindowBytes);
        } else {
            EXPECT_EQ(tail, std::nullopt);
        }
        EXPECT_TRUE(outside.unchanged());
    }
}

}  // namespace
}  // namespace orvane
