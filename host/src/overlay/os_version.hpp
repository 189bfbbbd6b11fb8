#pragma once
// The label of the operating system that reports and diagnostics carry, found once per run.
#include <string>
#include <string_view>

#include "core/guarded.hpp"

namespace orvane {

// Filled once by detect_os_version.
inline SetOnce<std::string> OS_LABEL;

// The label of a Windows version banner ("... [Version 10.0.22631.4890]"): the product name by
// its build number, then up to three parts of the version.
std::string os_label_from_banner(std::string_view banner);

// The thread body, once: fills OS_LABEL. This platform has no version banner: the label is the
// distribution's name and the kernel release.
void detect_os_version();

// OS_LABEL, or "Linux" until the probe has filled it.
std::string os_label();

}  // namespace orvane
