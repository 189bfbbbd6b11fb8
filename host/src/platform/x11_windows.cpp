#include "platform/x11_windows.hpp"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <X11/Xatom.h>

#include <array>
#include <climits>
#include <optional>

#include "platform/files.hpp"
#include "platform/x11_front.hpp"

namespace orvane::platform::x11 {

namespace {

// A process's command line or status: the kernel caps both well below this. The process may be
// another user's (an elevated game is one).
std::optional<std::string> read_file(const std::string& path) {
    auto text = platform::read_file(path, {.max_bytes = 4 * 1024 * 1024, .any_owner = true});
    if (!text) return std::nullopt;
    return std::move(*text);
}

std::optional<std::string> read_link(const std::string& path) {
    std::string buffer(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

std::string latin1_to_utf8(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The window tree as the query connection reads it (query lock held).
class QueriedTree final : public WindowTree {
public:
    QueriedTree(const Api& x, Display* display, Atom wm_state) : x_(x), display_(display), wm_state_(wm_state) {}

    std::optional<Window> parent(Window window) override {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!x_.XQueryTree(display_, window, &root, &parent, &children, &count)) return std::nullopt;
        Ptr<Window> held(children, {&x_});
        return parent;
    }
    std::vector<Window> children(Window window) override {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!x_.XQueryTree(display_, window, &root, &parent, &children, &count)) return {};
        Ptr<Window> held(children, {&x_});
        return children ? std::vector<Window>(children, children + count) : std::vector<Window>{};
    }
    bool override_redirect(Window window) override {
        XWindowAttributes attributes{};
        return x_.XGetWindowAttributes(display_, window, &attributes) && attributes.override_redirect;
    }
    bool has_wm_state(Window window) override {
        Atom actual = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* raw = nullptr;
        int status = x_.XGetWindowProperty(display_, window, wm_state_, 0, 0, False, AnyPropertyType, &actual, &format,
                                           &items, &after, &raw);
        Ptr<unsigned char> data(raw, {&x_});
        return status == Success && actual != None;
    }

private:
    const Api& x_;
    Display* display_;
    Atom wm_state_;
};

}  // namespace

Windows::Windows(const Api& x, GdkDisplay* gdk, Queries& queries, Events& events, const Monitors& monitors)
    : x_(x), gdk_(gdk), main_(gdk_x11_display_get_xdisplay(gdk)), queries_(queries), events_(events),
      monitors_(monitors) {
    Display* own = queries_.display();
    net_active_window_ = x_.XInternAtom(own, "_NET_ACTIVE_WINDOW", False);
    net_wm_name_ = x_.XInternAtom(own, "_NET_WM_NAME", False);
    utf8_string_ = x_.XInternAtom(own, "UTF8_STRING", False);
    net_frame_extents_ = x_.XInternAtom(own, "_NET_FRAME_EXTENTS", False);
    wm_state_ = x_.XInternAtom(own, "WM_STATE", False);
    if (x_.has_xres) {
        int event_base = 0, error_base = 0;
        has_xres_ = x_.XResQueryExtension(own, &event_base, &error_base);
    }
    int event_base = 0, error_base = 0;
    if (!x_.XQueryExtension(main_, "XInputExtension", &xi_opcode_, &event_base, &error_base)) xi_opcode_ = 0;
    gdk_window_add_filter(nullptr, &Windows::on_event, this);
}

Windows::~Windows() { gdk_window_remove_filter(nullptr, &Windows::on_event, this); }

// GDK reads the keyboard and the pointer through XInput 2; the passive grabs of the shortcuts
// still bring core key events to the root window.
GdkFilterReturn Windows::on_event(GdkXEvent* native, GdkEvent*, gpointer self) {
    auto* windows = static_cast<Windows*>(self);
    auto* event = static_cast<XEvent*>(native);
    std::optional<Time> time;
    switch (event->type) {
        case KeyPress:
        case KeyRelease: time = event->xkey.time; break;
        case ButtonPress:
        case ButtonRelease: time = event->xbutton.time; break;
        case GenericEvent: {
            const XGenericEventCookie& cookie = event->xcookie;
            if (!windows->xi_opcode_ || cookie.extension != windows->xi_opcode_ || !cookie.data) break;
            if (cookie.evtype == XI_KeyPress || cookie.evtype == XI_KeyRelease || cookie.evtype == XI_ButtonPress ||
                cookie.evtype == XI_ButtonRelease) {
                time = static_cast<const XIDeviceEvent*>(cookie.data)->time;
            }
            break;
        }
        default: break;
    }
    if (time) {
        windows->input_time_ = *time;
        windows->input_since_focus_ = true;
    }
    return GDK_FILTER_CONTINUE;
}

// ---- queries ---------------------------------------------------------------------------------

std::uint64_t Windows::foreground_window() {
    auto lock = queries_.lock();
    queries_.drain();
    auto now = std::chrono::steady_clock::now();
    bool stale = foreground_stale_.exchange(false);
    if (!stale && now - foreground_read_at_ < kForegroundRecheck) return foreground_;
    foreground_read_at_ = now;
    Window focus = 0;
    int revert = 0;
    x_.XGetInputFocus(queries_.display(), &focus, &revert);
    // Unannounced, only a change of the keyboard focus can bring another window to the front.
    // The same window's process may have run another program meanwhile: that is read again.
    if (!stale && focus == focus_at_read_) {
        images_.clear();
        return foreground_;
    }
    focus_at_read_ = focus;
    // What is known about windows and processes is read again with the window in front.
    process_ids_.clear();
    images_.clear();
    rects_.clear();
    foreground_ = read_foreground(focus);
    return foreground_;
}

std::uint64_t Windows::read_foreground(Window focus) {
    FocusPlace place;
    if (focus > PointerRoot) {
        QueriedTree tree(x_, queries_.display(), wm_state_);
        place = place_focus(tree, queries_.root(), focus);
    }
    auto active = queries_.cardinals(queries_.root(), net_active_window_, XA_WINDOW, 1);
    return window_in_front(place, active.empty() ? 0 : active[0]);
}

std::uint32_t Windows::window_process_id(std::uint64_t window) {
    if (!has_xres_ || window == 0) return 0;
    auto lock = queries_.lock();
    if (auto known = process_ids_.find(window); known != process_ids_.end()) return known->second;
    std::uint32_t pid = query_process_id(window);
    process_ids_.emplace(window, pid);
    return pid;
}

std::uint32_t Windows::query_process_id(Window window) {
    XResClientIdSpec client{static_cast<XID>(window), XRES_CLIENT_ID_PID_MASK};
    ClientIds ids(x_);
    if (x_.XResQueryClientIds(queries_.display(), 1, &client, &ids.count, &ids.values) != Success) return 0;
    std::uint32_t pid = 0;
    for (long i = 0; i < ids.count; ++i) {
        pid_t p = x_.XResGetClientPid(&ids.values[i]);
        if (p > 0) pid = static_cast<std::uint32_t>(p);
    }
    return pid;
}

std::optional<std::string> Windows::process_image_path(std::uint32_t pid) {
    if (pid == 0) return std::nullopt;
    {
        auto lock = queries_.lock();
        if (auto known = images_.find(pid); known != images_.end()) return known->second;
    }
    auto base = "/proc/" + std::to_string(pid);
    std::optional<std::string> image = read_link(base + "/exe");
    if (image && is_windows_loader(*image)) image = resolve_image_path(*image, read_file(base + "/cmdline").value_or(""));
    auto lock = queries_.lock();
    images_.emplace(pid, image);
    return image;
}

Elevation Windows::process_elevation(std::uint32_t pid) {
    if (pid == 0) return Elevation::unknown;
    auto status = read_file("/proc/" + std::to_string(pid) + "/status");
    if (!status) return Elevation::unknown;
    auto uid = effective_uid(*status);
    if (!uid) return Elevation::unknown;
    return *uid == 0 ? Elevation::yes : Elevation::no;
}

WindowNames Windows::window_names(std::uint64_t window) {
    WindowNames names;
    if (window == 0) return names;
    auto lock = queries_.lock();
    XClassHint hint{};
    if (x_.XGetClassHint(queries_.display(), window, &hint)) {
        Ptr<char> name(hint.res_name, {&x_}), class_name(hint.res_class, {&x_});
        if (class_name) names.class_name = class_name.get();
    }
    if (auto title = queries_.text_property(window, net_wm_name_, utf8_string_)) {
        names.title = std::move(*title);
    } else if (auto old = queries_.text_property(window, XA_WM_NAME, XA_STRING)) {
        names.title = latin1_to_utf8(*old);
    }
    return names;
}

std::optional<ScreenRect> Windows::client_rect(std::uint64_t window) {
    if (window == 0) return std::nullopt;
    auto lock = queries_.lock();
    queries_.drain();
    if (auto known = rects_.find(window); known != rects_.end()) return known->second;
    // A move or resize of the window (or of its frame, which the window manager announces to
    // the window) arrives as an event and drops the kept rectangle.
    if (watched_.insert(window).second) events_.select_structure(window);
    auto rect = queries_.client_rect(window);
    if (rect) rects_.emplace(window, *rect);
    return rect;
}

std::optional<WindowLayout> Windows::window_layout(std::uint64_t window) {
    if (window == 0) return std::nullopt;
    std::optional<ScreenRect> client;
    std::vector<unsigned long> extents;
    {
        auto lock = queries_.lock();
        client = queries_.client_rect(window);
        if (!client) return std::nullopt;
        extents = queries_.cardinals(window, net_frame_extents_, XA_CARDINAL, 4);
    }
    WindowLayout layout;
    layout.window = *client;
    if (extents.size() == 4) {
        auto [left, right, top, bottom] = std::array{static_cast<std::int32_t>(extents[0]),
                                                     static_cast<std::int32_t>(extents[1]),
                                                     static_cast<std::int32_t>(extents[2]),
                                                     static_cast<std::int32_t>(extents[3])};
        layout.window = {client->left - left, client->top - top, client->right + right, client->bottom + bottom};
        // A title bar makes the frame's top edge thicker than its bottom border.
        layout.caption = top > 0 && top > bottom;
    }
    auto monitor = monitors_.nearest(layout.window);
    if (!monitor) return std::nullopt;
    layout.monitor = *monitor;
    return layout;
}

std::optional<ScreenRect> Windows::monitor_rect(std::uint64_t window) {
    auto rect = client_rect(window);
    if (!rect) return std::nullopt;
    return monitors_.nearest(*rect);
}

// ---- focus (main thread) ---------------------------------------------------------------------

void Windows::focus_window(std::uint64_t window) {
    if (window == 0) return;
    set_focus(window, CurrentTime);
    input_since_focus_ = false;
    // No window manager announces the focus of a window it does not manage.
    watchers_.wake_all();
}

void Windows::set_focus(Window window, Time time) {
    gdk_x11_display_error_trap_push(gdk_);
    x_.XSetInputFocus(main_, window, RevertToParent, time);
    // The foreground is read on another connection: only once the server has handled the
    // change may the next read look again, or it would keep the old focus for a second.
    x_.XSync(main_, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_);
    foreground_stale_.store(true);
}

bool Windows::named_active(Window window) {
    auto lock = queries_.lock();
    auto active = queries_.cardinals(queries_.root(), net_active_window_, XA_WINDOW, 1);
    return !active.empty() && active[0] == window;
}

void Windows::activate_window(std::uint64_t window) {
    if (window == 0) return;
    foreground_stale_.store(true);
    Time time = input_time();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = net_active_window_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // the request comes from a pager-like tool, on the user's behalf
    event.xclient.data.l[1] = static_cast<long>(time);
    gdk_x11_display_error_trap_push(gdk_);
    x_.XSendEvent(main_, DefaultRootWindow(main_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x_.XFlush(main_);
    gdk_x11_display_error_trap_pop_ignored(gdk_);
    // Our own windows take the keyboard unseen by the manager, which so still names the window it
    // had active; asked for that one, many a manager does nothing (awesome, IceWM, bspwm), and
    // the keyboard stays with our window or falls to the root window. The focus is then given
    // straight to the window, as the manager itself would.
    if (named_active(window)) set_focus(window, time);
    watchers_.wake_all();
}

void Windows::confirm_focus(std::uint64_t window) {
    if (window == 0 || !named_active(window)) return;
    Window focus = 0;
    int revert = 0;
    x_.XGetInputFocus(main_, &focus, &revert);
    {
        auto lock = queries_.lock();
        QueriedTree tree(x_, queries_.display(), wm_state_);
        for (Window w = focus; w > PointerRoot && w != queries_.root();) {
            if (w == window) return;
            auto parent = tree.parent(w);
            if (!parent) break;
            w = *parent;
        }
    }
    // The manager moved the keyboard after our hand-over (to a window of its own, or to the root
    // window) while it still names the window active: a time of the player's would lose to that
    // later change.
    set_focus(window, CurrentTime);
    watchers_.wake_all();
}

// ---- events ----------------------------------------------------------------------------------

void Windows::apply(const std::vector<SeenEvent>& seen) {
    bool changed = false;
    {
        auto lock = queries_.lock();
        for (const auto& e : seen) {
            switch (e.type) {
                case PropertyNotify:
                    if (e.atom == net_active_window_) {
                        foreground_stale_.store(true);
                        changed = true;
                    }
                    break;
                case ConfigureNotify:
                case GravityNotify:
                case ReparentNotify:
                case UnmapNotify:
                case MapNotify:
                    rects_.erase(e.window);
                    changed = true;
                    break;
                case DestroyNotify:
                    rects_.erase(e.window);
                    watched_.erase(e.window);
                    changed = true;
                    break;
                default:
                    break;
            }
        }
    }
    if (changed) watchers_.wake_all();
}

}  // namespace orvane::platform::x11
