#pragma once
// Where the game keeps its files. The game is a Windows program: on this platform it runs under
// Steam's Windows-compatibility layer, inside a prefix that Steam makes for it in the library
// folder where the game is installed. There, %LOCALAPPDATA%\TheIsle\Saved is
//   <library>/steamapps/compatdata/<app id>/pfx/drive_c/users/steamuser/AppData/Local/TheIsle/Saved
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The game's Steam app id.
inline constexpr std::string_view kGameSteamAppId = "376210";

// The library folders that a libraryfolders.vdf lists (each entry's "path"), in file order.
std::vector<std::filesystem::path> steam_library_paths(std::string_view vdf_text);

// The Steam installations to look in: $XDG_DATA_HOME/Steam (default ~/.local/share/Steam),
// ~/.steam/steam, ~/.steam/root and the Flatpak's; only those that exist, each once.
std::vector<std::filesystem::path> steam_roots();

// The game's Saved folder in the first library (the roots themselves, then the folders their
// libraryfolders.vdf lists) that holds the game's compatibility prefix; none when no library
// does. The Saved folder itself need not exist yet.
std::optional<std::filesystem::path> find_game_saved_dir(const std::vector<std::filesystem::path>& roots);

// find_game_saved_dir(steam_roots()), looked up afresh on every call, so a game installed while
// the program runs is found.
std::optional<std::filesystem::path> game_saved_dir();

}  // namespace orvane::platform
