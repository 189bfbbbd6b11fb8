/*
 * Maps a key name to a virtual-key code after trimming and lowercasing it. Single characters are
 * settled first, then function keys, then a table of names; whatever is left gets the default key.
 */
#include "voice/ptt_key.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "core/ascii.hpp"
#include "core/utf8.hpp"

namespace orvane {

namespace {

// "+12", "007": a signed 32-bit decimal number with an optional "+".
std::optional<std::int32_t> decimal_i32(std::string_view s) {
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        // from_chars accepts a minus by itself, so without this test "+-5" would be read as -5.
        if (s.starts_with('-') || s.starts_with('+')) return std::nullopt;
    }
    std::int32_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Comparing end with the end of the text refuses trailing characters, as in "5x".
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

}  // namespace

std::uint32_t ptt_key_to_vk(std::string_view raw) {
    const std::string name = ascii_lowercase(trim_white_space(raw));
    if (name.empty()) return kDefaultPttVk;
    // A lone "f" is settled here as the letter key and does not reach the function-key branch.
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
        if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
        return kDefaultPttVk;
    }
    if (name[0] == 'f') {
        if (auto n = decimal_i32(std::string_view(name).substr(1)); n && *n >= 1 && *n <= 24) {
            // n = 1 gives 0x70 and n = 24 gives 0x87.
            return 0x6F + static_cast<std::uint32_t>(*n);
        }
    }
    static constexpr std::pair<std::string_view, std::uint32_t> kNamed[] = {
        {"tab", 0x09},      {"space", 0x20},  {"lctrl", 0xA2},  {"rctrl", 0xA3},       {"lshift", 0xA0},
        {"rshift", 0xA1},   {"lalt", 0xA4},   {"ralt", 0xA5},   {"capslock", 0x14},    {"mouse4", 0x05},
        {"mouse5", 0x06},   {"mousemiddle", 0x04},              {"backquote", 0xC0},
    };
    for (auto [key, vk] : kNamed) {
        if (name == key) return vk;
    }
    return kDefaultPttVk;
}

}  // namespace orvane
