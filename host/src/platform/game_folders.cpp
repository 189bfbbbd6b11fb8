/*
 * Finds the game's Saved folder in steps: environment variables give candidate Steam folders,
 * those that exist become roots, the library lists under each root add more folders, and the first
 * folder holding the game's prefix gives the answer. Parsing a list works on text alone, apart
 * from the file system. Nothing is kept between calls, so each look-up reads the environment and
 * the disk again. A folder or list that cannot be read is passed over, not reported.
 */
#include "platform/game_folders.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/files.hpp"

namespace orvane::platform {

namespace fs = std::filesystem;

namespace {

// The quoted strings and braces of a VDF text; comments ("//" to the end of the line) skipped.
struct VdfToken {
    enum class Kind { text, open, close } kind;
    std::string text;
};

// One pass that cannot fail: whatever stands outside quotes, braces and comments is dropped, so
// unquoted words yield no token. A string without its closing quote runs to the end of the text
// and still counts.
std::vector<VdfToken> vdf_tokens(std::string_view s) {
    std::vector<VdfToken> out;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '{' || c == '}') {
            out.push_back({c == '{' ? VdfToken::Kind::open : VdfToken::Kind::close, {}});
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            while (i < s.size() && s[i] != '"') {
                // The backslash and the character after it are consumed together, so an escaped
                // quote does not end the string and a doubled backslash gives one. Escapes other
                // than n and t stand for the character itself.
                if (s[i] == '\\' && i + 1 < s.size()) {
                    char e = s[i + 1];
                    text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                    i += 2;
                } else {
                    text += s[i++];
                }
            }
            ++i;  // the closing quote
            out.push_back({VdfToken::Kind::text, std::move(text)});
        } else {
            ++i;
        }
    }
    return out;
}

// A library list names a handful of folders; anything past this is not one. Read again on each
// look-up (the crash watcher's among them), so a FIFO or a device in its place must answer at once.
constexpr std::size_t kMaxLibraryListBytes = 1024 * 1024;

std::optional<std::string> read_text(const fs::path& file) {
    auto text = read_regular_file(file, kMaxLibraryListBytes);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// The error_code overload does not throw: a missing or unreadable path is simply not a directory.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

// Depth tells a library's own "path" from the same key elsewhere. In the example below, the first
// brace makes depth 1, the one after "0" makes it 2, and only there does "path" count; a block
// nested inside an entry is at 3.
std::vector<fs::path> steam_library_paths(std::string_view vdf_text) {
    std::vector<fs::path> out;
    auto tokens = vdf_tokens(vdf_text);
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const VdfToken& t = tokens[i];
        if (t.kind == VdfToken::Kind::open) {
            ++depth;
        } else if (t.kind == VdfToken::Kind::close) {
            --depth;
        } else if (depth == 2 && t.text == "path" && i + 1 < tokens.size() &&
                   tokens[i + 1].kind == VdfToken::Kind::text) {
            // libraryfolders { "0" { "path" "..." } }
            if (!tokens[i + 1].text.empty()) out.emplace_back(tokens[i + 1].text);
            // Steps over the value, taken or empty, so that it is not read as the next key.
            ++i;
        } else if (i + 1 < tokens.size() && tokens[i + 1].kind == VdfToken::Kind::text) {
            // Without this, a value that happens to be "path" would pass for a key and the pairs
            // after it would shift by one.
            ++i;  // any other key with its value
        }
    }
    return out;
}

std::vector<fs::path> steam_roots() {
    std::vector<fs::path> candidates;
    const char* home = std::getenv("HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data) {
        candidates.push_back(fs::path(data) / "Steam");
    } else if (home && *home) {
        candidates.push_back(fs::path(home) / ".local/share/Steam");
    }
    if (home && *home) {
        candidates.push_back(fs::path(home) / ".steam/steam");
        candidates.push_back(fs::path(home) / ".steam/root");
        candidates.push_back(fs::path(home) / ".var/app/com.valvesoftware.Steam/.local/share/Steam");
    }
    std::vector<fs::path> roots;
    for (auto& c : candidates) {
        // Existence is checked first, then links are resolved, so two candidates that lead to one
        // folder compare equal and the earlier one keeps its place.
        if (!is_dir(c)) continue;
        std::error_code ec;
        fs::path real = fs::canonical(c, ec);
        if (ec) continue;
        bool known = false;
        for (auto& r : roots) known = known || r == real;
        if (!known) roots.push_back(real);
    }
    return roots;
}

// Libraries are gathered from every root before the search starts. One may appear twice, as when a
// list names its own root; that costs only a repeated check.
std::optional<fs::path> find_game_saved_dir(const std::vector<fs::path>& roots) {
    std::vector<fs::path> libraries;
    for (const auto& root : roots) {
        libraries.push_back(root);
        for (const char* where : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
            if (auto text = read_text(root / where)) {
                for (auto& p : steam_library_paths(*text)) libraries.push_back(p);
            }
        }
    }
    for (const auto& library : libraries) {
        // For a library /games this is /games/steamapps/compatdata/376210/pfx.
        fs::path prefix = library / "steamapps/compatdata" / std::string(kGameSteamAppId) / "pfx";
        if (is_dir(prefix)) return prefix / "drive_c/users/steamuser/AppData/Local/TheIsle/Saved";
    }
    return std::nullopt;
}

std::optional<fs::path> game_saved_dir() { return find_game_saved_dir(steam_roots()); }

}  // namespace orvane::platform
