#include "platform/os_info.hpp"

#include <sys/utsname.h>

#include <optional>

#include "platform/files.hpp"

namespace orvane::platform {

namespace {

// A shell-style value: unquoted, or in double or single quotes; a backslash in double quotes or
// unquoted keeps the next character.
std::string unquote(std::string_view v) {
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

std::optional<std::string> field(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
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
std::string read_file(const char* path) { return read_regular_file(path, 64 * 1024).value_or(""); }

}  // namespace

std::string linux_os_label(std::string_view os_release, std::string_view kernel_release) {
    std::string label = field(os_release, "PRETTY_NAME").value_or(field(os_release, "NAME").value_or("Linux"));
    if (!kernel_release.empty()) label += " " + std::string(kernel_release);
    return label;
}

std::string system_os_label() {
    std::string text = read_file("/etc/os-release");
    if (text.empty()) text = read_file("/usr/lib/os-release");
    struct utsname names {};
    std::string kernel = ::uname(&names) == 0 ? names.release : "";
    return linux_os_label(text, kernel);
}

}  // namespace orvane::platform
