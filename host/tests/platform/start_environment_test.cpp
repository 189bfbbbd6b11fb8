// A TZ that names a FIFO, a device, a folder or a missing file is replaced by UTC before anything
// reads it; a real zone file, a rule, and the system's own zone stand. An XAUTHORITY that names a
// FIFO, a device or a folder is unset; a file, or nothing, stands.
#include "platform/start_environment.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/hostile_files.hpp"
#include "support/scoped_env.hpp"

namespace orvane::platform {
namespace {

TEST(TimeZone, OnlyARegularZoneFileOrARuleStands) {
    testing::Scratch scratch;
    const std::string s = scratch.path().string();
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
    testing::put_file(scratch / "zones" / "Asia" / "Ho_Chi_Minh", "TZif");
    ASSERT_EQ(::mkfifo((scratch / "zones" / "Asia" / "Saigon").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::optional<std::string> tz, tzdir;
        bool replaced;
        const char* said = "";  // a part of the log line
    } cases[] = {
        {"a FIFO", ":" + s + "/fifo", std::nullopt, true, "a FIFO"},
        {"a FIFO without the colon", s + "/fifo", std::nullopt, true, "a FIFO"},
        {"a device", ":/dev/zero", std::nullopt, true, "a device"},
        {"a folder", ":" + s, std::nullopt, true, "a folder"},
        {"a missing file", ":" + s + "/none", std::nullopt, true, "No such file"},
        {"a FIFO in TZDIR", "Asia/Saigon", s + "/zones", true, "zones/Asia/Saigon"},
        {"a zone file in TZDIR", "Asia/Ho_Chi_Minh", s + "/zones", false},
        {"a zone file by path", ":" + s + "/zones/Asia/Ho_Chi_Minh", std::nullopt, false},
        {"a rule with no file of its name", "ICT-7", s + "/zones", false},
        {"empty", "", std::nullopt, false},
        {"unset", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedEnv env;
        env.set("TZ", c.tz ? c.tz->c_str() : nullptr);
        env.set("TZDIR", c.tzdir ? c.tzdir->c_str() : nullptr);
        const auto said = guard_time_zone();
        const char* tz = std::getenv("TZ");
        const char* tzdir = std::getenv("TZDIR");
        if (c.replaced) {
            ASSERT_TRUE(said);
            EXPECT_NE(said->find(c.said), std::string::npos) << *said;
            EXPECT_STREQ(tz, "UTC");
            EXPECT_EQ(tzdir, nullptr);
        } else {
            EXPECT_EQ(said, std::nullopt);
            EXPECT_EQ(tz ? std::optional<std::string>(tz) : std::nullopt, c.tz);
            EXPECT_EQ(tzdir ? std::optional<std::string>(tzdir) : std::nullopt, c.tzdir);
        }
    }
}

TEST(XAuthority, OnlyAFileOrNothingStands) {
    testing::Scratch scratch;
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
    testing::put_file(scratch / "Xauthority", "cookie");
    const struct {
        const char* name;
        std::optional<std::string> value;
        const char* said;  // a part of the log line; none when it stands
    } cases[] = {
        {"a FIFO", (scratch / "fifo").string(), "is a FIFO: left unset"},
        {"a device", "/dev/zero", "is a device"},
        {"a folder", scratch.path().string(), "is a folder"},
        {"a file", (scratch / "Xauthority").string(), nullptr},
        {"a missing file", (scratch / "none").string(), nullptr},
        {"unset", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedEnv env;
        env.set("XAUTHORITY", c.value ? c.value->c_str() : nullptr);
        const auto said = guard_x_authority();
        const char* now = std::getenv("XAUTHORITY");
        if (c.said) {
            ASSERT_TRUE(said);
            EXPECT_NE(said->find(c.said), std::string::npos) << *said;
            EXPECT_EQ(now, nullptr);
        } else {
            EXPECT_EQ(said, std::nullopt);
            EXPECT_EQ(now ? std::optional<std::string>(now) : std::nullopt, c.value);
        }
    }
}

}  // namespace
}  // namespace orvane::platform
