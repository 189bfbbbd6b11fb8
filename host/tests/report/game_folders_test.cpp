/*
 * Checks how the game's save folder is found: library paths are read from Steam's list, then each
 * is searched for the game's Proton prefix. The first test parses text alone, while the others
 * build small Steam trees on disk.
 */
#include "platform/game_folders.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "report/report_support.hpp"
#include "support/hostile_files.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(SteamLibraries, ReadsEveryLibraryPath) {
    // Holds what could mislead a simple parser: nested blocks, other quoted pairs, a comment, a
    // block on one line and escaped quotes inside a path.
    const char* vdf = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/p/.local/share/Steam"
		"label"		""
		"apps"
		{
			"228980"		"363373148"
		}
	}
	// a second drive
	"1"
	{
		"path"		"/mnt/games/Steam \"x\""
		"apps" { "376210" "1" }
	}
})";
    EXPECT_EQ(steam_library_paths(vdf),
              (std::vector<fs::path>{"/home/p/.local/share/Steam", "/mnt/games/Steam \"x\""}));
    EXPECT_TRUE(steam_library_paths("garbage {").empty());
}

TEST(SteamLibraries, FindsTheGamePrefixInAListedLibrary) {
    testing::ReportFolder folder;
    fs::path root = folder.root / "Steam";
    fs::path library = folder.root / "games";
    fs::create_directories(root / "steamapps");
    // A steamapps folder without a list or a prefix is an ordinary state and gives nullopt.
    EXPECT_EQ(find_game_saved_dir({root}), std::nullopt) << "no prefix anywhere";

    std::ofstream(root / "steamapps/libraryfolders.vdf")
        << "\"libraryfolders\" { \"0\" { \"path\" \"" << root.string() << "\" } \"1\" { \"path\" \""
        << library.string() << "\" } }";
    // Just the prefix exists, and only in the second library. The rest of the expected path is
    // appended without being created, so a result does not mean that the Saved folder is there.
    fs::create_directories(library / "steamapps/compatdata/376210/pfx");
    EXPECT_EQ(find_game_saved_dir({root}),
              library / "steamapps/compatdata/376210/pfx/drive_c/users/steamuser/AppData/Local/TheIsle/Saved");
}

TEST(SteamLibraries, APlantedLibraryListIsRefusedAtOnce) {
    // The list is read again on every look-up of the crash watcher: each case must answer at once
    // and name no library, even one that holds the game.
    testing::Scratch games;
    fs::create_directories(games / "steamapps/compatdata/376210/pfx");
    // Names a library that really holds the prefix, so a list read through a planted entry would
    // give a path instead of nullopt.
    const std::string vdf = "\"libraryfolders\" { \"0\" { \"path\" \"" + games.path().string() + "\" } }";
    // The size is one byte over 1 MiB, so a regular file that is too long is refused as well.
    for (const auto& c : testing::hostile_entries(1024 * 1024 + 1)) {
        SCOPED_TRACE(c.name);
        testing::Scratch root;
        testing::Outside outside(vdf);
        fs::create_directories(root / "steamapps");
        c.plant(root / "steamapps/libraryfolders.vdf", outside);
        EXPECT_EQ(find_game_saved_dir({root.path()}), std::nullopt);
        EXPECT_TRUE(outside.unchanged());
    }
}

}  // namespace
}  // namespace orvane::platform
