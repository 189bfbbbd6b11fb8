// settings.json and its temporary file when someone else has planted links, FIFOs or devices in
// their place, on a real folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "config/settings.hpp"
#include "config/settings_store.hpp"
#include "config/settings_test_support.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "support/small_disk.hpp"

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

TEST(SettingsSpecialFiles, AFilePastTheCapIsMovedAsideAsTheBackup) {
    // No save makes such a file (a save refuses to write it): it is the player's, kept whole.
    TempFolder dir;
    std::string bytes(5 * 1024 * 1024, ' ');
    bytes += R"({"autostart":true})";
    write_file(dir / "settings.json", bytes);
    EXPECT_EQ(load_settings(dir.path(), real_clock(), 1ms), Settings::default_());
    EXPECT_EQ(read_file(dir / backup_name()), bytes);
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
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

// Every settings file the load does not take as it stood: the player's bytes are kept as the backup
// before anything could write over them, whatever of the file reads is taken, and the load says
// nothing in the log (its lines would wait for the log to open).
TEST(SettingsSpecialFiles, EachFileNotTakenIsKeptAndNothingIsLogged) {
    const std::string deep = R"({"crashReports":false,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> plant;
        std::optional<std::string> backup;                  // the backup's bytes; none when no backup is made
        std::function<void(Settings&)> expect = nullptr;   // applied to the defaults; none: the defaults
    };
    const auto content = [](std::string bytes) {
        return [bytes](const TempFolder& d) { write_file(d / "settings.json", bytes); };
    };
    const std::string not_utf8 = "{\"crashReports\":false,\"overlay\":{\"minimap\":{\"style\":\"\xFF\"}}}";
    const std::string bom = "\xEF\xBB\xBF{\"crashReports\":false}";
    const std::string nul("{\"crashReports\":false}\0\0", 24);
    const std::string huge_real = R"({"crashReports":false,"voice":{"volume":1e400}})";
    const std::string huge_integer = R"({"crashReports":false,"overlay":{"minimap":{"size":18446744073709551616}}})";
    const std::string repairable = R"({"crashReports":false,"autostart":true,"overlay":5})";
    const Case cases[] = {
        {"one invalid UTF-8 byte in an unrelated key", content(not_utf8), not_utf8},
        {"a byte-order mark", content(bom), bom},
        {"NUL bytes after the document", content(nul), nul},
        {"a number past any real (1e400)", content(huge_real), huge_real},
        // Read as a number no field takes: that member alone is lost.
        {"an integer past 64 bits (2^64)", content(huge_integer), huge_integer,
         [](Settings& s) { s.crashReports = false; }},
        {"100,000 levels of nesting", content(deep), deep},
        {"a FIFO", [](const TempFolder& d) { ASSERT_EQ(::mkfifo((d / "settings.json").c_str(), 0600), 0); },
         std::nullopt},
        {"a link to a file of the player's",
         [](const TempFolder& d) {
             write_file(d / "private", R"({"autostart":true})");
             fs::create_symlink(d / "private", d / "settings.json");
         },
         std::nullopt},
        {"a damaged file whose other values read", content(repairable), repairable,
         [](Settings& s) { s.crashReports = false, s.autostart = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir, logs;
        c.plant(dir);
        log::hold_until_init();
        const Settings loaded = load_settings(dir.path(), real_clock(), 1ms);
        ASSERT_TRUE(log::init(logs.path(), {.to_stdout = false}));
        log::flush();
        const std::string log_text = read_file(logs / "orvane.log");
        log::shutdown();

        Settings expected = Settings::default_();
        if (c.expect) c.expect(expected);
        EXPECT_EQ(loaded, expected) << loaded.serialize();
        EXPECT_EQ(fs::exists(dir / backup_name()), c.backup.has_value());
        if (c.backup) {
            EXPECT_EQ(read_file(dir / backup_name()), *c.backup);
        }
        EXPECT_EQ(log_text.find("settings"), std::string::npos) << log_text;
    }
}

// The backup is made before anything can write over the damaged file: even on a full disk, where
// no copy fits, the file is moved aside under the backup's name, so the player's only copy stays.
TEST(SettingsSpecialFiles, ADamagedFileOnAFullDiskIsMovedAsideWhole) {
    testing::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const std::string damaged = R"({"crashReports":false,"hotkeys":{"menu":"F1"},"overlay":5})" + std::string(8000, ' ');
    write_file(disk / "settings.json", damaged);
    disk.fill();
    const Settings loaded = load_settings(disk.path(), real_clock(), 1ms);
    EXPECT_FALSE(loaded.crashReports);
    EXPECT_EQ(loaded.hotkeys.menu, "F1");
    EXPECT_EQ(read_file(disk / backup_name()), damaged);
    EXPECT_FALSE(fs::exists(disk / "settings.json"));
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

TEST(SettingsSpecialFiles, AFailedSaveNeverWritesThroughALink) {
    TempFolder dir;
    write_file(dir / "victim", "precious");
    fs::create_symlink(dir / "victim", dir / "settings.json");
    fs::create_directories(dir / "settings.json.tmp" / "busy");  // the temporary route fails
    EXPECT_FALSE(write_settings_file(dir.path(), Settings::default_()));
    EXPECT_EQ(read_file(dir / "victim"), "precious");
}

}  // namespace
}  // namespace orvane
