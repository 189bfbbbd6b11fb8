/*
 * Checks two parsers on literal text, with no live process needed: one picks a process's program
 * path from its executable and command line, the other reads its effective user.
 */
#include "platform/window_system.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

using namespace std::string_view_literals;

TEST(ProcessImage, AWindowsLoaderRunsTheProgramOnItsCommandLine) {
    // Arguments are separated by NUL bytes, so the sv suffix is needed: a plain literal would be
    // cut at the first one.
    const std::tuple<std::string_view, std::string_view, std::optional<std::string>> cases[] = {
        {"/usr/bin/xterm", "xterm\0-e\0bash\0"sv, "/usr/bin/xterm"},
        {"/opt/wine/bin/wine64-preloader", "Z:\\games\\TheIsle\\TheIsleClient-Win64-Shipping.exe\0-log\0"sv,
         "Z:\\games\\TheIsle\\TheIsleClient-Win64-Shipping.exe"},
        {"/usr/lib/wine/wine64", "/usr/lib/wine/wine64\0C:\\Games\\TheIsle.EXE\0"sv, "C:\\Games\\TheIsle.EXE"},
        {"/usr/bin/wine", "wine\0start\0"sv, "/usr/bin/wine"},  // no program named: the loader itself
        {"/proton/files/bin/wine-preloader", ""sv, "/proton/files/bin/wine-preloader"},
        {"/games/wine64-preloader-not", "x.exe\0"sv, "/games/wine64-preloader-not"},
        {"", "a.exe\0"sv, std::nullopt},
    };
    for (const auto& [exe, cmdline, image] : cases) EXPECT_EQ(resolve_image_path(exe, cmdline), image) << exe;
}

// The second number on the Uid line is the effective user: 1000 then 0 gives 0. A line with only
// one number gives nothing.
TEST(ProcessImage, EffectiveUserFromStatus) {
    EXPECT_EQ(effective_uid("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t1\n"), 0u);
    EXPECT_EQ(effective_uid("Uid:\t0\t1000\t1000\t1000\n"), 1000u);
    EXPECT_EQ(effective_uid("Name:\tx\n"), std::nullopt);
    EXPECT_EQ(effective_uid("Uid:\t5\n"), std::nullopt);
}

}  // namespace
}  // namespace orvane::platform
