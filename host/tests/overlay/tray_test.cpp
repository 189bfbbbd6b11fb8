/*
 * Builds the tray icon in a fake shell, plays clicks and menu choices into the handlers it
 * registered there, and checks the window calls, events and flags that result. Opening the
 * launcher is queued work, so those tests call run_pending() before they look, while edit mode and
 * quitting show at once. OVERLAY_EDIT and LOGGED_IN are process-wide, so the fixture clears them
 * before and after each test.
 */
#include "overlay/tray.hpp"

#include <gtest/gtest.h>

#include "kernel/flags.hpp"
#include "support/fake_desktop.hpp"
#include "support/test_app.hpp"

namespace orvane {
namespace {

using platform::TrayButton;
using platform::TrayButtonState;
using platform::TrayIconEvent;
using testing::EmittedEvent;

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        OVERLAY_EDIT.store(false);
        LOGGED_IN.store(false);
        // The launcher's window must exist, since opening it from the tray shows, restores and
        // focuses "main".
        ASSERT_TRUE(t.shell.create_window({.label = "main"}));
        t.shell.calls.clear();
    }
    void TearDown() override {
        OVERLAY_EDIT.store(false);
        LOGGED_IN.store(false);
    }
    testing::TestApp t;
};

TEST_F(TrayTest, BuildsTheIconWithItsMenu) {
    build_tray(t.app);
    ASSERT_TRUE(t.shell.tray);
    const auto& tray = *t.shell.tray;
    EXPECT_EQ(tray.id, "tray");
    EXPECT_EQ(tray.tooltip, "Orvane");
    // A left click is kept for opening the launcher, so it must not open the menu as well.
    EXPECT_FALSE(tray.menu_on_left_click);
    // Fatal on a mismatch, because the loop below indexes three items.
    ASSERT_EQ(tray.menu.size(), 3u);
    const std::pair<std::string, std::string> items[] = {
        {"open", "Mở Orvane"}, {"edit", "Chỉnh overlay"}, {"quit", "Thoát"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tray.menu[i].id, items[i].first);
        EXPECT_EQ(tray.menu[i].text, items[i].second);
        EXPECT_TRUE(tray.menu[i].enabled);
    }
}

TEST_F(TrayTest, AFailureIsLoggedAndTheProgramGoesOn) {
    testing::TargetLogCapture log;
    // Makes the fake shell refuse the icon. build_tray() still returns normally and leaves no tray
    // behind.
    t.shell.tray_error = "no notification area";
    build_tray(t.app);
    EXPECT_FALSE(t.shell.tray);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[orvane_lib][WARN] tray icon failed: no notification area"}));
}

TEST_F(TrayTest, OnlyAReleasedLeftClickOpensTheLauncher) {
    build_tray(t.app);
    t.shell.calls.clear();
    // Each row differs from the accepted event in its kind, button or state, so no single one of
    // the three is enough. The press is ignored, so one click opens the launcher once, on release.
    const TrayIconEvent ignored[] = {
        {TrayIconEvent::Kind::click, TrayButton::left, TrayButtonState::pressed},
        {TrayIconEvent::Kind::click, TrayButton::right, TrayButtonState::released},
        {TrayIconEvent::Kind::click, TrayButton::middle, TrayButtonState::released},
        {TrayIconEvent::Kind::double_click, TrayButton::left, TrayButtonState::released},
        {TrayIconEvent::Kind::enter, TrayButton::left, TrayButtonState::released},
        {TrayIconEvent::Kind::move, TrayButton::left, TrayButtonState::released},
        {TrayIconEvent::Kind::leave, TrayButton::left, TrayButtonState::released},
    };
    for (const auto& e : ignored) t.shell.tray->on_icon(e);
    t.shell.run_pending();
    EXPECT_TRUE(t.shell.calls.empty());
    t.shell.tray->on_icon({TrayIconEvent::Kind::click, TrayButton::left, TrayButtonState::released});
    t.shell.run_pending();
    EXPECT_EQ(t.shell.calls, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"main", "main://visible", "true"}}));
}

// The picks run in order on one tray and build on each other. Three picks of "edit" give a single
// event: the first is dropped for want of a session, the third finds the mode already on.
TEST_F(TrayTest, MenuItems) {
    build_tray(t.app);
    auto& on_menu = t.shell.tray->on_menu;
    on_menu("edit");  // signed out: nothing
    EXPECT_FALSE(OVERLAY_EDIT.load());
    LOGGED_IN.store(true);
    on_menu("edit");
    on_menu("edit");  // on again: no change, no second event
    EXPECT_TRUE(OVERLAY_EDIT.load());
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"*", "overlay://edit", "true"}}));
    on_menu("open");
    t.shell.run_pending();
    EXPECT_EQ(t.shell.take_events(), (std::vector<EmittedEvent>{{"main", "main://visible", "true"}}));
    // An id the menu does not know is ignored; above all it must not end up as a quit.
    on_menu("other");
    EXPECT_FALSE(t.shell.quit_called);
    on_menu("quit");  // even with a mode open
    EXPECT_TRUE(t.shell.quit_called);
    EXPECT_EQ(t.shell.exit_code, 0);
}

}  // namespace
}  // namespace orvane
