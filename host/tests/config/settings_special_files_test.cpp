// settings.json and its temporary file when someone else has planted links, FIFOs or devices in
// their place, on a real folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "config/settings.hpp"
#include "config/settings_store.hpp"
#include "config/settings_test_support.hpp"
#include "core/log.hpp"
#include "core/time.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
namespace fs = std::filesystem;

std::string backup_name() { return "settings.json.bad-" + std::to_string(::getpid()); }

TEST(SettingsSpecialFiles, OnlyARegularFileOfASaneSizeIsRead) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> plant;
    };
    const Case cases[] = {
        {"a FIFO", [](const TempFolder& d) { ASSERT_EQ(::mkfifo((d / "settings.json").c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const TempFolder& d) { fs::create_symlink("/dev/zero", d / "settings.json"); }},
        {"a link to another file",
         [](const TempFolder& d) {
             write_file(d / "private", R"({"autostart":true, "token": "not settings)");
             fs::create_symlink(d / "private", d / "settings.json");
         }},
        {"a link to valid settings",
         [](const TempFolder& d) {
             write_file(d / "private", R"({"autostart":true})");
             fs::create_symlink(d / "private", d / "settings.json");
         }},
        {"a folder", [](const TempFolder& d) { fs::create_directory(d / "settings.json"); }},
        // Only root can give a file away: elsewhere nothing is planted and the defaults load anyway.
        {"valid settings of another user",
         [](const TempFolder& d) {
             if (::geteuid() != 0) return;
             write_file(d / "settings.json", R"({"autostart":true})");
             ASSERT_EQ(::chown((d / "settings.json").c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        c.plant(dir);
        EXPECT_EQ(load_settings(dir.path(), real_clock(), 1ms), Settings::default_());
        EXPECT_FALSE(fs::exists(dir / backup_name()));
    }
}

TEST(SettingsSpecialFiles, AFilePastTheCapIsKeptAsTheBackupWithALogLine) {
    // No save makes such a file (a save refuses it): it is the player's, kept whole.
    TempFolder dir, logs;
    ASSERT_TRUE(log::init(logs.path(), {.to_stdout = false}));
    std::string bytes(5 * 1024 * 1024, ' ');
    bytes += R"({"autostart":true})";
    write_file(dir / "settings.json", bytes);
    EXPECT_EQ(load_settings(dir.path(), real_clock(), 1ms), Settings::default_());
    log::flush();
    const std::string log_text = read_file(logs / "orvane.log");
    log::shutdown();
    EXPECT_EQ(read_file(dir / backup_name()), bytes);
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    EXPECT_NE(log_text.find("settings file refused (larger than allowed), kept as " + backup_name()), std::string::npos)
        << log_text;
}

TEST(SettingsSpecialFiles, ADamagedRegularFileIsBackedUpAsAFileOfItsOwn) {
    TempFolder dir;
    write_file(dir / "settings.json", R"({"autostart":true,"overlay":5})");
    EXPECT_TRUE(load_settings(dir.path(), real_clock(), 1ms).autostart);
    EXPECT_EQ(read_file(dir / backup_name()), R"({"autostart":true,"overlay":5})");
    struct stat st {};
    ASSERT_EQ(::lstat((dir / backup_name()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsSpecialFiles, ASaveNeverWritesThroughAPlantedTemporaryLink) {
    TempFolder dir;
    write_file(dir / "victim", "precious");
    fs::create_symlink(dir / "victim", dir / "settings.json.tmp");
    Settings next;
    next.autostart = true;
    ASSERT_TRUE(write_settings_file(dir.path(), next));
    EXPECT_EQ(read_file(dir / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "settings.json"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "settings.json.tmp")));
    EXPECT_EQ(read_file(dir / "settings.json"), next.serialize(json::Layout::pretty));
}

TEST(SettingsSpecialFiles, TheInPlaceFallbackNeverWritesThroughALink) {
    TempFolder dir;
    write_file(dir / "victim", "precious");
    fs::create_symlink(dir / "victim", dir / "settings.json");
    fs::create_directories(dir / "settings.json.tmp" / "busy");  // the temporary route fails
    EXPECT_FALSE(write_settings_file(dir.path(), Settings::default_()));
    EXPECT_EQ(read_file(dir / "victim"), "precious");
}

}  // namespace
}  // namespace orvane
