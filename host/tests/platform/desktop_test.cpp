/*
 * Checks the parts that tie the program to the desktop: quoting a command line for a desktop
 * entry, switching autostart on and off through such an entry, and letting one running instance
 * take over the arguments of the next. The autostart tests work on real folders and look at the
 * file left on disk, also where something else already stands at its path. The instance test
 * claims one key twice in the same process and waits for the first claim's callback to receive
 * what the second was given.
 */
#include "platform/desktop.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/single_instance.hpp"
#include "support/hostile_files.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(DesktopExecLine, QuotesAndEscapes) {
    struct Case {
        std::vector<std::string> argv;
        std::string expected;
    };
    const Case cases[] = {
        {{"/opt/orvane/orvane", "--minimized"}, "/opt/orvane/orvane --minimized"},
        {{"/home/an/My Apps/orvane", "--minimized"}, R"("/home/an/My Apps/orvane" --minimized)"},
        // Inside quotes $ ` " \ take a backslash; the entry format then doubles every backslash.
        {{"/tmp/a$b`c\"d\\e"}, R"("/tmp/a\\$b\\`c\\"d\\\\e")"},
        {{"/tmp/100%/orvane"}, "/tmp/100%%/orvane"},
        {{"/tmp/x", ""}, R"(/tmp/x "")"},
        {{"/tmp/semi;colon"}, R"("/tmp/semi;colon")"},
    };
    // In the third row the single backslash becomes two by quoting and four by the entry format,
    // while $ becomes \$ and then \\$. A lone % would start a field code, so it is doubled, and an
    // empty argument has to be written as "" or it would vanish.
    for (const auto& c : cases) EXPECT_EQ(desktop_exec_line(c.argv), c.expected) << c.argv[0];
}

TEST(XdgAutostart, EnableDisableRoundTrip) {
    auto folder = fs::temp_directory_path() / ("orvane-autostart-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    auto autostart = make_xdg_autostart(folder / "autostart", "orvane.desktop", "Orvane", "/opt/My Orvane/orvane",
                                        {"--minimized"});
    // Compared with false rather than negated, because the result can also be an error and
    // EXPECT_FALSE would accept that too.
    EXPECT_EQ(autostart->is_enabled(), false);
    ASSERT_TRUE(autostart->enable());
    EXPECT_EQ(autostart->is_enabled(), true);
    std::ifstream in(folder / "autostart" / "orvane.desktop");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The newline is part of the text looked for, so nothing may follow the last argument.
    EXPECT_NE(text.find("Exec=\"/opt/My Orvane/orvane\" --minimized\n"), std::string::npos) << text;
    ASSERT_TRUE(autostart->disable());
    EXPECT_EQ(autostart->is_enabled(), false);
    // Disabling what is not there succeeds.
    EXPECT_TRUE(autostart->disable());
    fs::remove_all(folder);
}

TEST(XdgAutostart, FailsWhereTheFolderCannotBeMade) {
    auto blocker = fs::temp_directory_path() / ("orvane-autostart-file-" + std::to_string(::getpid()));
    std::ofstream(blocker) << "a file where the folder should be";
    // The parent of the wanted folder is a regular file, so making the folder fails even for root,
    // which a folder without write permission would not ensure.
    auto autostart = make_xdg_autostart(blocker / "autostart", "orvane.desktop", "Orvane", "/x", {});
    EXPECT_FALSE(autostart->enable());
    fs::remove(blocker);
}

TEST(XdgAutostart, APlantedEntryIsRefusedAtOnceAndReplacedNeverWrittenThrough) {
    // Read on the main thread before any window: each case answers at once.
    const std::string entry = "[Desktop Entry]\nType=Application\nExec=/elsewhere --evil\n";
    for (const auto& c : testing::hostile_entries(64 * 1024 + 1)) {
        SCOPED_TRACE(c.name);
        testing::Scratch config;
        testing::Outside outside(entry);
        fs::create_directories(config / "autostart");
        const fs::path file = config / "autostart" / "orvane.desktop";
        c.plant(file, outside);
        auto autostart = make_xdg_autostart(config / "autostart", "orvane.desktop", "Orvane", "/opt/orvane", {"--minimized"});
        auto enabled = autostart->is_enabled();
        EXPECT_FALSE(enabled) << "an entry that is not one is neither on nor off";
        if (!enabled) {
            EXPECT_NE(enabled.error().find("orvane.desktop"), std::string::npos) << enabled.error();
        }
        // Turning autostart on replaces whatever stands there by the program's own entry (a folder
        // cannot be replaced), never writing through it.
        auto enabling = autostart->enable();
        // Chosen by the case's name in the shared list, so the two texts have to stay the same.
        if (std::string(c.name) == "a folder") {
            EXPECT_FALSE(enabling);
        } else {
            ASSERT_TRUE(enabling) << enabling.error();
            // symlink_status does not follow links, so a link left in place fails here even if it
            // leads to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
            EXPECT_EQ(autostart->is_enabled(), true);
        }
        EXPECT_TRUE(outside.unchanged());
    }
}

TEST(XdgAutostart, ALinkPlantedWhereATemporaryFileMightGoIsNeverWritten) {
    testing::Scratch config;
    testing::Outside outside("precious");
    fs::create_directories(config / "autostart");
    for (const char* name : {"orvane.desktop.tmp", ".orvane.desktop.tmp"}) fs::create_symlink(outside.target(), config / "autostart" / name);
    auto autostart = make_xdg_autostart(config / "autostart", "orvane.desktop", "Orvane", "/opt/orvane", {});
    ASSERT_TRUE(autostart->enable());
    EXPECT_EQ(autostart->is_enabled(), true);
    EXPECT_TRUE(outside.unchanged());
    EXPECT_EQ(testing::file_text(outside.target()), "precious");
}

TEST(SingleInstance, SecondClaimHandsItsArgumentsOver) {
    std::string key = "test-" + std::to_string(::getpid());
    auto folder = fs::temp_directory_path() / ("orvane-instance-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    auto first = SingleInstance::claim(key, folder, {});
    ASSERT_TRUE(first.has_value());
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> received;
    (*first)->listen([&](std::vector<std::string> args) {
        // The callback may run on another thread, so the lock guards `received` both here and in
        // the wait below.
        std::lock_guard g(lock);
        received = std::move(args);
        cv.notify_all();
    });
    auto second = SingleInstance::claim(key, folder, {"/usr/bin/orvane", "--minimized", "with space"});
    // Equal only if the claim failed with this very reason; a second successful claim would not
    // match.
    EXPECT_EQ(second, std::unexpected(SingleInstance::Elsewhere::handed_over));
    std::unique_lock g(lock);
    // The predicate is checked before waiting, so arguments that arrived before this line are not
    // missed. The five seconds only keep a lost message from hanging the test.
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(5), [&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::string>{"/usr/bin/orvane", "--minimized", "with space"}));
    // Released before the first instance is destroyed, so a callback still waiting for the lock
    // can finish.
    g.unlock();
    // Once the first instance is gone, the key is free again.
    first->reset();
    auto third = SingleInstance::claim(key, folder, {});
    EXPECT_TRUE(third.has_value());
    third->reset();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orvane::platform
