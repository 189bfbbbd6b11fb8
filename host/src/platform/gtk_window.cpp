// The GTK shell's windows: making them from their options, showing, placing, click-through and
// focus, the monitor a window lies on, close requests, and the shell operations the title bar calls.
#include <gdk/gdkx.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/log.hpp"
#include "core/panic.hpp"
#include "platform/gtk_shell.hpp"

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
    if (o.transparent) {
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->window))) {
            gtk_widget_set_visual(w->window, rgba);
        }
        gtk_widget_set_app_paintable(w->window, TRUE);
    }
    g_signal_connect(w->window, "delete-event", G_CALLBACK(&GtkShell::on_delete), w.get());
    g_signal_connect(w->window, "configure-event", G_CALLBACK(&GtkShell::on_configure), w.get());

    attach_web_view(*w, o);
    // Realised now, so the window has its native id before it is first shown.
    gtk_widget_realize(w->window);
    {
        std::lock_guard lock(native_mutex_);
        native_ids_[o.label] = x11_id(w->window);
    }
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
}

void GtkShell::unminimize(std::string_view label) {
    if (auto* w = find(label)) gtk_window_deiconify(GTK_WINDOW(w->window));
}

void GtkShell::focus(std::string_view label) {
    if (auto* w = find(label)) gtk_window_present(GTK_WINDOW(w->window));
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

CommandResult GtkShell::shell_operation(Window& w, std::string_view op) {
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
        if (gtk_window_is_maximized(win)) {
            gtk_window_unmaximize(win);
        } else {
            gtk_window_maximize(win);
        }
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
    // "listen", "unlisten" and "resized" live in the page's bridge script.
    return std::unexpected("shell operation " + std::string(op) + " is not available here");
}

void GtkShell::start_drag(Window& w) {
    GdkWindow* gdk = gtk_widget_get_window(w.window);
    if (!gdk) return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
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
        w->shell->emit(w->label, "shell://resized",
                       "{\"width\":" + std::to_string(event->width) + ",\"height\":" + std::to_string(event->height) +
                           "}");
    }
    return FALSE;
}

}  // namespace orvane::platform
