// The GTK shell and the screen: the toolkit backend chosen before GTK starts (X11 through XWayland
// on a Wayland session), whether a compositing manager runs, followed as it comes and goes, and
// the shape a transparent window takes without one (page_shape.hpp).
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>

#include "core/log.hpp"
#include "core/panic.hpp"
#include "platform/gtk_shell.hpp"
#include "platform/session_bus.hpp"
#include "platform/page_shape.hpp"
#include "platform/x11_api.hpp"

namespace orvane::platform {

namespace {

std::optional<std::string_view> env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

bool x_display_answers() {
    const x11::Api* x = x11::api();
    if (!x) return false;
    x11::DisplayPtr display(x->XOpenDisplay(nullptr), {x});
    return display != nullptr;
}

}  // namespace

void GtkShell::choose_backend() {
    BackendChoice choice = choose_display_backend(env("WAYLAND_DISPLAY"), env("DISPLAY"), &x_display_answers);
    switch (choice.backend) {
        case DisplayBackend::x11:
            gdk_set_allowed_backends("x11");
            log::info(log::kLib, "display backend: X11 ({})", choice.reason);
            break;
        case DisplayBackend::wayland:
            log::warn(log::kLib, "display backend: Wayland ({})", choice.reason);
            break;
        case DisplayBackend::any:
            break;
    }
}

void GtkShell::watch_compositing() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    if (!GDK_IS_X11_SCREEN(screen)) {
        // A Wayland compositor always blends; the overlay does not run there anyway.
        log::info(log::kLib, "display backend in use: {}", G_OBJECT_TYPE_NAME(gdk_screen_get_display(screen)));
        return;
    }
    log::info(log::kLib, "display backend in use: X11");
    // GDK follows the owner of the _NET_WM_CM_S<n> selection, which a compositing manager holds
    // while it runs.
    compositing_ = ScreenCompositing(gdk_screen_is_composited(screen));
    composited_ = compositing_.composited();
    log::info(log::kLib, "screen composited: {}", composited_ ? "yes" : "no (the overlay shows only its boxes)");
    composited_signal_ = g_signal_connect(screen, "composited-changed", G_CALLBACK(&GtkShell::on_composited_changed), this);
    // KWin says itself when it stops compositing, which it does while keeping the selection.
    if (auto bus = session_bus_if_any()) {
        kwin_compositing_ = std::make_unique<KWinCompositing>(bus.get(), [this](std::optional<bool> active) {
            if (compositing_.set_manager_word(active)) follow_compositing();
        });
    }
}

void GtkShell::on_composited_changed(GdkScreen* screen, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    guard_c_callback([shell, screen] {
        if (shell->compositing_.set_manager(gdk_screen_is_composited(screen))) shell->follow_compositing();
    });
}

void GtkShell::follow_compositing() {
    bool now = compositing_.composited();
    if (now == composited_) return;
    composited_ = now;
    log::info(log::kLib, "screen composited: {}",
              now                        ? "yes"
              : compositing_.suspended() ? "no, suspended by the compositor (the overlay shows only its boxes)"
                                         : "no (the overlay shows only its boxes)");
    for (const auto& [label, w] : windows_) {
        if (!w->shaped) continue;
        // Boxes from before are stale; the page reports afresh once it is told.
        w->page_boxes.clear();
        emit(label, "shell://composited", now ? "true" : "false");
        follow_screen(*w);
    }
}

// A transparent window's ground follows the screen. With a compositor, its page is composited on a
// clear ground, which the compositor blends with what lies below. Without one, a transparent pixel
// comes out black and only the page's boxes are shown: the page is painted on an opaque black
// ground, which shows the same, without compositing. That costs a fraction of composing every frame
// again (on software GL, a core or more for a HUD that moves), and only on an opaque ground does
// this engine paint without compositing soundly: on a clear one it blends each repaint over the old
// pixels instead of replacing them, leaving trails of whatever moved.
// Set so for a web process about to start, or one that has not composited yet; one that has
// changes through follow_screen.
void GtkShell::set_ground(Window& w, bool black) {
    if (w.compositing == WindowOptions::Compositing::always) {
        w.composite_wanted = !black;
        w.composited_since_start = !black;
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(w.view),
            black ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    }
    paint_ground(w, black);
}

void GtkShell::paint_ground(Window& w, bool black) {
    w.black_ground = black;
    GdkRGBA ground{0, 0, 0, black ? 1.0 : 0.0};
    webkit_web_view_set_background_color(w.view, &ground);
    // On an opaque view, a page in a dark colour scheme fills what it leaves empty with the
    // scheme's own grey, not the view's colour: the page's root is given the black as well.
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(w.view);
    webkit_user_content_manager_remove_all_style_sheets(content);
    if (black) {
        std::unique_ptr<WebKitUserStyleSheet, void (*)(WebKitUserStyleSheet*)> sheet(
            webkit_user_style_sheet_new(":root { background: #000 !important; }", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr),
            webkit_user_style_sheet_unref);
        webkit_user_content_manager_add_style_sheet(content, sheet.get());
    }
    apply_page_shape(w);
}

// A compositor came or went while the page runs. Its process takes up compositing as the launcher's
// does for a toast (GtkShell::apply_composited), on its clear ground once it has. One that has
// composited keeps doing so (switched back while it ran, the engine's process crashed at a later
// resize), and still looks right cut to its boxes; it goes to a new process on black once the window
// is out of sight (GtkShell::on_sight_state).
void GtkShell::follow_screen(Window& w) {
    if (composited_ && w.black_ground) {
        w.composite_wanted = true;
        apply_composited(w);
    } else if (!composited_ && !w.black_ground &&
               webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(w.view)) ==
                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
        // The switch had not happened yet (waiting for the window to keep its size).
        set_ground(w, true);
    }
    apply_page_shape(w);
}

// The window's bounding shape, set on the X window itself (GDK keeps a toplevel's shape to its
// own drawing): the union of the page's boxes while the screen is not composited or the page still
// paints on black, else the whole window.
void GtkShell::apply_page_shape(Window& w) {
    if (!w.shaped) return;
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    const x11::Api* x = x11::api();
    if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !x) return;
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
    ::Window xid = gdk_x11_window_get_xid(gdk);
    int event_base = 0, error_base = 0;
    if (!x->XShapeQueryExtension(display, &event_base, &error_base)) return;
    if (!cut_to_boxes(w)) {
        x->XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    // The page measures in CSS pixels, the window in physical ones. No boxes yet shows nothing,
    // which beats a black sheet over the game.
    const int scale = std::max(1, gdk_window_get_scale_factor(gdk));
    std::vector<XRectangle> rects;
    rects.reserve(w.page_boxes.size());
    auto fit = [](long v) { return static_cast<short>(std::clamp<long>(v, -32768, 32767)); };
    auto size = [](long v) { return static_cast<unsigned short>(std::clamp<long>(v, 0, 65535)); };
    for (const ScreenRect& box : w.page_boxes) {
        rects.push_back(XRectangle{fit(long{box.left} * scale), fit(long{box.top} * scale),
                                   size(long{box.width()} * scale), size(long{box.height()} * scale)});
    }
    x->XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                               ShapeSet, Unsorted);
}

CommandResult GtkShell::set_page_boxes(Window& w, std::string_view args) {
    auto boxes = parse_page_boxes(args);
    if (!boxes) return std::unexpected(boxes.error());
    if (!w.shaped) return "null";
    w.page_boxes = std::move(*boxes);
    if (cut_to_boxes(w)) apply_page_shape(w);
    return "null";
}

}  // namespace orvane::platform
