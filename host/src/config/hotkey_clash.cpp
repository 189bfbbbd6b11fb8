/*
 * Finds a key that a save would give to two actions. find_hotkey_clash walks kActions through
 * member pointers and compares keys with same_hotkey, and hotkey_clash_text words the result.
 */
#include "config/hotkey_clash.hpp"

#include <fmt/format.h>

#include "core/ascii.hpp"
#include "platform/keyboard.hpp"

namespace orvane {

namespace {

struct HotkeyAction {
    std::string Hotkeys::*key;
    std::string_view label;
};

// Push-to-talk first, then the overlay's rows in their order: the holder named is the one the
// pages would name for the same capture.
constexpr HotkeyAction kActions[] = {
    {&Hotkeys::ptt, "Phím nhấn để nói"},
    {&Hotkeys::menu, "Menu overlay trong game"},
    {&Hotkeys::hide, "Ẩn/hiện overlay tạm thời"},
    {&Hotkeys::settings, "Chỉnh overlay"},
    {&Hotkeys::bigMap, "Bản đồ lớn"},
    {&Hotkeys::zoomIn, "Phóng to minimap"},
    {&Hotkeys::zoomOut, "Thu nhỏ minimap"},
    {&Hotkeys::cardShare, "Chia sẻ thẻ hồ sơ cho người gần"},
    {&Hotkeys::cardOpen, "Mở thẻ vừa nhận"},
};

}  // namespace

bool same_hotkey(std::string_view a, std::string_view b) {
    a = ascii_trim(a);
    b = ascii_trim(b);
    // Two actions with cleared keys therefore never clash.
    if (a.empty() || b.empty()) return false;
    auto first = platform::parse_shortcut(a);
    auto second = platform::parse_shortcut(b);
    if (first && second) return *first == *second;
    return ascii_iequals(a, b);
}

std::optional<HotkeyClash> find_hotkey_clash(const Hotkeys& before, const Hotkeys& after) {
    for (const auto& moved : kActions) {
        const std::string& key = after.*moved.key;
        // The raw text is compared, so respelling an unchanged key counts as a move and is checked
        // again.
        if (key == before.*moved.key) continue;
        for (const auto& other : kActions) {
            // Holders are read from `after`, so one save may swap keys: menu F8 to F9 with hide F9
            // to F8 gives no clash.
            if (other.key != moved.key && same_hotkey(key, after.*other.key)) {
                return HotkeyClash{.key = key, .holder = other.label};
            }
        }
    }
    return std::nullopt;
}

std::string hotkey_clash_text(const HotkeyClash& clash) {
    return fmt::format("{} đang dùng cho \"{}\", chọn phím khác", clash.key, clash.holder);
}

}  // namespace orvane
