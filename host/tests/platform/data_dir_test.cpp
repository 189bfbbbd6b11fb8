#include "platform/data_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/scoped_env.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnv;

TEST(EnvProfile, AcceptsOneToSixteenLettersOrDigits) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"alt", "alt"},
        {"Dev2", "Dev2"},
        {"abcdefghijklmnop", "abcdefghijklmnop"},
        {"abcdefghijklmnopq", std::nullopt},
        {" alt", std::nullopt},
        {"a-b", std::nullopt},
        {"../x", std::nullopt},
        {"héllo", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnv env;
        env.set("ORVANE_PROFILE", value);
        EXPECT_EQ(platform::env_profile(), expected) << (value ? value : "(unset)");
        EXPECT_EQ(platform::app_dir_name(), expected ? "Orvane-" + *expected : "Orvane");
    }
}

TEST(AppDataDir, FollowsTheEnvironmentAndIsPrivate) {
    auto root = fs::temp_directory_path() / ("orvane-data-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "local");
    fs::create_directories(root / "xdg");
    const std::string local = root / "local", xdg = root / "xdg", home = root;
    struct Case {
        std::optional<std::string> localappdata;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        fs::path expected;
    };
    const Case cases[] = {
        {local, xdg, std::nullopt, root / "local" / "Orvane"},
        {std::nullopt, xdg, std::nullopt, root / "xdg" / "Orvane"},
        {std::nullopt, "relative/ignored", home, root / ".local" / "share" / "Orvane"},
        {std::nullopt, std::nullopt, home, root / ".local" / "share" / "Orvane"},
    };
    auto c_str = [](const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; };
    for (const auto& c : cases) {
        ScopedEnv env;
        env.set("ORVANE_PROFILE", nullptr);
        env.set("LOCALAPPDATA", c_str(c.localappdata));
        env.set("XDG_DATA_HOME", c_str(c.xdg));
        if (c.home) env.set("HOME", c.home->c_str());
        auto dir = platform::app_data_dir();
        ASSERT_TRUE(dir) << dir.error();
        EXPECT_EQ(*dir, c.expected);
        struct stat st {};
        ASSERT_EQ(::stat(dir->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << *dir;
    }
    fs::remove_all(root);
}

TEST(TightenDataDir, AnExistingFolderOpenToOthersBecomesPrivateOnce) {
    auto dir = fs::temp_directory_path() / ("orvane-tighten-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    EXPECT_EQ(platform::tighten_data_dir(dir), std::optional<unsigned>(0777));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::tighten_data_dir(dir), std::nullopt);  // already private: nothing to log again
    EXPECT_EQ(platform::tighten_data_dir(dir / "absent"), std::nullopt);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane
