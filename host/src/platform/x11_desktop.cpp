// X11 implementation of the window system and the keyboard.
#include "platform/x11_desktop.hpp"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <map>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "core/panic.hpp"
#include "platform/fd_wait.hpp"
#include "platform/files.hpp"
#include "platform/x11_api.hpp"

namespace orvane::platform {

namespace {

// Errors on the private connections (a window that vanished between two queries) are expected
// and answered by the failing call's status; errors on GDK's connection go to GDK.
std::atomic<Display*> g_private_display{nullptr};
std::atomic<Display*> g_events_display{nullptr};
XErrorHandler g_previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    if (display == g_private_display.load() || display == g_events_display.load()) return 0;
    return g_previous_handler ? g_previous_handler(display, error) : 0;
}

// A process's command line or status: the kernel caps both well below this.
std::optional<std::string> read_file(const std::string& path) {
    auto text = read_regular_file(path, 4 * 1024 * 1024);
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

std::int64_t overlap(const ScreenRect& a, const ScreenRect& b) {
    std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

std::int64_t centre_distance(const ScreenRect& a, const ScreenRect& b) {
    std::int64_t dx = (std::int64_t{a.left} + a.right) - (std::int64_t{b.left} + b.right);
    std::int64_t dy = (std::int64_t{a.top} + a.bottom) - (std::int64_t{b.top} + b.bottom);
    return dx * dx + dy * dy;
}

class X11Desktop final : public Desktop {
public:
    X11Desktop(const x11::Api& x, GdkDisplay* gdk, Display* own, Display* events)
        : x_(x), gdk_(gdk), own_(own), events_(events) {
        main_ = gdk_x11_display_get_xdisplay(gdk_);
        root_ = DefaultRootWindow(main_);
        g_private_display.store(own_);
        g_events_display.store(events_);
        g_previous_handler = x_.XSetErrorHandler(&on_x_error);
        net_active_window_ = x_.XInternAtom(own_, "_NET_ACTIVE_WINDOW", False);
        net_wm_name_ = x_.XInternAtom(own_, "_NET_WM_NAME", False);
        utf8_string_ = x_.XInternAtom(own_, "UTF8_STRING", False);
        net_frame_extents_ = x_.XInternAtom(own_, "_NET_FRAME_EXTENTS", False);
        if (x_.has_xres) {
            int event_base = 0, error_base = 0;
            has_xres_ = x_.XResQueryExtension(own_, &event_base, &error_base);
        }
        // A change of the active window arrives as an event, so that asking for the window in
        // front between changes costs no round trip to the server, and whoever watches the
        // windows hears of it at once.
        x_.XSelectInput(events_, DefaultRootWindow(events_), PropertyChangeMask);
        select_raw_keys();
        x_.XFlush(events_);
        find_modifier_masks();
        refresh_monitors();
        g_signal_connect(gdk_, "monitor-added", G_CALLBACK(&X11Desktop::on_monitor_signal), this);
        g_signal_connect(gdk_, "monitor-removed", G_CALLBACK(&X11Desktop::on_monitor_signal), this);
        if (GdkScreen* screen = gdk_display_get_default_screen(gdk_)) {
            g_signal_connect(screen, "size-changed", G_CALLBACK(&X11Desktop::on_screen_signal), this);
            g_signal_connect(screen, "monitors-changed", G_CALLBACK(&X11Desktop::on_screen_signal), this);
        }
        gdk_window_add_filter(nullptr, &X11Desktop::on_event, this);
        events_thread_ = spawn_named_thread("x-events", [this](std::stop_token stop) { pump_events(stop); });
    }

    ~X11Desktop() override {
        events_thread_.request_stop();
        events_thread_.join();
        gdk_window_remove_filter(nullptr, &X11Desktop::on_event, this);
        g_signal_handlers_disconnect_by_data(gdk_, this);
        if (GdkScreen* screen = gdk_display_get_default_screen(gdk_)) g_signal_handlers_disconnect_by_data(screen, this);
        (void)unregister_all();
        std::lock_guard lock(own_mutex_);
        g_private_display.store(nullptr);
        x_.XCloseDisplay(own_);
        std::lock_guard events_lock(events_mutex_);
        g_events_display.store(nullptr);
        x_.XCloseDisplay(events_);
    }

    // ---- window system: queries ----------------------------------------------------------

    std::uint64_t foreground_window() override {
        std::lock_guard lock(own_mutex_);
        drain_events();
        auto now = std::chrono::steady_clock::now();
        bool stale = foreground_stale_.exchange(false);
        if (!stale && now - foreground_read_at_ < kForegroundRecheck) return foreground_;
        foreground_read_at_ = now;
        Window focus = 0;
        int revert = 0;
        x_.XGetInputFocus(own_, &focus, &revert);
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

    std::uint64_t read_foreground(Window focus) {
        if (focus > PointerRoot) {
            if (focus != cached_focus_) {
                cached_focus_ = focus;
                cached_unmanaged_ = unmanaged_top_level(focus);
            }
            if (cached_unmanaged_) return cached_unmanaged_;
        }
        auto active = cardinals(root_, net_active_window_, XA_WINDOW, 1);
        return active.empty() ? 0 : active[0];
    }

    std::uint32_t window_process_id(std::uint64_t window) override {
        if (!has_xres_ || window == 0) return 0;
        std::lock_guard lock(own_mutex_);
        if (auto known = process_ids_.find(window); known != process_ids_.end()) return known->second;
        std::uint32_t pid = query_process_id(window);
        process_ids_.emplace(window, pid);
        return pid;
    }

    std::uint32_t query_process_id(Window window) {
        XResClientIdSpec client{static_cast<XID>(window), XRES_CLIENT_ID_PID_MASK};
        x11::ClientIds ids(x_);
        if (x_.XResQueryClientIds(own_, 1, &client, &ids.count, &ids.values) != Success) return 0;
        std::uint32_t pid = 0;
        for (long i = 0; i < ids.count; ++i) {
            pid_t p = x_.XResGetClientPid(&ids.values[i]);
            if (p > 0) pid = static_cast<std::uint32_t>(p);
        }
        return pid;
    }

    std::optional<std::string> process_image_path(std::uint32_t pid) override {
        if (pid == 0) return std::nullopt;
        {
            std::lock_guard lock(own_mutex_);
            if (auto known = images_.find(pid); known != images_.end()) return known->second;
        }
        auto base = "/proc/" + std::to_string(pid);
        std::optional<std::string> image = read_link(base + "/exe");
        if (image && is_windows_loader(*image)) image = resolve_image_path(*image, read_file(base + "/cmdline").value_or(""));
        std::lock_guard lock(own_mutex_);
        images_.emplace(pid, image);
        return image;
    }

    Elevation process_elevation(std::uint32_t pid) override {
        if (pid == 0) return Elevation::unknown;
        auto status = read_file("/proc/" + std::to_string(pid) + "/status");
        if (!status) return Elevation::unknown;
        auto uid = effective_uid(*status);
        if (!uid) return Elevation::unknown;
        return *uid == 0 ? Elevation::yes : Elevation::no;
    }

    WindowNames window_names(std::uint64_t window) override {
        WindowNames names;
        if (window == 0) return names;
        std::lock_guard lock(own_mutex_);
        XClassHint hint{};
        if (x_.XGetClassHint(own_, window, &hint)) {
            x11::Ptr<char> name(hint.res_name, {&x_}), class_name(hint.res_class, {&x_});
            if (class_name) names.class_name = class_name.get();
        }
        if (auto title = text_property(window, net_wm_name_, utf8_string_)) {
            names.title = std::move(*title);
        } else if (auto old = text_property(window, XA_WM_NAME, XA_STRING)) {
            names.title = latin1_to_utf8(*old);
        }
        return names;
    }

    std::optional<ScreenRect> client_rect(std::uint64_t window) override {
        if (window == 0) return std::nullopt;
        std::lock_guard lock(own_mutex_);
        drain_events();
        if (auto known = rects_.find(window); known != rects_.end()) return known->second;
        // A move or resize of the window (or of its frame, which the window manager announces to
        // the window) arrives as an event and drops the kept rectangle.
        if (watched_.insert(window).second) select_structure(window);
        auto rect = client_rect_locked(window);
        if (rect) rects_.emplace(window, *rect);
        return rect;
    }

    std::optional<WindowLayout> window_layout(std::uint64_t window) override {
        if (window == 0) return std::nullopt;
        std::optional<ScreenRect> client;
        std::vector<unsigned long> extents;
        {
            std::lock_guard lock(own_mutex_);
            client = client_rect_locked(window);
            if (!client) return std::nullopt;
            extents = cardinals(window, net_frame_extents_, XA_CARDINAL, 4);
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
        auto monitor = nearest_monitor(layout.window);
        if (!monitor) return std::nullopt;
        layout.monitor = *monitor;
        return layout;
    }

    std::optional<ScreenRect> monitor_rect(std::uint64_t window) override {
        auto rect = client_rect(window);
        if (!rect) return std::nullopt;
        return nearest_monitor(*rect);
    }

    // ---- window system: focus (main thread) ----------------------------------------------

    void focus_window(std::uint64_t window) override {
        if (window == 0) return;
        gdk_x11_display_error_trap_push(gdk_);
        x_.XSetInputFocus(main_, window, RevertToParent, CurrentTime);
        // The foreground is read on another connection: only once the server has handled the
        // change may the next read look again, or it would keep the old focus for a second.
        x_.XSync(main_, False);
        gdk_x11_display_error_trap_pop_ignored(gdk_);
        foreground_stale_.store(true);
        // No window manager announces the focus of a window it does not manage.
        window_watchers_.wake_all();
    }

    void activate_window(std::uint64_t window) override {
        if (window == 0) return;
        foreground_stale_.store(true);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = x_.XInternAtom(main_, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // the request comes from a pager-like tool, on the user's behalf
        event.xclient.data.l[1] = CurrentTime;
        gdk_x11_display_error_trap_push(gdk_);
        x_.XSendEvent(main_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x_.XFlush(main_);
        gdk_x11_display_error_trap_pop_ignored(gdk_);
        window_watchers_.wake_all();
    }

    bool watch_windows(WakeSignal& wake) override {
        window_watchers_.add(wake);
        return true;
    }
    void unwatch_windows(WakeSignal& wake) override { window_watchers_.remove(wake); }

    // ---- keyboard ------------------------------------------------------------------------

    KeysDown keys_down() override {
        std::lock_guard lock(own_mutex_);
        drain_events();
        if (!key_codes_ready_) load_key_codes();
        // With raw key events the state is kept from them, and read from the server only now and
        // then in case one was missed; without them, at every look.
        auto now = std::chrono::steady_clock::now();
        if (!raw_keys_ || now - keymap_read_at_ >= kKeymapRecheck) {
            x_.XQueryKeymap(own_, keymap_.data());
            read_buttons();
            keymap_read_at_ = now;
        }
        KeysDown down;
        for (std::size_t vk = 0; vk < key_codes_.size(); ++vk) {
            for (KeyCode code : key_codes_[vk]) {
                if (keymap_[code / 8] & (1 << (code % 8))) {
                    down.set(vk);
                    break;
                }
            }
            if (unsigned button = mouse_button_for_virtual_key(static_cast<std::uint32_t>(vk))) {
                if (buttons_ & (1u << button)) down.set(vk);
            }
        }
        return down;
    }

    bool watch_keys(WakeSignal& wake) override {
        // Without raw key events a change is seen only by looking: the caller has to poll.
        if (!raw_keys_) return false;
        key_watchers_.add(wake);
        return true;
    }
    void unwatch_keys(WakeSignal& wake) override { key_watchers_.remove(wake); }

    bool is_registered(const Shortcut& shortcut) override { return find_grab(shortcut) != grabs_.end(); }

    std::expected<void, std::string> register_shortcut(const Shortcut& shortcut) override {
        if (is_registered(shortcut)) return std::unexpected(std::string("the shortcut is registered already"));
        KeyCode code = x_.XKeysymToKeycode(main_, shortcut.key);
        if (code == 0) return std::unexpected(std::string("the key is not on this keyboard"));
        Grab grab{shortcut, code, x_mask(shortcut.modifiers)};
        gdk_x11_display_error_trap_push(gdk_);
        for (unsigned extra : lock_variants()) {
            x_.XGrabKey(main_, code, grab.mask | extra, root_, False, GrabModeAsync, GrabModeAsync);
        }
        x_.XSync(main_, False);
        int error = gdk_x11_display_error_trap_pop(gdk_);
        if (error != 0) {
            ungrab(grab);
            if (error == BadAccess) return std::unexpected(std::string("the combination is held by another program"));
            return std::unexpected("X error " + std::to_string(error));
        }
        grabs_.push_back(grab);
        return {};
    }

    std::expected<void, std::string> unregister_shortcut(const Shortcut& shortcut) override {
        auto it = find_grab(shortcut);
        if (it == grabs_.end()) return std::unexpected(std::string("the shortcut is not registered"));
        ungrab(*it);
        grabs_.erase(it);
        return {};
    }

    std::expected<void, std::string> unregister_all() override {
        for (const auto& grab : grabs_) ungrab(grab);
        grabs_.clear();
        return {};
    }

    void set_shortcut_handler(std::function<void(const Shortcut&, ShortcutState)> handler) override {
        handler_ = std::move(handler);
    }

private:
    struct Grab {
        Shortcut shortcut;
        KeyCode code = 0;
        unsigned mask = 0;
    };

    std::vector<Grab>::iterator find_grab(const Shortcut& shortcut) {
        return std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.shortcut == shortcut; });
    }

    unsigned x_mask(std::uint32_t modifiers) const {
        unsigned mask = 0;
        if (modifiers & modifier::ctrl) mask |= ControlMask;
        if (modifiers & modifier::shift) mask |= ShiftMask;
        if (modifiers & modifier::alt) mask |= alt_mask_;
        if (modifiers & modifier::super) mask |= super_mask_;
        return mask;
    }

    // A grab holds whatever the state of Caps Lock and Num Lock.
    std::vector<unsigned> lock_variants() const {
        std::vector<unsigned> v{0, LockMask};
        if (numlock_mask_) {
            v.push_back(numlock_mask_);
            v.push_back(numlock_mask_ | LockMask);
        }
        return v;
    }

    void ungrab(const Grab& grab) {
        gdk_x11_display_error_trap_push(gdk_);
        for (unsigned extra : lock_variants()) x_.XUngrabKey(main_, grab.code, grab.mask | extra, root_);
        x_.XFlush(main_);
        gdk_x11_display_error_trap_pop_ignored(gdk_);
    }

    void find_modifier_masks() {
        alt_mask_ = Mod1Mask;
        super_mask_ = Mod4Mask;
        x11::ModifiermapPtr map(x_.XGetModifierMapping(main_), {&x_});
        if (!map) return;
        KeyCode num_lock = x_.XKeysymToKeycode(main_, XK_Num_Lock);
        KeyCode alt = x_.XKeysymToKeycode(main_, XK_Alt_L);
        KeyCode super = x_.XKeysymToKeycode(main_, XK_Super_L);
        for (int m = 0; m < 8; ++m) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                KeyCode code = map->modifiermap[m * map->max_keypermod + k];
                if (code == 0) continue;
                if (code == num_lock) numlock_mask_ = 1u << m;
                if (code == alt && m >= 3) alt_mask_ = 1u << m;
                if (code == super && m >= 3) super_mask_ = 1u << m;
            }
        }
    }

    // Runs on the main thread for every X event GDK reads.
    static GdkFilterReturn on_event(GdkXEvent* native, GdkEvent*, gpointer self) {
        auto* desktop = static_cast<X11Desktop*>(self);
        auto* event = static_cast<XEvent*>(native);
        if ((event->type != KeyPress && event->type != KeyRelease) || event->xkey.window != desktop->root_) {
            return GDK_FILTER_CONTINUE;
        }
        return guard_c_callback([&] { return desktop->on_key(event->xkey); });
    }

    GdkFilterReturn on_key(const XKeyEvent& key) {
        unsigned relevant = ShiftMask | ControlMask | alt_mask_ | super_mask_;
        auto code = static_cast<KeyCode>(key.keycode);
        if (key.type == KeyPress) {
            auto it = std::find_if(grabs_.begin(), grabs_.end(),
                                   [&](const Grab& g) { return g.code == code && g.mask == (key.state & relevant); });
            if (it == grabs_.end()) return GDK_FILTER_CONTINUE;
            // A key held down repeats its press; only the first one counts.
            if (!keys_held_.insert(code).second) return GDK_FILTER_REMOVE;
            Shortcut shortcut = it->shortcut;
            held_shortcuts_[code] = shortcut;
            if (handler_) handler_(shortcut, ShortcutState::pressed);
            return GDK_FILTER_REMOVE;
        }
        if (!keys_held_.erase(code)) return GDK_FILTER_CONTINUE;
        auto held = held_shortcuts_.find(code);
        if (held == held_shortcuts_.end()) return GDK_FILTER_REMOVE;
        Shortcut shortcut = held->second;
        held_shortcuts_.erase(held);
        if (handler_) handler_(shortcut, ShortcutState::released);
        return GDK_FILTER_REMOVE;
    }

    // ---- private connection (own_mutex_ held) --------------------------------------------

    // Reads what the server sent on the query connection without waiting for more (only a change
    // of the keyboard mapping arrives there); looks at most every few milliseconds, as a pass asks
    // several questions in a row.
    void drain_events() {
        auto now = std::chrono::steady_clock::now();
        if (now - drained_at_ < kDrainInterval) return;
        drained_at_ = now;
        while (x_.XEventsQueued(own_, QueuedAfterReading) > 0) {
            XEvent event;
            x_.XNextEvent(own_, &event);
            if (event.type == MappingNotify) {
                x_.XRefreshKeyboardMapping(&event.xmapping);
                key_codes_ready_ = false;
            }
        }
    }

    // ---- the events connection -----------------------------------------------------------

    // What an event on the events connection said, read off it before the query lock is taken.
    struct SeenEvent {
        int type = 0;
        Window window = 0;
        Atom atom = 0;
        int xi_type = 0;  // a raw XInput 2 event's type
        int detail = 0;   // its key code or button
    };

    // The events thread: asleep until the server sends something, or until a query connection
    // asked for more events (select_structure), or the desktop ends.
    void pump_events(std::stop_token stop) {
        StopFd stopped(stop);
        do {
            (void)more_selected_.take();
            apply_events(read_events());
        } while (stopped.wait_readable({ConnectionNumber(events_), more_selected_.fd()}));
    }

    std::vector<SeenEvent> read_events() {
        std::vector<SeenEvent> seen;
        std::lock_guard lock(events_mutex_);
        while (x_.XEventsQueued(events_, QueuedAfterReading) > 0) {
            XEvent event;
            x_.XNextEvent(events_, &event);
            SeenEvent e{event.type, event.xany.window};
            if (event.type == PropertyNotify) {
                e.atom = event.xproperty.atom;
            } else if (event.type == GenericEvent) {
                if (event.xcookie.extension != xi_opcode_) continue;
                x11::EventData data(x_, events_, event.xcookie);
                if (!data) continue;
                e.xi_type = event.xcookie.evtype;
                e.detail = static_cast<const XIRawEvent*>(event.xcookie.data)->detail;
            }
            seen.push_back(e);
        }
        return seen;
    }

    void apply_events(const std::vector<SeenEvent>& seen) {
        bool windows = false, keys = false;
        {
            std::lock_guard lock(own_mutex_);
            for (const auto& e : seen) {
                switch (e.type) {
                    case PropertyNotify:
                        if (e.atom == net_active_window_) {
                            foreground_stale_.store(true);
                            windows = true;
                        }
                        break;
                    case ConfigureNotify:
                    case GravityNotify:
                    case ReparentNotify:
                    case UnmapNotify:
                    case MapNotify:
                        rects_.erase(e.window);
                        windows = true;
                        break;
                    case DestroyNotify:
                        rects_.erase(e.window);
                        watched_.erase(e.window);
                        windows = true;
                        break;
                    case MappingNotify:
                        key_codes_ready_ = false;
                        keys = true;
                        break;
                    case GenericEvent:
                        keys = apply_raw_event(e) || keys;
                        break;
                    default:
                        break;
                }
            }
        }
        if (windows) window_watchers_.wake_all();
        if (keys) key_watchers_.wake_all();
    }

    // A raw key or button event into the kept state (own_mutex_ held); whether it was one.
    bool apply_raw_event(const SeenEvent& e) {
        if (e.detail >= 0 && e.detail < 256 && (e.xi_type == XI_RawKeyPress || e.xi_type == XI_RawKeyRelease)) {
            auto code = static_cast<unsigned>(e.detail);
            char bit = static_cast<char>(1 << (code % 8));
            if (e.xi_type == XI_RawKeyPress) keymap_[code / 8] |= bit;
            else keymap_[code / 8] &= static_cast<char>(~bit);
            return true;
        }
        if (e.detail > 0 && e.detail < 32 && (e.xi_type == XI_RawButtonPress || e.xi_type == XI_RawButtonRelease)) {
            const auto bit = 1u << static_cast<unsigned>(e.detail);
            if (e.xi_type == XI_RawButtonPress) buttons_ |= bit;
            else buttons_ &= ~bit;
            return true;
        }
        return false;
    }

    // Structure events of one more window (own_mutex_ held). Synchronised, so no change made
    // after the caller's next query is missed; the events thread then looks again, as the sync
    // may have read events off the connection.
    void select_structure(Window window) {
        {
            std::lock_guard lock(events_mutex_);
            x_.XSelectInput(events_, window, StructureNotifyMask);
            x_.XSync(events_, False);
        }
        more_selected_.raise();
    }

    // Raw key events of every keyboard, whichever window has the focus.
    void select_raw_keys() {
        if (!x_.has_xi) return;
        int event_base = 0, error_base = 0;
        if (!x_.XQueryExtension(events_, "XInputExtension", &xi_opcode_, &event_base, &error_base)) return;
        int major = 2, minor = 2;
        if (x_.XIQueryVersion(events_, &major, &minor) != Success) return;
        // The query connection reads the pointer's buttons with XInput 2 requests.
        major = 2;
        minor = 2;
        if (x_.XIQueryVersion(own_, &major, &minor) != Success) return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        // Mouse buttons by XInput 2: the core pointer state knows buttons 1 to 5 only, and
        // push-to-talk is often a side button (8 or 9).
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
        raw_keys_ = x_.XISelectEvents(events_, DefaultRootWindow(events_), &mask, 1) == Success;
    }

    // The client pointer's buttons, as the server has them now.
    void read_buttons() {
        if (!x_.has_xi) return;
        int device = 0;
        if (!x_.XIGetClientPointer(own_, None, &device)) return;
        Window root = 0, child = 0;
        double rx = 0, ry = 0, wx = 0, wy = 0;
        XIButtonState state{};
        XIModifierState mods{};
        XIGroupState group{};
        if (!x_.XIQueryPointer(own_, device, DefaultRootWindow(own_), &root, &child, &rx, &ry, &wx, &wy, &state,
                               &mods, &group)) {
            return;
        }
        x11::Ptr<unsigned char> mask(state.mask, {&x_});
        std::uint32_t held = 0;
        for (int b = 1; b < 32 && b < state.mask_len * 8; ++b) {
            if (XIMaskIsSet(state.mask, b)) held |= 1u << b;
        }
        buttons_ = held;
    }

    void load_key_codes() {
        for (std::uint32_t vk = 0; vk < key_codes_.size(); ++vk) {
            key_codes_[vk].clear();
            for (std::uint32_t sym : keysyms_for_virtual_key(vk)) {
                if (KeyCode code = x_.XKeysymToKeycode(own_, sym)) key_codes_[vk].push_back(code);
            }
        }
        key_codes_ready_ = true;
    }

    std::vector<unsigned long> cardinals(Window window, Atom property, Atom type, long count) {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* raw = nullptr;
        std::vector<unsigned long> out;
        int status = x_.XGetWindowProperty(own_, window, property, 0, count, False, type, &actual, &format, &items,
                                           &after, &raw);
        x11::Ptr<unsigned char> data(raw, {&x_});
        if (status == Success && data && actual == type && format == 32) {
            auto* values = reinterpret_cast<unsigned long*>(data.get());
            out.assign(values, values + items);
        }
        return out;
    }

    std::optional<std::string> text_property(Window window, Atom property, Atom type) {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* raw = nullptr;
        std::optional<std::string> out;
        int status = x_.XGetWindowProperty(own_, window, property, 0, 1024, False, type, &actual, &format, &items,
                                           &after, &raw);
        x11::Ptr<unsigned char> data(raw, {&x_});
        if (status == Success && data && actual == type && format == 8) {
            out.emplace(reinterpret_cast<const char*>(data.get()), items);
        }
        return out;
    }

    std::optional<ScreenRect> client_rect_locked(Window window) {
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!x_.XGetGeometry(own_, window, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
        int sx = 0, sy = 0;
        if (!x_.XTranslateCoordinates(own_, window, root_, 0, 0, &sx, &sy, &child)) return std::nullopt;
        return ScreenRect{sx, sy, sx + static_cast<std::int32_t>(width), sy + static_cast<std::int32_t>(height)};
    }

    // The top-level window (a child of the root) that holds `window`, when the window manager
    // does not manage it; 0 otherwise.
    Window unmanaged_top_level(Window window) {
        for (int depth = 0; depth < 32; ++depth) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!x_.XQueryTree(own_, window, &root, &parent, &children, &count)) return 0;
            x11::Ptr<Window> held(children, {&x_});  // only the parent is needed
            if (parent == 0) return 0;
            if (parent == root) {
                XWindowAttributes attributes{};
                if (!x_.XGetWindowAttributes(own_, window, &attributes)) return 0;
                return attributes.override_redirect ? window : 0;
            }
            window = parent;
        }
        return 0;
    }

    // ---- monitors ------------------------------------------------------------------------

    static void on_monitor_signal(GdkDisplay*, GdkMonitor*, gpointer self) {
        guard_c_callback([self] { static_cast<X11Desktop*>(self)->refresh_monitors(); });
    }
    static void on_screen_signal(GdkScreen*, gpointer self) {
        guard_c_callback([self] { static_cast<X11Desktop*>(self)->refresh_monitors(); });
    }

    void refresh_monitors() {
        std::vector<ScreenRect> monitors;
        int n = gdk_display_get_n_monitors(gdk_);
        for (int i = 0; i < n; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(gdk_, i);
            if (!monitor) continue;
            GdkRectangle g{};
            gdk_monitor_get_geometry(monitor, &g);
            int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
            monitors.push_back({g.x * scale, g.y * scale, (g.x + g.width) * scale, (g.y + g.height) * scale});
        }
        std::lock_guard lock(monitors_mutex_);
        monitors_ = std::move(monitors);
    }

    std::optional<ScreenRect> nearest_monitor(const ScreenRect& rect) {
        std::lock_guard lock(monitors_mutex_);
        const ScreenRect* best = nullptr;
        std::int64_t best_overlap = 0;
        for (const auto& m : monitors_) {
            if (auto o = overlap(rect, m); o > best_overlap) {
                best_overlap = o;
                best = &m;
            }
        }
        if (!best) {
            std::int64_t best_distance = 0;
            for (const auto& m : monitors_) {
                if (auto d = centre_distance(rect, m); !best || d < best_distance) {
                    best_distance = d;
                    best = &m;
                }
            }
        }
        return best ? std::optional(*best) : std::nullopt;
    }

    const x11::Api& x_;
    GdkDisplay* gdk_;
    Display* main_ = nullptr;  // GDK's connection, main thread only
    Window root_ = 0;

    std::mutex own_mutex_;
    Display* own_;  // the private connection for queries
    // The connection that only listens, so that its descriptor is readable exactly when an
    // event arrives; Xlib calls on it under events_mutex_, its events applied under own_mutex_.
    std::mutex events_mutex_;
    Display* events_;
    EventFd more_selected_;
    std::jthread events_thread_;
    WakeSignals window_watchers_;
    WakeSignals key_watchers_;
    Atom net_active_window_ = 0, net_wm_name_ = 0, utf8_string_ = 0, net_frame_extents_ = 0;
    bool has_xres_ = false;
    Window cached_focus_ = 0;
    Window cached_unmanaged_ = 0;
    // The window in front as last read, read again when the window manager names another one,
    // when this program hands the focus over, and when the keyboard focus is found elsewhere at a
    // look at least a second after the last (a focus change that no window manager announced).
    static constexpr std::chrono::milliseconds kForegroundRecheck{1000};
    std::atomic<bool> foreground_stale_{true};
    std::chrono::steady_clock::time_point foreground_read_at_{};
    Window foreground_ = 0;
    Window focus_at_read_ = 0;
    std::map<Window, std::uint32_t> process_ids_;
    std::map<std::uint32_t, std::optional<std::string>> images_;
    std::map<Window, ScreenRect> rects_;
    std::set<Window> watched_;
    std::array<std::vector<KeyCode>, 256> key_codes_;
    static constexpr std::chrono::milliseconds kKeymapRecheck{1000};
    static constexpr std::chrono::milliseconds kDrainInterval{5};
    std::chrono::steady_clock::time_point drained_at_{};
    bool raw_keys_ = false;
    int xi_opcode_ = 0;
    std::array<char, 32> keymap_{};
    std::uint32_t buttons_ = 0;  // bit n: pointer button n held
    std::chrono::steady_clock::time_point keymap_read_at_{};
    bool key_codes_ready_ = false;

    std::mutex monitors_mutex_;
    std::vector<ScreenRect> monitors_;

    unsigned alt_mask_ = Mod1Mask, super_mask_ = Mod4Mask, numlock_mask_ = 0;
    std::vector<Grab> grabs_;
    std::set<KeyCode> keys_held_;
    std::map<KeyCode, Shortcut> held_shortcuts_;
    std::function<void(const Shortcut&, ShortcutState)> handler_;
};

}  // namespace

std::expected<std::unique_ptr<Desktop>, std::string> open_x11_desktop() {
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return std::unexpected(std::string("the display is not an X11 display"));
    const x11::Api* x = x11::api();
    if (!x) return std::unexpected(std::string("libX11 is not available"));
    Display* own = x->XOpenDisplay(gdk_display_get_name(gdk));
    if (!own) return std::unexpected(std::string("cannot open a second connection to the display"));
    Display* events = x->XOpenDisplay(gdk_display_get_name(gdk));
    if (!events) {
        x->XCloseDisplay(own);
        return std::unexpected(std::string("cannot open a connection to the display for its events"));
    }
    return std::make_unique<X11Desktop>(*x, gdk, own, events);
}

}  // namespace orvane::platform
