/*
 * Checks the operating system label from three sides: parsed out of a Windows version banner,
 * built from os-release text and a kernel release, and probed on the running machine. The first
 * two are tested on plain strings, while the last fills the shared OS_LABEL, which keeps its first
 * value for the rest of the process.
 */
#include "platform/os_info.hpp"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(OsLabel, BannerLabels) {
    // The label keeps at most three version parts, and the third alone picks the name: 21999 gives
    // Windows 10, 22000 gives Windows 11, and 6.3.9600 still gives Windows 10. A third part that
    // is missing, zero, not a pure number or too large (4294967296 is 2^32) leaves plain "Windows"
    // before the version text. Without a bracketed version the label is just "Windows".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\r\nMicrosoft Windows [Version 10.0.22631.4890]\r\n", "Windows 11 10.0.22631"},
        {"\r\nMicrosoft Windows [Version 10.0.19045.5371]\r\n", "Windows 10 10.0.19045"},
        {"Microsoft Windows [Version 10.0.22000.1]", "Windows 11 10.0.22000"},
        {"Microsoft Windows [Version 10.0.21999.1]", "Windows 10 10.0.21999"},
        {"Microsoft Windows [Version 6.3.9600]", "Windows 10 6.3.9600"},
        {"", "Windows"},
        {"no banner at all", "Windows"},
        {"Microsoft Windows [Version 10.0]", "Windows 10.0"},
        {"Microsoft Windows [Version 10.0.abc.1]", "Windows 10.0.abc"},
        {"Microsoft Windows [Version 10.0.123456789012.1]", "Windows 10.0.123456789012"},
        {"Microsoft Windows [Version 10.0.4294967296]", "Windows 10.0.4294967296"},
        {"Microsoft Windows [Version 10.0.0.7]", "Windows 10.0.0"},
        {"Microsoft Windows [Version  10.0.22631.1 ]]\r\n", "Windows 11 10.0.22631"},
        {"Microsoft Windows [Version 10.0.22631 ] ]", "Windows 10.0.22631 ]"},
        {"[Version 10.0.19045.1] Version 99.9.99999", "Windows 10 10.0.19045"},
        {"Version", "Windows"},
    };
    for (auto [banner, label] : cases) EXPECT_EQ(os_label_from_banner(banner), label) << banner;
}

TEST(OsLabel, LinuxLabelIsTheDistributionAndKernel) {
    // PRETTY_NAME wins over NAME, but an empty one falls through to NAME, and with neither the
    // label starts with "Linux". Values follow shell quoting, so double quotes, single quotes and
    // backslash escapes are all removed. An empty kernel release adds no trailing space.
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", "6.1.0-18-amd64",
         "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64"},
        {"PRETTY_NAME='Arch Linux'\n", "6.8.1-arch1-1", "Arch Linux 6.8.1-arch1-1"},
        {"PRETTY_NAME=Fedora\\ Linux\\ 40\n", "6.9.4", "Fedora Linux 40 6.9.4"},
        {"NAME=Gentoo\n", "6.6.30", "Gentoo 6.6.30"},
        {"", "6.1.0", "Linux 6.1.0"},
        {"PRETTY_NAME=\"\"\nNAME=Void\n", "", "Void"},
    };
    for (auto [os_release, kernel, label] : cases) EXPECT_EQ(linux_os_label(os_release, kernel), label);
}

TEST(OsLabel, TheProbeFillsTheLabelOnce) {
    detect_os_label();
    // Stops here if the probe left the label unset, since the comparisons below read the stored
    // value.
    ASSERT_TRUE(OS_LABEL.is_set());
    auto label = os_label();
    EXPECT_EQ(label, system_os_label());
    EXPECT_EQ(label.find("Windows"), std::string::npos);
    detect_os_label();  // a second fill is refused
    EXPECT_EQ(os_label(), label);
}

}  // namespace
}  // namespace orvane::platform
