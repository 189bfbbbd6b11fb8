#include "platform/x11_desktop.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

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

// Runs the main loop until `holds`, for ten seconds at most.
void pump_until(const std::function<bool()>& holds) {
    bool gave_up = false;
    guint limit = g_timeout_add_seconds(10, +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &gave_up);
    while (!holds() && !gave_up) g_main_context_iteration(nullptr, TRUE);
    if (!gave_up) g_source_remove(limit);
}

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

    // Activates a managed window and waits until the window manager has moved the keyboard to it:
    // it announces the window active before it sets the focus, which on a loaded machine can
    // land after a focus the test gives next.
    bool activate_until_focused(Window w) {
        if (!run("xdotool windowactivate --sync " + std::to_string(w))) return false;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            if (focus == w) return true;
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Waits until the window manager has handled every event sent before this call: it answers
    // a frame-extents request for a window of ours in the order of its queue, so once the answer
    // stands, its reaction to a focus change made before (openbox gives a focus fallen to the
    // root to a window of its own) is over too.
    bool wm_caught_up() {
        Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
        Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = probe;
        event.xclient.message_type = request;
        event.xclient.format = 32;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(display, False);
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool answered = false;
        while (!answered && std::chrono::steady_clock::now() < limit) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, probe, extents, 0, 4, False, AnyPropertyType, &type, &format, &count,
                                   &after, &data) == Success &&
                type != None) {
                answered = true;
            }
            if (data) XFree(data);
            if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        XDestroyWindow(display, probe);
        XSync(display, False);
        return answered;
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

// A tap over before anyone looks is still counted; a key held long enough for the keyboard to
// repeat it is one press.
TEST_F(X11DesktopOnADisplay, CountsATapAndAHeldKeyAsOnePressEach) {
    auto presses = [&] { return desktop->key_presses().value()[kVkF8]; };
    const auto before = presses();
    EXPECT_TRUE(woken_until(keys, [] { ASSERT_TRUE(run("xdotool key F8")); }, [&] { return presses() == before + 1; }));
    EXPECT_FALSE(desktop->keys_down().test(kVkF8));
    EXPECT_TRUE(woken_until(keys, [] { ASSERT_TRUE(run("xdotool keydown F8 sleep 0.8 keyup F8")); },
                            [&] { return !desktop->keys_down().test(kVkF8) && presses() >= before + 2; }));
    EXPECT_EQ(presses(), before + 2);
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
    ASSERT_TRUE(activate_until_focused(managed));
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
        ASSERT_TRUE(activate_until_focused(managed));
    }
    XDestroyWindow(display, managed);
    XSync(display, False);
}

// The overlay gives the keyboard back to the game when a mode ends. The manager never saw the
// overlay take it, so it still names the game active: the game has the focus as soon as the
// hand-over returns, whether or not the manager acts on the request. Once the overlay lets the
// pointer through, a focus the manager let fall elsewhere is brought back to the game, but never
// taken from a window the manager has made active since, nor from a window inside the game.
TEST_F(X11DesktopOnADisplay, GivesTheKeyboardBackToTheWindowTheManagerNamesActive) {
    Window game = open_window(40, 40, 320, 200);
    Window inner = XCreateSimpleWindow(display, game, 10, 10, 50, 50, 0, 0, 0);
    XMapWindow(display, inner);
    Window other = open_window(400, 40, 320, 200);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Window overlay = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(display, overlay);
    XSync(display, False);
    auto focus_now = [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus;
    };

    ASSERT_TRUE(activate_until_focused(game));
    desktop->focus_window(overlay);
    ASSERT_EQ(focus_now(), overlay);
    desktop->activate_window(game);
    EXPECT_EQ(focus_now(), game);

    struct Case {
        const char* name;
        Window active;   // made active by the manager first
        Window focused;  // where the focus is then
        Window expected;  // None: anywhere but the game
    };
    const Case cases[] = {
        {"fallen to the root window", game, PointerRoot, game},
        {"left with the overlay", game, overlay, game},
        {"on a window inside the game", game, inner, inner},
        // The manager may hand the focus back to its active window meanwhile: whatever it does,
        // the game must not take it.
        {"another window made active since", other, PointerRoot, None},
    };
    Atom net_active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    for (const auto& c : cases) {
        ASSERT_TRUE(activate_until_focused(c.active)) << c.name;
        XSetInputFocus(display, c.focused, RevertToParent, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(wm_caught_up()) << c.name;
        // openbox stops naming a window active once the focus leaves it; the managers this look
        // is for (bspwm, awesome, IceWM) go on naming it, which the test stands in for.
        XChangeProperty(display, DefaultRootWindow(display), net_active_window, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&c.active), 1);
        XSync(display, False);
        desktop->confirm_focus(game);
        if (c.expected == None) {
            EXPECT_NE(focus_now(), game) << c.name;
        } else {
            EXPECT_EQ(focus_now(), c.expected) << c.name;
        }
    }
    for (Window w : {overlay, other, game}) XDestroyWindow(display, w);
    XSync(display, False);
}

// What the game watch reads of a window: its class and title (the UTF-8 title, else the Latin-1
// one), its process and that process's program, and its frame and monitor.
TEST_F(X11DesktopOnADisplay, ReadsTheNamesProcessAndLayoutOfAWindow) {
    struct Case {
        const char* name;
        std::string utf8_title;    // _NET_WM_NAME; none when empty
        std::string latin1_title;  // WM_NAME
        std::string expected;
    };
    const Case cases[] = {
        {"utf8 title", "Đảo ốc", "ignored", "Đảo ốc"},
        {"latin1 title only", "", "caf\xe9", "café"},
    };
    Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const auto& c : cases) {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 60, 70, 320, 200, 0, 0, 0);
        std::string res_name = "orvane-test", res_class = "OrvaneTest";
        XClassHint hint{res_name.data(), res_class.data()};
        XSetClassHint(display, w, &hint);
        XStoreName(display, w, c.latin1_title.c_str());
        if (!c.utf8_title.empty()) {
            XChangeProperty(display, w, net_wm_name, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.utf8_title.data()),
                            static_cast<int>(c.utf8_title.size()));
        }
        XMapWindow(display, w);
        XSync(display, False);
        ASSERT_TRUE(run("xdotool windowactivate --sync " + std::to_string(w))) << c.name;

        auto names = desktop->window_names(w);
        EXPECT_EQ(names.class_name, "OrvaneTest") << c.name;
        EXPECT_EQ(names.title, c.expected) << c.name;

        // The test's own connection made the window.
        std::uint32_t pid = desktop->window_process_id(w);
        EXPECT_EQ(pid, static_cast<std::uint32_t>(::getpid())) << c.name;
        auto image = desktop->process_image_path(pid);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(*image, std::filesystem::read_symlink("/proc/self/exe").string()) << c.name;
        EXPECT_EQ(desktop->process_elevation(pid), ::geteuid() == 0 ? Elevation::yes : Elevation::no) << c.name;

        // The window manager frames the window: the frame holds the client area, and the
        // monitor holds the frame's centre.
        auto client = desktop->client_rect(w);
        auto layout = desktop->window_layout(w);
        ASSERT_TRUE(client && layout) << c.name;
        EXPECT_EQ(client->width(), 320) << c.name;
        EXPECT_TRUE(layout->caption) << c.name;
        EXPECT_LT(layout->window.top, client->top) << c.name;
        EXPECT_LE(layout->window.left, client->left) << c.name;
        EXPECT_GE(layout->window.right, client->right) << c.name;
        EXPECT_GT(layout->monitor.width(), 0) << c.name;
        EXPECT_EQ(desktop->monitor_rect(w), layout->monitor) << c.name;
        XDestroyWindow(display, w);
        XSync(display, False);
    }
}

// A global shortcut: registered once, its press reaches the handler on the main loop, and once
// unregistered it is free again.
TEST_F(X11DesktopOnADisplay, RegistersAShortcutAndReportsItsPress) {
    // A letter: with Ctrl+Alt, a function key is the keyboard map's switch to a virtual terminal,
    // which the server acts on itself.
    auto shortcut = parse_shortcut("Ctrl+Alt+K");
    ASSERT_TRUE(shortcut);
    std::vector<ShortcutState> seen;
    desktop->set_shortcut_handler([&](const Shortcut& s, ShortcutState state) {
        if (s == *shortcut) seen.push_back(state);
    });
    ASSERT_TRUE(desktop->register_shortcut(*shortcut));
    EXPECT_TRUE(desktop->is_registered(*shortcut));
    EXPECT_FALSE(desktop->register_shortcut(*shortcut));

    ASSERT_TRUE(run("xdotool key ctrl+alt+k"));
    pump_until([&] { return seen.size() >= 2; });
    EXPECT_EQ(seen, (std::vector<ShortcutState>{ShortcutState::pressed, ShortcutState::released}));

    ASSERT_TRUE(desktop->unregister_shortcut(*shortcut));
    EXPECT_FALSE(desktop->is_registered(*shortcut));
    EXPECT_FALSE(desktop->unregister_shortcut(*shortcut));
    desktop->set_shortcut_handler(nullptr);
}

// A shortcut's key held down counts once however long the keyboard repeats it; and when the
// keyboard grab ends while the key is down (a mode the press ended lets the keyboard go), its
// release goes to another window, yet the next press of the shortcut counts again.
TEST_F(X11DesktopOnADisplay, AShortcutCountsOncePerPressAlsoWhenItsReleaseWentElsewhere) {
    using enum ShortcutState;
    auto shortcut = parse_shortcut("Ctrl+Alt+J");
    ASSERT_TRUE(shortcut);
    Display* gdk = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    std::vector<ShortcutState> seen;
    bool let_go_on_press = false;
    desktop->set_shortcut_handler([&](const Shortcut& s, ShortcutState state) {
        if (s != *shortcut) return;
        seen.push_back(state);
        if (state == pressed && let_go_on_press) {
            XUngrabKeyboard(gdk, CurrentTime);
            XSync(gdk, False);
        }
    });
    ASSERT_TRUE(desktop->register_shortcut(*shortcut));

    ASSERT_TRUE(run("xdotool keydown ctrl+alt+j sleep 0.8 keyup ctrl+alt+j"));
    pump_until([&] { return !seen.empty() && seen.back() == released; });
    EXPECT_EQ(seen, (std::vector<ShortcutState>{pressed, released}));

    seen.clear();
    let_go_on_press = true;
    // Each key is let go once its press has been taken (and the grab ended), and the next press
    // waits until the raw events have seen the keys up again, as a player's next press would.
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(run("xdotool keydown ctrl+alt+j"));
        pump_until([&] { return std::count(seen.begin(), seen.end(), pressed) == n; });
        ASSERT_TRUE(run("xdotool keyup ctrl+alt+j"));
        pump_until([&] { return !desktop->keys_down().any(); });
    }
    // The first press's release never came; the second press stands for it.
    EXPECT_EQ(seen, (std::vector<ShortcutState>{pressed, released, pressed}));

    ASSERT_TRUE(desktop->unregister_shortcut(*shortcut));
    desktop->set_shortcut_handler(nullptr);
}

}  // namespace
}  // namespace orvane::platform
