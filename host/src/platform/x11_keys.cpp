#include "platform/x11_keys.hpp"

#include <gdk/gdkx.h>

#include <X11/keysym.h>

#include <algorithm>

#include "core/panic.hpp"

namespace orvane::platform::x11 {

Keys::Keys(const Api& x, GdkDisplay* gdk, Queries& queries, bool raw_keys)
    : x_(x), gdk_(gdk), main_(gdk_x11_display_get_xdisplay(gdk)), root_(DefaultRootWindow(main_)), queries_(queries),
      raw_keys_(raw_keys) {
    find_modifier_masks();
    int event_base = 0, error_base = 0;
    if (!x_.XQueryExtension(main_, "XInputExtension", &xi_opcode_, &event_base, &error_base)) xi_opcode_ = 0;
    gdk_window_add_filter(nullptr, &Keys::on_event, this);
}

Keys::~Keys() {
    gdk_window_remove_filter(nullptr, &Keys::on_event, this);
    (void)unregister_all();
}

// ---- keys held down --------------------------------------------------------------------------

// Query lock held: the events so far taken in and the key codes in line with the keyboard's map.
void Keys::prepare_look() {
    queries_.drain();
    if (queries_.take_mapping_changed()) key_codes_ready_ = false;
    if (!key_codes_ready_) load_key_codes();
}

KeysDown Keys::keys_down() {
    auto lock = queries_.lock();
    prepare_look();
    // With raw key events the state is kept from them, and read from the server only now and
    // then in case one was missed; without them, at every look.
    auto now = std::chrono::steady_clock::now();
    if (!raw_keys_ || now - keymap_read_at_ >= kKeymapRecheck) {
        x_.XQueryKeymap(queries_.display(), keymap_.data());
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

std::optional<KeyPresses> Keys::key_presses() {
    // Only raw events tell a press that is over before the next look.
    if (!raw_keys_) return std::nullopt;
    auto lock = queries_.lock();
    prepare_look();
    KeyPresses presses{};
    for (std::size_t vk = 0; vk < key_codes_.size(); ++vk) {
        for (KeyCode code : key_codes_[vk]) presses[vk] += code_presses_[code];
        if (unsigned button = mouse_button_for_virtual_key(static_cast<std::uint32_t>(vk))) {
            if (button < button_presses_.size()) presses[vk] += button_presses_[button];
        }
    }
    return presses;
}

bool Keys::watch(WakeSignal& wake) {
    // Without raw key events a change is seen only by looking: the caller has to poll.
    if (!raw_keys_) return false;
    watchers_.add(wake);
    return true;
}

// The client pointer's buttons, as the server has them now.
void Keys::read_buttons() {
    if (!x_.has_xi) return;
    Display* own = queries_.display();
    int device = 0;
    if (!x_.XIGetClientPointer(own, None, &device)) return;
    Window root = 0, child = 0;
    double rx = 0, ry = 0, wx = 0, wy = 0;
    XIButtonState state{};
    XIModifierState mods{};
    XIGroupState group{};
    if (!x_.XIQueryPointer(own, device, DefaultRootWindow(own), &root, &child, &rx, &ry, &wx, &wy, &state, &mods,
                           &group)) {
        return;
    }
    Ptr<unsigned char> mask(state.mask, {&x_});
    std::uint32_t held = 0;
    for (int b = 1; b < 32 && b < state.mask_len * 8; ++b) {
        if (XIMaskIsSet(state.mask, b)) held |= 1u << b;
    }
    buttons_ = held;
}

void Keys::load_key_codes() {
    for (std::uint32_t vk = 0; vk < key_codes_.size(); ++vk) {
        key_codes_[vk].clear();
        for (std::uint32_t sym : keysyms_for_virtual_key(vk)) {
            if (KeyCode code = x_.XKeysymToKeycode(queries_.display(), sym)) key_codes_[vk].push_back(code);
        }
    }
    key_codes_ready_ = true;
}

void Keys::apply(const std::vector<SeenEvent>& seen) {
    bool changed = false;
    {
        auto lock = queries_.lock();
        for (const auto& e : seen) {
            if (e.type == MappingNotify) {
                key_codes_ready_ = false;
                changed = true;
            } else if (e.type == GenericEvent) {
                changed = apply_raw_event(e) || changed;
            }
        }
    }
    if (changed) watchers_.wake_all();
}

// A raw key or button event into the kept state; whether it was one.
bool Keys::apply_raw_event(const SeenEvent& e) {
    if (e.detail >= 0 && e.detail < 256 && (e.xi_type == XI_RawKeyPress || e.xi_type == XI_RawKeyRelease)) {
        auto code = static_cast<unsigned>(e.detail);
        char bit = static_cast<char>(1 << (code % 8));
        // A press of a key already down is the keyboard repeating it, not a new press.
        if (e.xi_type == XI_RawKeyPress && !(keymap_[code / 8] & bit)) ++code_presses_[code];
        if (e.xi_type == XI_RawKeyPress) {
            keymap_[code / 8] |= bit;
        } else {
            keymap_[code / 8] &= static_cast<char>(~bit);
            auto& released = code_releases_[code];
            released.times[released.next++ % released.times.size()] = e.time;
        }
        return true;
    }
    if (e.detail > 0 && e.detail < 32 && (e.xi_type == XI_RawButtonPress || e.xi_type == XI_RawButtonRelease)) {
        const auto bit = 1u << static_cast<unsigned>(e.detail);
        if (e.xi_type == XI_RawButtonPress && !(buttons_ & bit)) ++button_presses_[static_cast<unsigned>(e.detail)];
        if (e.xi_type == XI_RawButtonPress) buttons_ |= bit;
        else buttons_ &= ~bit;
        return true;
    }
    return false;
}

// ---- global shortcuts (main thread) ----------------------------------------------------------

std::expected<void, std::string> Keys::register_shortcut(const Shortcut& shortcut) {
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

std::expected<void, std::string> Keys::unregister_shortcut(const Shortcut& shortcut) {
    auto it = find_grab(shortcut);
    if (it == grabs_.end()) return std::unexpected(std::string("the shortcut is not registered"));
    ungrab(*it);
    grabs_.erase(it);
    return {};
}

std::expected<void, std::string> Keys::unregister_all() {
    for (const auto& grab : grabs_) ungrab(grab);
    grabs_.clear();
    return {};
}

std::vector<Keys::Grab>::iterator Keys::find_grab(const Shortcut& shortcut) {
    return std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.shortcut == shortcut; });
}

unsigned Keys::x_mask(std::uint32_t modifiers) const {
    unsigned mask = 0;
    if (modifiers & modifier::ctrl) mask |= ControlMask;
    if (modifiers & modifier::shift) mask |= ShiftMask;
    if (modifiers & modifier::alt) mask |= alt_mask_;
    if (modifiers & modifier::super) mask |= super_mask_;
    return mask;
}

// A grab holds whatever the state of Caps Lock and Num Lock.
std::vector<unsigned> Keys::lock_variants() const {
    std::vector<unsigned> v{0, LockMask};
    if (numlock_mask_) {
        v.push_back(numlock_mask_);
        v.push_back(numlock_mask_ | LockMask);
    }
    return v;
}

void Keys::ungrab(const Grab& grab) {
    gdk_x11_display_error_trap_push(gdk_);
    for (unsigned extra : lock_variants()) x_.XUngrabKey(main_, grab.code, grab.mask | extra, root_);
    x_.XFlush(main_);
    gdk_x11_display_error_trap_pop_ignored(gdk_);
}

void Keys::find_modifier_masks() {
    alt_mask_ = Mod1Mask;
    super_mask_ = Mod4Mask;
    ModifiermapPtr map(x_.XGetModifierMapping(main_), {&x_});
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

// Runs on the main thread for every X event GDK reads. A registered shortcut arrives at the root
// window through its passive grab; while one of this program's windows holds the keyboard grab
// (the overlay in a mode), passive grabs do not act and the key comes to that window as an
// XInput 2 event instead (GDK reads its devices through XInput 2), where it counts as well.
GdkFilterReturn Keys::on_event(GdkXEvent* native, GdkEvent*, gpointer self) {
    auto* keys = static_cast<Keys*>(self);
    auto* event = static_cast<XEvent*>(native);
    if (event->type == KeyPress || event->type == KeyRelease) {
        if (event->xkey.window != keys->root_) return GDK_FILTER_CONTINUE;
        return guard_c_callback([&] {
            return keys->on_key(event->xkey.type, event->xkey.keycode, event->xkey.state, event->xkey.time, std::nullopt);
        });
    }
    // GDK has read the generic event's data before its filters run.
    const XGenericEventCookie& cookie = event->xcookie;
    if (event->type != GenericEvent || !keys->xi_opcode_ || cookie.extension != keys->xi_opcode_ || !cookie.data ||
        (cookie.evtype != XI_KeyPress && cookie.evtype != XI_KeyRelease)) {
        return GDK_FILTER_CONTINUE;
    }
    const auto* key = static_cast<const XIDeviceEvent*>(cookie.data);
    int type = cookie.evtype == XI_KeyPress ? KeyPress : KeyRelease;
    bool repeat = type == KeyPress && (key->flags & XIKeyRepeat) != 0;
    return guard_c_callback([&] {
        return keys->on_key(type, static_cast<unsigned>(key->detail), static_cast<unsigned>(key->mods.effective),
                            key->time, repeat);
    });
}

// Whether the raw events saw the key let go after the server time `after` and not later than
// `until` (times wrap after 49 days).
bool Keys::released_between(KeyCode code, Time after, Time until) {
    if (!raw_keys_) return false;
    auto later = [](Time a, Time b) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(a - b)) > 0; };
    auto lock = queries_.lock();
    const auto& released = code_releases_[code];
    std::size_t seen = std::min<std::size_t>(released.next, released.times.size());
    return std::any_of(released.times.begin(), released.times.begin() + static_cast<std::ptrdiff_t>(seen),
                       [&](Time t) { return later(t, after) && !later(t, until); });
}

GdkFilterReturn Keys::on_key(int type, unsigned keycode, unsigned state, Time time, std::optional<bool> repeat) {
    unsigned relevant = ShiftMask | ControlMask | alt_mask_ | super_mask_;
    auto code = static_cast<KeyCode>(keycode);
    if (type == KeyPress) {
        auto it = std::find_if(grabs_.begin(), grabs_.end(),
                               [&](const Grab& g) { return g.code == code && g.mask == (state & relevant); });
        if (it == grabs_.end()) return GDK_FILTER_CONTINUE;
        Shortcut shortcut = it->shortcut;
        // A key held down repeats its press; only the first one counts. The release of a press
        // can go elsewhere (a keyboard grab that ends while the key is down hands it to the
        // window with the focus): a press of a key still taken for held is new when the event
        // says it is not a repeat, or when the raw events saw the key let go since.
        if (auto held = held_.find(code); held != held_.end()) {
            bool again = repeat ? *repeat : !released_between(code, held->second.pressed, time);
            if (again) return GDK_FILTER_REMOVE;
            Shortcut released = held->second.shortcut;
            held_.erase(held);
            if (handler_) handler_(released, ShortcutState::released);
        }
        held_[code] = Held{shortcut, time};
        if (handler_) handler_(shortcut, ShortcutState::pressed);
        return GDK_FILTER_REMOVE;
    }
    auto held = held_.find(code);
    if (held == held_.end()) return GDK_FILTER_CONTINUE;
    Shortcut shortcut = held->second.shortcut;
    held_.erase(held);
    if (handler_) handler_(shortcut, ShortcutState::released);
    return GDK_FILTER_REMOVE;
}

}  // namespace orvane::platform::x11
