/*
 * Checks how a startup id is obtained from the environment, passed through an argument list and
 * read for its timestamp. The cases are tables or round trips on plain strings; only the
 * environment test touches process state.
 */
#include "platform/startup_id.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace orvane::platform {
namespace {

// The digits after _TIME must run to the end and fit 32 bits: 4294967295 is the largest accepted,
// 99999999999 overflows, and 12ab is refused rather than read as 12. Zero also counts as no time.
TEST(StartupId, ReadsTheUsersTimeWhereTheIdCarriesIt) {
    const struct {
        std::string_view id;
        std::optional<std::uint32_t> time;
    } cases[] = {
        {"gnome-shell/Orvane/2301-0-host_TIME48213", 48213u},
        {"_TIME4294967295", 4294967295u},
        {"xdg-token-0c1b5e", std::nullopt},
        {"x_TIME", std::nullopt},
        {"x_TIME12ab", std::nullopt},
        {"x_TIME0", std::nullopt},
        {"x_TIME99999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(startup_id_time(c.id), c.time) << c.id;
}

// The id travels with the second start's command line and comes out of it whole; one that could
// break up a command line (blanks, control characters, too long) does not travel.
TEST(StartupId, TravelsWithTheHandedOverCommandLine) {
    std::vector<std::string> args{"/usr/bin/orvane", "--minimized"};
    auto handed = with_startup_id(args, "kde/orvane/7_TIME99");
    EXPECT_EQ(handed.size(), 3u);
    // Taking the id also strips it from the list, so three arguments shrink back to the original
    // two.
    EXPECT_EQ(take_startup_id(handed), "kde/orvane/7_TIME99");
    EXPECT_EQ(handed, args);
    const std::string too_long(600, 'a');
    for (std::string_view bad : {std::string_view(""), std::string_view("two words"), std::string_view("line\nbreak"),
                                 std::string_view(too_long)}) {
        auto none = with_startup_id(args, bad);
        EXPECT_EQ(none, args);
        EXPECT_EQ(take_startup_id(none), "");
    }
}

// DESKTOP_STARTUP_ID wins when both are set; an empty one counts as absent, so the token is used.
TEST(StartupId, ComesFromTheDesktopsVariables) {
    const struct {
        const char* desktop;
        const char* token;
        std::string expected;
    } cases[] = {
        {"x11-id_TIME5", "wayland-token", "x11-id_TIME5"},
        {nullptr, "wayland-token", "wayland-token"},
        {"", "wayland-token", "wayland-token"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        orvane::testing::ScopedEnv env;
        env.set("DESKTOP_STARTUP_ID", c.desktop);
        env.set("XDG_ACTIVATION_TOKEN", c.token);
        EXPECT_EQ(startup_id_from_environment(), c.expected);
    }
}

}  // namespace
}  // namespace orvane::platform
