#include "platform/x11_desktop.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/time.hpp"

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kVkF8 = 0x77;

// Makes `change`, then waits on `wake` until `holds`: false when ten seconds pass without a
// wake-up after which it holds. A wake-up given before the change does not count.
bool woken_until(WakeSignal& wake, const std::function<void()>& change, const std::function<bool()>& holds) {
    wake.wait_until(std::chrono::steady_clock::now());
    change();
    auto limit = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        wake.wait_until(limit);
        if (std::chrono::steady_clock::now() >= limit) return false;
        if (holds()) return true;
    }
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// On a private display with a window manager (ctest desktop_on_a_display): the desktop tells its
// watchers of the changes the key poll and the window watch follow, as they happen.
class X11DesktopOnADisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ORVANE_DISPLAY_TEST") || !gtk_init_check(nullptr, nullptr)) {
            GTEST_SKIP() << "needs a display with a window manager: run through ctest (desktop_on_a_display)";
        }
        auto opened = open_x11_desktop();
        ASSERT_TRUE(opened) << opened.error();
        desktop = std::move(*opened);
        ASSERT_TRUE(desktop->watch_windows(windows));
        ASSERT_TRUE(desktop->watch_keys(keys));
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (desktop) {
            desktop->unwatch_windows(windows);
            desktop->unwatch_keys(keys);
        }
        desktop.reset();
        if (display) XCloseDisplay(display);
    }

    Window open_window(int x, int y, unsigned width, unsigned height) {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0, 0);
        XStoreName(display, w, "orvane desktop test");
        XMapWindow(display, w);
        XSync(display, False);
        return w;
    }

    std::unique_ptr<Desktop> desktop;
    WakeSignal windows;
    WakeSignal keys;
    Display* display = nullptr;
};

TEST_F(X11DesktopOnADisplay, TellsAKeyPressedAndReleased) {
    ASSERT_FALSE(desktop->keys_down().test(kVkF8));
    EXPECT_TRUE(woken_until(keys, [] { ASSERT_TRUE(run("xdotool keydown F8")); },
                            [&] { return desktop->keys_down().test(kVkF8); }));
    EXPECT_TRUE(woken_until(keys, [] { ASSERT_TRUE(run("xdotool keyup F8")); },
                            [&] { return !desktop->keys_down().test(kVkF8); }));
}

TEST_F(X11DesktopOnADisplay, TellsTheWindowInFrontItsMovesAndItsEnd) {
    Window first = open_window(40, 40, 320, 200);
    Window second = open_window(400, 300, 300, 200);
    auto activate = [](Window w) { ASSERT_TRUE(run("xdotool windowactivate --sync " + std::to_string(w))); };
    EXPECT_TRUE(woken_until(windows, [&] { activate(first); }, [&] { return desktop->foreground_window() == first; }));
    EXPECT_TRUE(woken_until(windows, [&] { activate(second); }, [&] { return desktop->foreground_window() == second; }));

    auto before = desktop->client_rect(second);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->width(), 300);
    EXPECT_TRUE(woken_until(
        windows,
        [&] {
            XMoveResizeWindow(display, second, 500, 350, 360, 240);
            XSync(display, False);
        },
        [&] {
            auto now = desktop->client_rect(second);
            return now && now->width() == 360 && now->height() == 240;
        }));

    EXPECT_TRUE(woken_until(
        windows,
        [&] {
            XDestroyWindow(display, second);
            XSync(display, False);
        },
        [&] { return desktop->foreground_window() != second && !desktop->client_rect(second); }));
    XDestroyWindow(display, first);
    XSync(display, False);
}

// The overlay is a window no window manager manages, so nobody announces that it took the focus:
// the very next look at the window in front must see it, however busy the server is.
TEST_F(X11DesktopOnADisplay, AWindowItFocusesIsInFrontAtTheNextLook) {
    Window managed = open_window(40, 40, 320, 200);
    ASSERT_TRUE(run("xdotool windowactivate --sync " + std::to_string(managed)));
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    for (int round = 0; round < 20; ++round) {
        Window unmanaged = XCreateWindow(display, DefaultRootWindow(display), 100, 100, 200, 100, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(display, unmanaged);
        XSync(display, False);
        (void)desktop->foreground_window();  // the window in front before, as the watch keeps it
        desktop->focus_window(unmanaged);
        EXPECT_EQ(desktop->foreground_window(), unmanaged) << round;
        XDestroyWindow(display, unmanaged);
        XSync(display, False);
        ASSERT_TRUE(run("xdotool windowactivate --sync " + std::to_string(managed)));
    }
    XDestroyWindow(display, managed);
    XSync(display, False);
}

}  // namespace
}  // namespace orvane::platform
