/*
 * Checks how the data folder is chosen from the environment, and when it is refused. The tests
 * build real folders under the temporary directory, point the environment variables at them and
 * call app_data_dir, which finds or makes the folder. tighten_data_dir comes second and narrows an
 * existing folder to its owner. Results are checked with stat on the disk as well as by the
 * returned value. Cases with a folder of another user need the right to give files away and are
 * passed over without it.
 */
#include "platform/data_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "support/hostile_files.hpp"
#include "support/scoped_env.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnv;

TEST(EnvProfile, AcceptsOneToSixteenLettersOrDigits) {
    // The two long values sit on either side of the limit: 16 letters pass and 17 do not. A
    // refused value is not cut or cleaned but counts as no profile at all.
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
        // A refused profile falls back to the plain "Orvane" folder, while "Dev2" gives
        // "Orvane-Dev2" with its capital kept.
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
    // The rows give the order of choice. LOCALAPPDATA wins over XDG_DATA_HOME, a relative
    // XDG_DATA_HOME is passed over as if unset, and what remains is .local/share under HOME. That
    // last folder does not exist before the third row, so the call has to make the whole chain.
    const Case cases[] = {
        {local, xdg, std::nullopt, root / "local" / "Orvane"},
        {std::nullopt, xdg, std::nullopt, root / "xdg" / "Orvane"},
        {std::nullopt, "relative/ignored", home, root / ".local" / "share" / "Orvane"},
        {std::nullopt, std::nullopt, home, root / ".local" / "share" / "Orvane"},
    };
    // The pointer leads into the caller's string, so the argument is taken by reference. A copy
    // would be gone before env.set reads it.
    auto c_str = [](const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; };
    for (const auto& c : cases) {
        ScopedEnv env;
        env.set("ORVANE_PROFILE", nullptr);
        env.set("LOCALAPPDATA", c_str(c.localappdata));
        env.set("XDG_DATA_HOME", c_str(c.xdg));
        // Rows without a home leave HOME as the process has it, since an earlier variable has
        // already decided the result.
        if (c.home) env.set("HOME", c.home->c_str());
        auto dir = platform::app_data_dir();
        ASSERT_TRUE(dir) << platform::describe(dir.error());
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
    // mkdir's mode is cut down by the umask but chmod's is not, so only this call makes the folder
    // exactly 0777.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    using Tightened = std::expected<std::optional<unsigned>, platform::DataDirError>;
    // There are three outcomes: the old mode when the folder was narrowed, nullopt when it was
    // private already, and an error, as for the absent folder below, which is not made.
    EXPECT_EQ(platform::tighten_data_dir(dir), Tightened(0777u));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::tighten_data_dir(dir), Tightened(std::nullopt));  // already private: nothing to log again
    EXPECT_FALSE(platform::tighten_data_dir(dir / "absent"));
    fs::remove_all(dir);
}

// The data folder is the player's or it is refused: what stands at its path (or at its base's),
// and who owns it. A folder of another user is refused whatever its mode, never narrowed or used.
TEST(AppDataDir, IsTheUsersOwnFolderOrRefused) {
    using Kind = platform::DataDirError::Kind;
    const bool root = testing::can_plant_other_users_files();
    auto give_away = [](const fs::path& p) {
        // Without the throw, a failed chown would leave the folder with the user, and the case
        // would test something other than its name says.
        if (::chown(p.c_str(), testing::kOtherUser, testing::kOtherUser) != 0) throw std::runtime_error("chown failed");
    };
    struct Case {
        const char* name;
        bool needs_root;
        // Plants the case under `base` (the test's XDG_DATA_HOME, which exists unless planted).
        std::function<void(const fs::path& base)> plant;
        // XDG_DATA_HOME, from the scratch folder; "xdg" unless set.
        const char* xdg = "xdg";
        std::optional<Kind> refused = std::nullopt;
        // The path the refusal names, from the scratch folder.
        const char* refused_path = "xdg/Orvane";
    };
    const Case cases[] = {
        {"missing: made", false, [](const fs::path&) {}},
        {"the user's own, open to all", false, [](const fs::path& base) { fs::create_directory(base / "Orvane"); fs::permissions(base / "Orvane", fs::perms::all); }},
        {"a link to a private folder of the user's", false,
         [](const fs::path& base) {
             ::mkdir((base.parent_path() / "elsewhere").c_str(), 0700);
             // The folder behind the link is already 0700, so there is nothing to narrow and the
             // link is accepted. The path returned stays that of the link, xdg/Orvane.
             fs::create_directory_symlink(base.parent_path() / "elsewhere", base / "Orvane");
         }},
        // Never narrowed through the link: refused instead.
        {"a link to a folder of the user's open to all", false,
         [](const fs::path& base) {
             fs::create_directory(base.parent_path() / "elsewhere");
             fs::permissions(base.parent_path() / "elsewhere", fs::perms::all);
             fs::create_directory_symlink(base.parent_path() / "elsewhere", base / "Orvane");
         },
         "xdg", Kind::open_to_others},
        {"another user's, private", true,
         [give_away](const fs::path& base) {
             fs::create_directory(base / "Orvane");
             give_away(base / "Orvane");
         },
         "xdg", Kind::not_owned},
        {"another user's, open to all, with their sign-in", true,
         [give_away](const fs::path& base) {
             testing::put_file(base / "Orvane" / "credentials.json", R"({"entries":[]})");
             fs::permissions(base / "Orvane", fs::perms::all);
             give_away(base / "Orvane" / "credentials.json");
             give_away(base / "Orvane");
         },
         "xdg", Kind::not_owned},
        {"a link to another user's folder", true,
         [give_away](const fs::path& base) {
             fs::create_directory(base.parent_path() / "theirs");
             give_away(base.parent_path() / "theirs");
             // The link belongs to the user running the test and only the folder behind it does
             // not, so ownership has to be judged at the target.
             fs::create_directory_symlink(base.parent_path() / "theirs", base / "Orvane");
         },
         "xdg", Kind::not_owned},
        {"a file at the folder's path", false, [](const fs::path& base) { testing::put_file(base / "Orvane", "x"); },
         "xdg", Kind::not_folder},
        {"XDG_DATA_HOME a file", false, [](const fs::path& base) { fs::remove(base); testing::put_file(base, "x"); },
         "xdg", Kind::not_folder, "xdg"},
        {"XDG_DATA_HOME inside a file", false, [](const fs::path& base) { fs::remove(base); testing::put_file(base, "x"); },
         "xdg/share", Kind::not_folder, "xdg"},
    };
    for (const Case& c : cases) {
        if (c.needs_root && !root) continue;
        SCOPED_TRACE(c.name);
        testing::Scratch scratch;
        // Made before planting because most cases put something inside it. The two cases with a
        // file at this path remove the folder again first.
        fs::create_directories(scratch / "xdg");
        c.plant(scratch / "xdg");
        ScopedEnv env;
        env.set("ORVANE_PROFILE", nullptr);
        env.set("LOCALAPPDATA", nullptr);
        env.set("XDG_DATA_HOME", (scratch / c.xdg).c_str());
        auto dir = platform::app_data_dir();
        // This refusal comes from the second call, not the first, so it has to be handled before
        // the general branch below, which expects app_data_dir itself to fail.
        if (c.refused == Kind::open_to_others) {
            // Found, but not to be used: the folder's mode cannot be narrowed.
            ASSERT_TRUE(dir) << platform::describe(dir.error());
            auto tightened = platform::tighten_data_dir(*dir);
            ASSERT_FALSE(tightened);
            EXPECT_EQ(tightened.error().kind, Kind::open_to_others);
            continue;
        }
        if (c.refused) {
            ASSERT_FALSE(dir) << *dir;
            EXPECT_EQ(dir.error().kind, *c.refused) << platform::describe(dir.error());
            // The error names the part of the path that is in the way. With XDG_DATA_HOME at
            // xdg/share and xdg a file, that is xdg, not share or the Orvane folder below it.
            EXPECT_EQ(dir.error().path, scratch / c.refused_path);
            continue;
        }
        ASSERT_TRUE(dir) << platform::describe(dir.error());
        EXPECT_EQ(*dir, scratch / "xdg" / "Orvane");
        ASSERT_TRUE(platform::tighten_data_dir(*dir));
        struct stat st {};
        // stat follows links, so in the link case this is the mode of the folder behind it.
        ASSERT_EQ(::stat(dir->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // LOCALAPPDATA a file is refused as XDG_DATA_HOME is.
    testing::Scratch scratch;
    testing::put_file(scratch / "local", "x");
    ScopedEnv env;
    env.set("LOCALAPPDATA", (scratch / "local").c_str());
    auto dir = platform::app_data_dir();
    ASSERT_FALSE(dir);
    // The whole error is compared here: the kind, the path of the file in the way and the errno
    // value.
    EXPECT_EQ(dir.error(), (platform::DataDirError{Kind::not_folder, scratch / "local", ENOTDIR}));
}

// Whatever its mode, another user's folder is never narrowed to the program's use.
TEST(TightenDataDir, AnotherUsersFolderIsRefusedNotNarrowed) {
    if (!testing::can_plant_other_users_files()) GTEST_SKIP() << "only root can give a folder away";
    testing::Scratch scratch;
    const fs::path dir = scratch / "theirs";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::all);
    ASSERT_EQ(::chown(dir.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
    auto tightened = platform::tighten_data_dir(dir);
    ASSERT_FALSE(tightened);
    EXPECT_EQ(tightened.error().kind, platform::DataDirError::Kind::not_owned);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The refusal must come before any change, so the mode is still the 0777 set above.
    EXPECT_EQ(st.st_mode & 0777, 0777u);
}

}  // namespace
}  // namespace orvane
