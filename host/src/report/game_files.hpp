#pragma once
// Reading what the game leaves behind after a crash: one element of its crash context file, and
// the end of its log. Neither writes nor logs anything.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr std::size_t kGameLogWindowBytes = 262'144;
inline constexpr std::size_t kGameLogLines = 30;

// The trimmed, entity-decoded text of the first element written exactly "<name>...</name>";
// none without it. A plain tag search: the crash context file is the game's, not ours to parse.
std::optional<std::string> xml_element_text(std::string_view xml, std::string_view name);

// The last 30 non-blank lines of the file's last 256 KiB, joined with "\n"; none when the file
// cannot be read.
std::optional<std::string> game_log_tail(const std::filesystem::path& file);

// Lines split at "\n", each without a "\r" right before its "\n"; a last line without "\n"
// counts, and a "\r" elsewhere stays.
std::vector<std::string_view> split_lines(std::string_view text);

// The same from a text already read.
std::string last_non_blank_lines(std::string_view text, std::size_t count);

}  // namespace orvane
