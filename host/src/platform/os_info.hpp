#pragma once
// What the system is: the distribution's name and the kernel release, and the label reports and
// diagnostics carry, found once per run.
#include <string>
#include <string_view>

#include "core/guarded.hpp"

namespace orvane::platform {

// "PRETTY_NAME KERNEL" from the text of an os-release file and the kernel release, e.g.
// "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64". NAME stands in for a missing PRETTY_NAME,
// "Linux" for both; a missing kernel release is left out.
std::string linux_os_label(std::string_view os_release, std::string_view kernel_release);

// The label of this machine (/etc/os-release, else /usr/lib/os-release, and uname).
std::string system_os_label();

// The label of a Windows version banner ("... [Version 10.0.22631.4890]"): the product name by
// its build number, then up to three parts of the version.
std::string os_label_from_banner(std::string_view banner);

// Filled once by detect_os_label.
inline SetOnce<std::string> OS_LABEL;

// The label of a report made before OS_LABEL is known, and of a queued report that names none.
inline constexpr std::string_view kDefaultOsLabel = "Linux";

// The probe's thread body, once: keeps system_os_label() for os_label(). This platform has no
// version banner: the label is the distribution's name and the kernel release.
void detect_os_label();

// The label detect_os_label kept, or "Linux" until the probe has filled it.
std::string os_label();

}  // namespace orvane::platform
