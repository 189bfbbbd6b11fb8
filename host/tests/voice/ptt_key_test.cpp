/*
 * Checks how push-to-talk key names turn into virtual key codes, and that each supported name
 * leads to a key or mouse button the platform's keyboard probe knows. Names are trimmed and
 * matched without regard to case, and one that is not understood gives 0x56, the V key, instead of
 * an error.
 */
#include "voice/ptt_key.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.hpp"

namespace orvane {
namespace {

TEST(PttKey, NamesMapToVirtualKeys) {
    // Function keys count up from 0x70, so f24 is 0x70 + 23 = 0x87. The digits are read as a
    // number from 1 to 24, which lets "f01" and "f+1" through, while 0, 25 and a number too large
    // fall back to V. A lone "f" is the letter. "ctrl" names no side and also falls back.
    const struct {
        const char* name;
        std::uint32_t vk;
    } cases[] = {
        {"", 0x56},          {"   ", 0x56},       {"t", 0x54},       {"T", 0x54},         {" T\t", 0x54},
        {"\u00a0T\u3000", 0x54},                  {"5", 0x35},       {"F1", 0x70},        {"f01", 0x70},
        {"f+1", 0x70},       {"f24", 0x87},       {"F12", 0x7B},     {"f0", 0x56},        {"f25", 0x56},
        {"f-1", 0x56},       {"f+-1", 0x56},      {"f1x", 0x56},     {"f", 0x46},         {"CapsLock", 0x14},
        {"Mouse4", 0x05},    {"mouse5", 0x06},    {"MouseMiddle", 0x04},                  {"backquote", 0xC0},
        {"Tab", 0x09},       {"space", 0x20},     {"LCtrl", 0xA2},   {"rctrl", 0xA3},     {"lshift", 0xA0},
        {"RShift", 0xA1},    {"lalt", 0xA4},      {"RALT", 0xA5},    {"ctrl", 0x56},      {"\u00e9", 0x56},
        {"Ctrl+Shift+O", 0x56},                   {"-", 0x56},       {"f99999999999", 0x56},
        {"\xff", 0x56},
    };
    for (const auto& c : cases) EXPECT_EQ(ptt_key_to_vk(c.name), c.vk) << '"' << c.name << '"';
}

// Every key that push-to-talk can name is one that the keyboard probe can see held.
TEST(PttKey, EveryNameIsAKeyOrButtonTheProbeReports) {
    std::vector<std::string> names = {"tab",   "space",    "lctrl",  "rctrl",  "lshift",      "rshift",   "lalt",
                                      "ralt",  "capslock", "mouse4", "mouse5", "mousemiddle", "backquote"};
    for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
    for (int n = 1; n <= 24; ++n) names.push_back("f" + std::to_string(n));
    for (const auto& name : names) {
        const auto vk = ptt_key_to_vk(name);
        // A code needs only one of the two, as mouse buttons are looked up apart from keysyms; 0
        // means no button.
        EXPECT_TRUE(!platform::keysyms_for_virtual_key(vk).empty() || platform::mouse_button_for_virtual_key(vk) != 0)
            << name;
    }
    // X uses buttons 4 to 7 for scrolling, so the side buttons are 8 and 9 despite their names.
    EXPECT_EQ(platform::mouse_button_for_virtual_key(ptt_key_to_vk("mouse4")), 8u);
    EXPECT_EQ(platform::mouse_button_for_virtual_key(ptt_key_to_vk("mouse5")), 9u);
    EXPECT_EQ(platform::mouse_button_for_virtual_key(ptt_key_to_vk("mousemiddle")), 2u);
}

}  // namespace
}  // namespace orvane
