#include "platform/game_folders.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "report/report_support.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(SteamLibraries, ReadsEveryLibraryPath) {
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
    EXPECT_EQ(find_game_saved_dir({root}), std::nullopt) << "no prefix anywhere";

    std::ofstream(root / "steamapps/libraryfolders.vdf")
        << "\"libraryfolders\" { \"0\" { \"path\" \"" << root.string() << "\" } \"1\" { \"path\" \""
        << library.string() << "\" } }";
    fs::create_directories(library / "steamapps/compatdata/376210/pfx");
    EXPECT_EQ(find_game_saved_dir({root}),
              library / "steamapps/compatdata/376210/pfx/drive_c/users/steamuser/AppData/Local/TheIsle/Saved");
}

}  // namespace
}  // namespace orvane::platform
