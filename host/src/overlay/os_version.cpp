/*
 * Builds a short Windows label from a version banner, and separately stores the running system's
 * own label for readers, who get a fallback until it is set.
 */
#include "overlay/os_version.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

#include "core/ascii.hpp"
#include "platform/os_info.hpp"

namespace orvane {

namespace {

std::uint32_t read_build(std::string_view part) {
    std::uint32_t n = 0;
    if (part.empty()) return 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // Trailing characters or overflow also give 0, which the caller treats as an unknown build.
    return ec == std::errc() && end == part.data() + part.size() ? n : 0;
}

}  // namespace

std::string os_label_from_banner(std::string_view banner) {
    static constexpr std::string_view kVersion = "Version";
    std::string_view version;
    if (auto at = banner.find(kVersion); at != std::string_view::npos) {
        auto rest = banner.substr(at + kVersion.size());
        // Without a second "Version", find returns npos and substr keeps the whole rest.
        version = rest.substr(0, rest.find(kVersion));
    }
    version = ascii_trim(version);
    while (version.ends_with(']')) version.remove_suffix(1);
    // Dropping the brackets can expose spaces before them.
    version = ascii_trim(version);

    auto parts = split_on(version, '.');
    std::uint32_t build = parts.size() >= 3 ? read_build(parts[2]) : 0;
    // "10.0.22631.4890" has build 22631, giving "Windows 11 10.0.22631"; "10.0" has no third part,
    // giving "Windows 10.0".
    std::string name = build >= 22000 ? "Windows 11" : build >= 1 ? "Windows 10" : "Windows";
    std::string short_version;
    for (std::size_t i = 0; i < parts.size() && i < 3; ++i) {
        if (i > 0) short_version += '.';
        short_version += parts[i];
    }
    return short_version.empty() ? name : name + " " + short_version;
}

void detect_os_version() { OS_LABEL.set(platform::system_os_label()); }

std::string os_label() {
    if (const std::string* label = OS_LABEL.get()) return *label;
    return "Linux";
}

}  // namespace orvane
