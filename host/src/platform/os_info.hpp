#pragma once
// What the system is: the distribution's name and the kernel release.
#include <string>
#include <string_view>

namespace orvane::platform {

// "PRETTY_NAME KERNEL" from the text of an os-release file and the kernel release, e.g.
// "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64". NAME stands in for a missing PRETTY_NAME,
// "Linux" for both; a missing kernel release is left out.
std::string linux_os_label(std::string_view os_release, std::string_view kernel_release);

// The label of this machine (/etc/os-release, else /usr/lib/os-release, and uname).
std::string system_os_label();

}  // namespace orvane::platform
