#pragma once
// The push-to-talk key setting ("T", "F5", "Mouse4", "lctrl", ...) as a virtual-key code, the
// code the keyboard probe answers for.
#include <cstdint>
#include <string_view>

namespace orvane {

inline constexpr std::uint32_t kDefaultPttVk = 0x56;  // V

// Never fails: an empty, unknown or malformed name gives the V key.
std::uint32_t ptt_key_to_vk(std::string_view name);

}  // namespace orvane
