// The GTK shell's windows: making them from their options, showing, placing, click-through and
// focus, the monitor a window lies on, close requests, and the shell operations the title bar calls.
#include <gdk/gdkx.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/panic.hpp"
#include "platform/gtk_shell.hpp"
#include "platform/startup_id.hpp"
#include "platform/x11_api.hpp"

namespace orvane::platform {

namespace {

// The X11 id of a realised window; 0 off X11 or before realisation.
std::uint64_t x11_id(GtkWidget* widget) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return 0;
    return gdk_x11_window_get_xid(gdk);
}

struct RegionDestroy {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};

// An empty input region lets every click through; none restores the default (the whole window).
void apply_input_shape(GtkWidget* widget, bool click_through) {
    std::unique_ptr<cairo_region_t, RegionDestroy> empty(click_through ? cairo_region_create() : nullptr);
    gtk_widget_input_shape_combine_region(widget, empty.get());
    // GTK applies the widget's shape when it realises the window; a realised, shown window needs
    // it set on its GdkWindow as well.
    if (GdkWindow* gdk = gtk_widget_get_window(widget)) gdk_window_input_shape_combine_region(gdk, empty.get(), 0, 0);
}

constexpr FrameSize kFrame{};

// How long an on-demand window keeps its size before its compositing may be switched.
constexpr std::chrono::milliseconds kStillBeforeSwitch{400};

GdkWindowEdge gdk_edge(FrameEdge edge) {
    switch (edge) {
        case FrameEdge::north_west: return GDK_WINDOW_EDGE_NORTH_WEST;
        case FrameEdge::north: return GDK_WINDOW_EDGE_NORTH;
        case FrameEdge::north_east: return GDK_WINDOW_EDGE_NORTH_EAST;
        case FrameEdge::west: return GDK_WINDOW_EDGE_WEST;
        case FrameEdge::east: return GDK_WINDOW_EDGE_EAST;
        case FrameEdge::south_west: return GDK_WINDOW_EDGE_SOUTH_WEST;
        case FrameEdge::south: return GDK_WINDOW_EDGE_SOUTH;
        case FrameEdge::south_east: return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

const char* cursor_name(FrameEdge edge) {
    switch (edge) {
        case FrameEdge::north_west: return "nw-resize";
        case FrameEdge::north: return "n-resize";
        case FrameEdge::north_east: return "ne-resize";
        case FrameEdge::west: return "w-resize";
        case FrameEdge::east: return "e-resize";
        case FrameEdge::south_west: return "sw-resize";
        case FrameEdge::south: return "s-resize";
        case FrameEdge::south_east: return "se-resize";
    }
    return "default";
}

// The edge under a pointer event on the view, which fills the window; none while the window is
// maximised or full screen, or for an event of another window (a pop-up of the view's).
std::optional<FrameEdge> border_edge(GtkWidget* view, GtkWidget* window, GdkWindow* event_window, double x, double y) {
    GdkWindow* own = gtk_widget_get_window(view);
    GdkWindow* top = gtk_widget_get_window(window);
    if (!own || event_window != own || !top) return std::nullopt;
    if (gdk_window_get_state(top) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return std::nullopt;
    return frame_edge_at(static_cast<int>(x), static_cast<int>(y), gtk_widget_get_allocated_width(view),
                         gtk_widget_get_allocated_height(view), kFrame);
}

// Sets the pointer's shape over the view for an edge; none gives back the ordinary arrow.
void set_edge_cursor(GtkWidget* view, std::optional<FrameEdge> edge) {
    GdkWindow* own = gtk_widget_get_window(view);
    if (!own) return;
    GObjectPtr<GdkCursor> cursor(edge ? gdk_cursor_new_from_name(gtk_widget_get_display(view), cursor_name(*edge))
                                      : nullptr);
    gdk_window_set_cursor(own, cursor.get());
}

// The desktop's double-click time and distance, as the title bar's double press uses them.
DoublePress desktop_double_press(GtkWidget* widget) {
    gint time = 400, distance = 5;
    if (GtkSettings* settings = gtk_widget_get_settings(widget)) {
        g_object_get(settings, "gtk-double-click-time", &time, "gtk-double-click-distance", &distance, nullptr);
    }
    return DoublePress(std::chrono::milliseconds(time), distance);
}

void toggle_maximized(GtkWindow* win) {
    if (gtk_window_is_maximized(win)) {
        gtk_window_unmaximize(win);
    } else {
        gtk_window_maximize(win);
    }
}

}  // namespace

std::uint64_t GtkShell::native_window(std::string_view label) const {
    std::lock_guard lock(native_mutex_);
    auto it = native_ids_.find(label);
    return it == native_ids_.end() ? 0 : it->second;
}

void GtkShell::set_default_icon(std::span<const std::uint8_t> png) {
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return;
    if (gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
            gtk_window_set_default_icon(icon);
            default_icon_.reset(GDK_PIXBUF(g_object_ref(icon)));
        }
    } else {
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        log::warn(log::kLib, "the window icon does not decode");
    }
}

std::expected<void, std::string> GtkShell::create_window(const WindowOptions& o) {
    if (windows_.contains(o.label)) return std::unexpected("a window labelled " + o.label + " exists");
    auto w = std::make_unique<Window>();
    w->shell = this;
    w->label = o.label;

    w->window = gtk_window_new(o.popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    if (!w->window) return std::unexpected("gtk_window_new failed");
    auto* win = GTK_WINDOW(w->window);
    gtk_window_set_title(win, o.title.c_str());
    gtk_window_set_default_size(win, o.width, o.height);
    if (o.popup) gtk_widget_set_size_request(w->window, o.width, o.height);
    if (o.min_width || o.min_height) {
        GdkGeometry geometry{};
        geometry.min_width = o.min_width.value_or(0);
        geometry.min_height = o.min_height.value_or(0);
        gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (o.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(win, o.decorations);
    gtk_window_set_resizable(win, o.resizable);
    gtk_window_set_focus_on_map(win, o.focus);
    gtk_window_set_accept_focus(win, o.focus || !o.popup);
    gtk_window_set_keep_above(win, o.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, o.skip_taskbar);
    gtk_window_set_skip_pager_hint(win, o.skip_taskbar);
    if (o.floats_when_tiled && !o.popup) {
        GdkScreen* screen = gtk_widget_get_screen(w->window);
        if (GDK_IS_X11_SCREEN(screen) &&
            tiles_every_window(gdk_x11_screen_get_window_manager_name(screen), std::getenv("SWAYSOCK") != nullptr)) {
            // Both float a dialog, at its own size, in the middle of the screen.
            gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
        }
    }
    if (o.transparent) {
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->window))) {
            gtk_widget_set_visual(w->window, rgba);
        }
        gtk_widget_set_app_paintable(w->window, TRUE);
    }
    if (o.background && !o.transparent) {
        // The window's own ground shows until the view has painted, and under a resize.
        GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
        std::string rule = fmt::format("window {{ background-color: #{:06x}; }}", *o.background & 0xffffff);
        gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(w->window), GTK_STYLE_PROVIDER(css.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    w->title_presses = desktop_double_press(w->window);
    g_signal_connect(w->window, "delete-event", G_CALLBACK(&GtkShell::on_delete), w.get());
    g_signal_connect(w->window, "configure-event", G_CALLBACK(&GtkShell::on_configure), w.get());
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(&GtkShell::on_sight_state), w.get());

    attach_web_view(*w, o);
    if (!o.decorations && o.resizable && !o.popup) {
        // No frame from the window manager: the page's outermost pixels resize the window from
        // every edge and corner. Handled ahead of the view, which never sees those presses.
        GtkWidget* view = GTK_WIDGET(w->view);
        gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
        g_signal_connect(view, "motion-notify-event", G_CALLBACK(&GtkShell::on_frame_motion), w.get());
        g_signal_connect(view, "button-press-event", G_CALLBACK(&GtkShell::on_frame_press), w.get());
        g_signal_connect(w->window, "window-state-event", G_CALLBACK(&GtkShell::on_window_state), w.get());
    }
    // Realised now, so the window has its native id before it is first shown.
    gtk_widget_realize(w->window);
    {
        std::lock_guard lock(native_mutex_);
        native_ids_[o.label] = x11_id(w->window);
    }
    w->shaped = o.transparent;
    apply_page_shape(*w);
    windows_.emplace(o.label, std::move(w));
    return {};
}

bool GtkShell::has_window(std::string_view label) const { return find(label) != nullptr; }

void GtkShell::destroy_window(std::string_view label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    auto w = std::move(it->second);
    windows_.erase(it);
    {
        std::lock_guard lock(native_mutex_);
        native_ids_.erase(w->label);
    }
    emits_.forget_page(w->label);
}

void GtkShell::show(std::string_view label) {
    auto* w = find(label);
    if (!w) return;
    gtk_widget_show(w->window);
    if (w->click_through) apply_input_shape(w->window, true);
    apply_page_shape(*w);
}

void GtkShell::unminimize(std::string_view label) {
    if (auto* w = find(label)) gtk_window_deiconify(GTK_WINDOW(w->window));
}

void GtkShell::minimize(std::string_view label) {
    if (auto* w = find(label)) gtk_window_iconify(GTK_WINDOW(w->window));
}

void GtkShell::focus(std::string_view label, std::string_view startup_id) {
    auto* w = find(label);
    if (!w) return;
    auto* win = GTK_WINDOW(w->window);
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) {
        gtk_window_present(win);
        return;
    }
    // A window manager that prevents focus stealing weighs the request's time against the user's
    // last action: the time of the action that asked (in the startup id), else now, never the
    // time of this program's own last input, which may be long past.
    guint32 time = startup_id_time(startup_id).value_or(0);
    if (time == 0) time = gdk_x11_get_server_time(gdk);
    if (!startup_id.empty()) {
        // Ends the desktop's startup notice for the start that handed over, which has no window.
        std::string id(startup_id);
        gtk_window_set_startup_id(win, id.c_str());
    }
    gdk_x11_window_set_user_time(gdk, time);
    gtk_window_present_with_time(win, time);
    // The same request as a pager makes for the user: some window managers (GNOME's) leave an
    // application's own request at "demands attention".
    const x11::Api* x = x11::api();
    if (!x) return;
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(gdk));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gdk_x11_window_get_xid(gdk);
    event.xclient.message_type = x->XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager, on the user's behalf
    event.xclient.data.l[1] = time;
    gdk_x11_display_error_trap_push(gdk_window_get_display(gdk));
    x->XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                  &event);
    x->XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gdk));
}

void GtkShell::hide(std::string_view label) {
    if (auto* w = find(label)) gtk_widget_hide(w->window);
}

bool GtkShell::is_visible(std::string_view label) const {
    auto* w = find(label);
    return w && gtk_widget_get_visible(w->window);
}

std::optional<MonitorInfo> GtkShell::window_monitor(std::string_view label, std::chrono::milliseconds wait) {
    if (is_main_thread()) return monitor_of(label);
    // The main loop looks it up; this thread waits a bounded time for the answer.
    struct Answer {
        std::mutex lock;
        std::condition_variable ready_cv;
        bool ready = false;
        std::optional<MonitorInfo> monitor;
    };
    auto answer = std::make_shared<Answer>();
    dispatch([this, answer, name = std::string(label)] {
        auto found = monitor_of(name);
        std::lock_guard g(answer->lock);
        answer->monitor = found;
        answer->ready = true;
        answer->ready_cv.notify_all();
    });
    std::unique_lock g(answer->lock);
    if (!answer->ready_cv.wait_for(g, wait, [&] { return answer->ready; })) return std::nullopt;
    return answer->monitor;
}

std::optional<MonitorInfo> GtkShell::monitor_of(std::string_view label) const {
    auto* w = find(label);
    if (!w) return std::nullopt;
    GdkDisplay* display = gtk_widget_get_display(w->window);
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    return MonitorInfo{static_cast<std::uint32_t>(area.width) * static_cast<std::uint32_t>(scale),
                       static_cast<std::uint32_t>(area.height) * static_cast<std::uint32_t>(scale),
                       static_cast<double>(scale)};
}

void GtkShell::set_geometry(std::string_view label, const ScreenRect& rect) {
    auto* w = find(label);
    if (!w || rect.width() <= 0 || rect.height() <= 0) return;
    // GTK places windows in its own units; physical pixels divide by the window's scale.
    int scale = std::max(1, gtk_widget_get_scale_factor(w->window));
    int width = rect.width() / scale, height = rect.height() / scale;
    gtk_widget_set_size_request(w->window, width, height);
    gtk_window_resize(GTK_WINDOW(w->window), width, height);
    gtk_window_move(GTK_WINDOW(w->window), rect.left / scale, rect.top / scale);
    if (GdkWindow* gdk = gtk_widget_get_window(w->window)) {
        gdk_window_move_resize(gdk, rect.left / scale, rect.top / scale, width, height);
    }
}

void GtkShell::set_click_through(std::string_view label, bool on) {
    auto* w = find(label);
    if (!w) return;
    w->click_through = on;
    apply_input_shape(w->window, on);
}

void GtkShell::set_accept_focus(std::string_view label, bool accept) {
    if (auto* w = find(label)) gtk_window_set_accept_focus(GTK_WINDOW(w->window), accept);
}

void GtkShell::raise(std::string_view label) {
    auto* w = find(label);
    if (!w) return;
    if (GdkWindow* gdk = gtk_widget_get_window(w->window)) gdk_window_raise(gdk);
}

void GtkShell::set_keyboard_grab(std::string_view label, bool on) {
    auto* w = find(label);
    if (!w) return;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w->window));
    if (!seat) return;
    if (!on) {
        if (std::exchange(w->keyboard_grabbed, false)) gdk_seat_ungrab(seat);
        return;
    }
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    if (!gdk || !gtk_widget_get_mapped(w->window)) return;
    // Owner events: keys still reach the window's own widgets as they would with the focus.
    GdkGrabStatus status =
        gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_KEYBOARD, TRUE, nullptr, nullptr, nullptr, nullptr);
    w->keyboard_grabbed = status == GDK_GRAB_SUCCESS;
    if (!w->keyboard_grabbed) {
        // Most likely the game holds the keyboard itself; the focus given to the window still serves
        // wherever the window manager lets it stand.
        log::warn(log::kLib, "keyboard grab for window {} refused (status {})", label, static_cast<int>(status));
    }
}

Window* GtkShell::find(std::string_view label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> GtkShell::window_labels() const {
    std::vector<std::string> labels;
    labels.reserve(windows_.size());
    for (const auto& [label, w] : windows_) labels.push_back(label);
    return labels;
}

CommandResult GtkShell::shell_operation(Window& w, std::string_view op, std::string_view args) {
    if (!options_.page_may_call || !options_.page_may_call(op)) {
        return std::unexpected("shell operation " + std::string(op) + " is not allowed");
    }
    auto* win = GTK_WINDOW(w.window);
    if (op == "label") return js_string(w.label);
    if (op == "version") return js_string(options_.app_version);
    if (op == "minimize") {
        gtk_window_iconify(win);
        return "null";
    }
    if (op == "toggle_maximize") {
        w.title_presses.clear();
        toggle_maximized(win);
        return "null";
    }
    if (op == "close") {
        request_close(w);
        return "null";
    }
    if (op == "is_maximized") return gtk_window_is_maximized(win) ? "true" : "false";
    if (op == "is_visible") return gtk_widget_get_visible(w.window) ? "true" : "false";
    if (op == "start_dragging") {
        start_drag(w);
        return "null";
    }
    if (op == "composite_on" || op == "composite_off") {
        set_composited(w, op == "composite_on");
        return "null";
    }
    if (op == "screen_composited") return composited_ ? "true" : "false";
    if (op == "page_boxes") return set_page_boxes(w, args);
    // "listen", "unlisten" and "resized" live in the page's bridge script.
    return std::unexpected("shell operation " + std::string(op) + " is not available here");
}

void GtkShell::set_composited(Window& w, bool on) {
    // A window composited always stays so; only an on-demand window follows its page.
    if (w.compositing != WindowOptions::Compositing::on_demand || !w.view) return;
    w.composite_wanted = on;
    apply_composited(w);
}

// The engine's web process tears down and rebuilds its drawing when the policy changes. Changed
// while the window is being resized (the web process still sizing its surfaces for the last size
// while the next one comes in), that rebuild crashed the web process; so the policy changes only
// once the window has kept its size for kStillBeforeSwitch, and a resize meanwhile waits again.
// A web process that has composited keeps its layers until it is renewed: one switched back to
// "never" crashed at a later resize however long the window had been still (a write through a
// null pointer in the engine, about one resize in two after the 3D view was left). Its software GL
// stays loaded either way; renewal gives that back once the window is out of sight.
void GtkShell::apply_composited(Window& w) {
    if (w.composite_timer) return;  // the timer applies the latest wish
    auto since_resize = std::chrono::steady_clock::now() - w.last_resize;
    if (since_resize < kStillBeforeSwitch) {
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(kStillBeforeSwitch - since_resize);
        w.composite_timer = g_timeout_add(static_cast<guint>(std::max<std::int64_t>(wait.count(), 1)),
                                          &GtkShell::on_composite_timer, &w);
        return;
    }
    auto* settings = webkit_web_view_get_settings(w.view);
    auto policy =
        w.composite_wanted ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    if (webkit_settings_get_hardware_acceleration_policy(settings) == policy) return;
    if (!w.composite_wanted && w.composited_since_start) {
        log::debug(log::kLib, "window {} stays composited until its page gets a new process", w.label);
        return;
    }
    webkit_settings_set_hardware_acceleration_policy(settings, policy);
    if (w.composite_wanted) w.composited_since_start = true;
    // A transparent page that painted on black takes up its clear ground with its layers.
    if (w.composite_wanted && w.black_ground) paint_ground(w, false);
    log::debug(log::kLib, "window {} composited: {}", w.label, w.composite_wanted);
}

gboolean GtkShell::on_composite_timer(gpointer data) {
    auto* w = static_cast<Window*>(data);
    guard_c_callback([w] {
        w->composite_timer = 0;
        w->shell->apply_composited(*w);
    });
    return G_SOURCE_REMOVE;
}

void GtkShell::start_drag(Window& w) {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    if (!gdk) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Once the window manager has taken the pointer for a drag, the page may never count the next
    // press as the second of a double press; the shell counts title-bar presses itself.
    if (w.title_presses.press(std::chrono::steady_clock::now(), x, y)) {
        toggle_maximized(GTK_WINDOW(w.window));
        return;
    }
    // The page's request comes after the press; when the button is already up again it was a
    // click. A drag begun now would wait for a release that has passed, and the window manager
    // would keep the pointer and swallow the next press (the second of a double click).
    GdkModifierType buttons{};
    gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &buttons);
    if (!(buttons & GDK_BUTTON1_MASK)) return;
    gtk_window_begin_move_drag(GTK_WINDOW(w.window), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void GtkShell::request_close(Window& w) {
    if (close_handler_) {
        close_handler_(w.label);
    } else {
        gtk_widget_hide(w.window);
    }
}

gboolean GtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<Window*>(data);
    guard_c_callback([w] { w->shell->request_close(*w); });
    return TRUE;  // windows are hidden, never destroyed, by a close request
}

gboolean GtkShell::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (event->width != w->last_width || event->height != w->last_height) {
        w->last_width = event->width;
        w->last_height = event->height;
        w->last_resize = std::chrono::steady_clock::now();
        w->shell->emit(w->label, "shell://resized",
                       "{\"width\":" + std::to_string(event->width) + ",\"height\":" + std::to_string(event->height) +
                           "}");
    }
    return FALSE;
}

gboolean GtkShell::on_frame_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    auto edge = border_edge(view, w->window, event->window, event->x, event->y);
    if (edge != w->pointer_edge) {
        w->pointer_edge = edge;
        set_edge_cursor(view, edge);
    }
    // On an edge the page does not see the pointer, so it never sets a shape of its own there.
    return edge ? TRUE : FALSE;
}

gboolean GtkShell::on_frame_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    auto edge = border_edge(view, w->window, event->window, event->x, event->y);
    if (!edge) return FALSE;
    gtk_window_begin_resize_drag(GTK_WINDOW(w->window), gdk_edge(*edge), static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

// A hidden window is withdrawn; a minimised one iconified. Either is out of sight.
gboolean GtkShell::on_sight_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    constexpr auto kOut = GDK_WINDOW_STATE_WITHDRAWN | GDK_WINDOW_STATE_ICONIFIED;
    const bool in_sight = (event->new_window_state & kOut) == 0;
    if (in_sight == w->in_sight) return FALSE;
    w->in_sight = in_sight;
    guard_c_callback([w, in_sight] {
        if (w->shell->sight_handler_) w->shell->sight_handler_(w->label, in_sight);
        // Out of sight, a transparent page still composited after the screen's compositor went
        // goes to a new process, which paints it on black (GtkShell::follow_screen).
        if (!in_sight && w->shaped && !w->shell->composited_ && !w->black_ground) {
            log::info(log::kLib, "window {} out of sight with no compositor on the screen", w->label);
            w->shell->renew_page(w->label);
        }
    });
    return FALSE;
}

gboolean GtkShell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* w = static_cast<Window*>(data);
    // A maximised or full-screen window has no edges to pull.
    const bool filled = (event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
    if (filled && w->pointer_edge) {
        w->pointer_edge.reset();
        set_edge_cursor(GTK_WIDGET(w->view), std::nullopt);
    }
    return FALSE;
}

}  // namespace orvane::platform
