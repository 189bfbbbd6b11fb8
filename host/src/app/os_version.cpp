/*
 * Builds a short Windows label from a version banner, and separately keeps the label of the
 * running system. detect_os_version stores what the platform layer reports in OS_LABEL and
 * os_label reads it back, with "Linux" as the answer while nothing is stored. The banner parser
 * touches no shared state.
 */
#include "app/os_version.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/os_info.hpp"

namespace orvane {

namespace {

std::string_view trim(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Keeps empty parts, so an empty text gives one empty part and the result always has an element.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto dot = s.find('.');
        parts.push_back(s.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

// Zero means no usable build: the part is empty, has anything but digits in it or overflows 32
// bits.
std::uint32_t read_build(std::string_view part) {
    std::uint32_t n = 0;
    if (part.empty()) return 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    return ec == std::errc() && end == part.data() + part.size() ? n : 0;
}

}  // namespace

std::string os_label_from_banner(std::string_view banner) {
    static constexpr std::string_view kVersion = "Version";
    std::string_view version;
    if (auto at = banner.find(kVersion); at != std::string_view::npos) {
        auto rest = banner.substr(at + kVersion.size());
        version = rest.substr(0, rest.find(kVersion));
    }
    // The first trim bares a "]" that stands before a line end; the second drops blanks that stood
    // before the bracket.
    version = trim(version);
    while (version.ends_with(']')) version.remove_suffix(1);
    version = trim(version);

    auto parts = split_dots(version);
    std::uint32_t build = parts.size() >= 3 ? read_build(parts[2]) : 0;
    // "[Version 10.0.22631.4317]" has 22631 as its third part and gives "Windows 11 10.0.22631";
    // 19045 there would give Windows 10.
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
