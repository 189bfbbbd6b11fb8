#pragma once
// The X11 desktop's keyboard: the keys and buttons held down (kept from raw events, read over the
// shared query connection from any thread) and global shortcuts (key grabs on GDK's connection,
// on the main thread, where their presses arrive too).
#include <gdk/gdk.h>

#include <array>
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/time.hpp"
#include "platform/keyboard.hpp"
#include "platform/x11_events.hpp"
#include "platform/x11_queries.hpp"

namespace orvane::platform::x11 {

class Keys {
public:
    // Main thread. `raw_keys`: raw key and button events come on the events connection.
    Keys(const Api& x, GdkDisplay* gdk, Queries& queries, bool raw_keys);
    ~Keys();
    Keys(const Keys&) = delete;
    Keys& operator=(const Keys&) = delete;

    // Any thread.
    KeysDown keys_down();
    std::optional<KeyPresses> key_presses();
    bool watch(WakeSignal& wake);
    void unwatch(WakeSignal& wake) { watchers_.remove(wake); }

    // Main thread.
    bool is_registered(const Shortcut& shortcut) { return find_grab(shortcut) != grabs_.end(); }
    std::expected<void, std::string> register_shortcut(const Shortcut& shortcut);
    std::expected<void, std::string> unregister_shortcut(const Shortcut& shortcut);
    std::expected<void, std::string> unregister_all();
    void set_shortcut_handler(std::function<void(const Shortcut&, ShortcutState)> handler) {
        handler_ = std::move(handler);
    }

    // The events thread: what the events connection saw. Watchers hear of a change.
    void apply(const std::vector<SeenEvent>& seen);

private:
    struct Grab {
        Shortcut shortcut;
        KeyCode code = 0;
        unsigned mask = 0;
    };

    std::vector<Grab>::iterator find_grab(const Shortcut& shortcut);
    unsigned x_mask(std::uint32_t modifiers) const;
    std::vector<unsigned> lock_variants() const;
    void ungrab(const Grab& grab);
    void find_modifier_masks();
    static GdkFilterReturn on_event(GdkXEvent* native, GdkEvent*, gpointer self);
    // `repeat`: whether the event says it is the keyboard repeating a held key; unknown for core
    // events.
    GdkFilterReturn on_key(int type, unsigned keycode, unsigned state, Time time, std::optional<bool> repeat);
    bool released_between(KeyCode code, Time after, Time until);

    // Query lock held.
    bool apply_raw_event(const SeenEvent& e);
    void read_buttons();
    void load_key_codes();
    void prepare_look();

    const Api& x_;
    GdkDisplay* gdk_;
    Display* main_;  // GDK's connection, main thread only
    Window root_;
    int xi_opcode_ = 0;  // XInput's major opcode on GDK's connection; 0 without it
    Queries& queries_;
    const bool raw_keys_;
    WakeSignals watchers_;

    // Kept under the query lock.
    std::array<std::vector<KeyCode>, 256> key_codes_;
    bool key_codes_ready_ = false;
    static constexpr std::chrono::milliseconds kKeymapRecheck{1000};
    std::array<char, 32> keymap_{};
    // Presses seen as raw events, by X key code and by pointer button.
    std::array<std::uint32_t, 256> code_presses_{};
    // The server times of each key's last raw releases: the raw events may be read ahead of the
    // shortcut's own events.
    struct Releases {
        std::array<Time, 4> times{};
        std::size_t next = 0;
    };
    std::array<Releases, 256> code_releases_{};
    std::array<std::uint32_t, 32> button_presses_{};
    std::uint32_t buttons_ = 0;  // bit n: pointer button n held
    std::chrono::steady_clock::time_point keymap_read_at_{};

    // Main thread.
    unsigned alt_mask_ = Mod1Mask, super_mask_ = Mod4Mask, numlock_mask_ = 0;
    std::vector<Grab> grabs_;
    // A shortcut's key held down: the shortcut its press was, and the server time of that press.
    struct Held {
        Shortcut shortcut;
        Time pressed = 0;
    };
    std::map<KeyCode, Held> held_;
    std::function<void(const Shortcut&, ShortcutState)> handler_;
};

}  // namespace orvane::platform::x11
