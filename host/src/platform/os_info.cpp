/*
 * Builds a one-line label for an operating system, either from os-release text and the kernel
 * release or from a version banner. The text work is in functions that take strings, while
 * system_os_label does the reading of files and the uname call. detect_os_label stores that result
 * in OS_LABEL, and os_label hands out a copy, or the default as long as nothing is stored.
 */
#include "platform/os_info.hpp"

#include <sys/utsname.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/ascii.hpp"

#include "platform/files.hpp"

namespace orvane::platform {

namespace {

// A shell-style value: unquoted, or in double or single quotes; a backslash in double quotes or
// unquoted keeps the next character.
std::string unquote(std::string_view v) {
    // The open quote character is kept in quote, 0 outside quotes. Inside single quotes a
    // backslash is an ordinary character, and a backslash at the very end of the value is kept as
    // it stands.
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                out += c;
            }
        } else if (c == '\\' && i + 1 < v.size()) {
            out += v[++i];
        } else if (c == '"' && quote == '"') {
            quote = 0;
        } else if ((c == '"' || c == '\'') && quote == 0) {
            quote = c;
        } else {
            out += c;
        }
    }
    return out;
}

// Scans line by line without stopping at a match, so the last assignment of a key wins. An empty
// final value counts as missing, which lets the caller fall back to another key.
std::optional<std::string> field(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        // The key must start the line and be followed directly by "=", so looking for NAME does
        // not match a PRETTY_NAME line. The size test comes first to keep the index in range.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            found = unquote(line.substr(key.size() + 1));
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    if (found && found->empty()) return std::nullopt;
    return found;
}

// /etc/os-release is most often a link to /usr/lib/os-release, which is read instead then.
// A system file, the administrator's.
std::string read_file(const char* path) { return platform::read_file(path, {.max_bytes = 64 * 1024, .any_owner = true}).value_or(""); }

}  // namespace

std::string linux_os_label(std::string_view os_release, std::string_view kernel_release) {
    std::string label = field(os_release, "PRETTY_NAME").value_or(field(os_release, "NAME").value_or("Linux"));
    if (!kernel_release.empty()) label += " " + std::string(kernel_release);
    return label;
}

std::string system_os_label() {
    std::string text = read_file("/etc/os-release");
    // A failed read also yields empty text, so a missing, unreadable or empty first file leads to
    // the second.
    if (text.empty()) text = read_file("/usr/lib/os-release");
    struct utsname names {};
    // If uname fails, the kernel part is empty and linux_os_label leaves it out.
    std::string kernel = ::uname(&names) == 0 ? names.release : "";
    return linux_os_label(text, kernel);
}

namespace {

// The whole part must be a number that fits 32 bits; anything else gives 0, which the caller takes
// as an unknown build.
std::uint32_t read_build(std::string_view part) {
    std::uint32_t n = 0;
    if (part.empty()) return 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    return ec == std::errc() && end == part.data() + part.size() ? n : 0;
}

}  // namespace

// "[Version 10.0.22631.4890]" is cut to "10.0.22631.4890"; its third part, 22631, is at least
// 22000, so the label is "Windows 11 10.0.22631".
std::string os_label_from_banner(std::string_view banner) {
    static constexpr std::string_view kVersion = "Version";
    std::string_view version;
    if (auto at = banner.find(kVersion); at != std::string_view::npos) {
        auto rest = banner.substr(at + kVersion.size());
        // Stops at a second "Version" if there is one, else takes the rest of the banner.
        version = rest.substr(0, rest.find(kVersion));
    }
    version = ascii_trim(version);
    while (version.ends_with(']')) version.remove_suffix(1);
    // Trimmed again because removing the bracket can uncover blanks before it.
    version = ascii_trim(version);

    auto parts = split_on(version, '.');
    std::uint32_t build = parts.size() >= 3 ? read_build(parts[2]) : 0;
    std::string name = build >= 22000 ? "Windows 11" : build >= 1 ? "Windows 10" : "Windows";
    std::string short_version;
    for (std::size_t i = 0; i < parts.size() && i < 3; ++i) {
        if (i > 0) short_version += '.';
        short_version += parts[i];
    }
    // Without version text the label is the bare name, "Windows", as the build is then 0.
    return short_version.empty() ? name : name + " " + short_version;
}

void detect_os_label() { OS_LABEL.set(system_os_label()); }

std::string os_label() {
    if (const std::string* label = OS_LABEL.get()) return *label;
    return std::string(kDefaultOsLabel);
}

}  // namespace orvane::platform
