#include "overlay/hotkeys.hpp"

#include <charconv>

#include "config/settings_watch.hpp"
#include "kernel/flags.hpp"
#include "kernel/main_thread.hpp"
#include "overlay/game_watch.hpp"
#include "overlay/overlay_modes.hpp"
#include "overlay/pass_wait.hpp"
#include "core/ascii.hpp"
#include "core/json_writer.hpp"
#include "core/log.hpp"

namespace orvane {

namespace {

// A signed decimal number after a name ("F05", "F-1"): the range test comes after.
std::optional<long long> number_after(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix) || text.size() == prefix.size()) return std::nullopt;
    auto rest = text.substr(prefix.size());
    long long n = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return n;
}

bool foreground_is_game(App& app) {
    return app.window_system && window_is_game(app, app.window_system->foreground_window());
}

void toggle(App& app, OverlayMode mode) {
    set_overlay_mode(app, mode, !mode_flag(mode).load(), true);
    sync_escape_shortcut(app);
}

}  // namespace

std::vector<HotkeyBinding> hotkey_bindings(App& app) {
    Hotkeys h = app.parts.get<SettingsWatch>().current.with_lock([](const Settings& s) { return s.hotkeys; });
    return {
        {"menu", std::move(h.menu)},         {"hide", std::move(h.hide)},
        {"bigMap", std::move(h.bigMap)},     {"zoomIn", std::move(h.zoomIn)},
        {"zoomOut", std::move(h.zoomOut)},   {"settings", std::move(h.settings)},
        {"cardShare", std::move(h.cardShare)}, {"cardOpen", std::move(h.cardOpen)},
    };
}

std::optional<std::uint32_t> parse_single_key(std::string_view text) {
    auto t = ascii_trim(text);
    if (t.empty()) return std::nullopt;
    if (t != "+" && t.find('+') != std::string_view::npos) return std::nullopt;
    if (t.size() == 1) {
        char c = t[0];
        if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<std::uint32_t>(c);
        switch (c) {
            case '\'': return 0xDE;
            case '+':
            case '=': return 0xBB;
            case ',': return 0xBC;
            case '-': return 0xBD;
            case '.': return 0xBE;
            case '/': return 0xBF;
            case ';': return 0xBA;
            case '[': return 0xDB;
            case '\\': return 0xDC;
            case ']': return 0xDD;
            case '`': return 0xC0;
            default: return std::nullopt;
        }
    }
    if (auto n = number_after(t, "F"); n && *n >= 1 && *n <= 24) return static_cast<std::uint32_t>(111 + *n);
    if (auto n = number_after(t, "Numpad"); n && *n >= 0 && *n <= 9) return static_cast<std::uint32_t>(0x60 + *n);
    static constexpr std::pair<std::string_view, std::uint32_t> kNamed[] = {
        {"Up", 0x26},         {"Down", 0x28},           {"Left", 0x25},           {"Right", 0x27},
        {"Home", 0x24},       {"End", 0x23},            {"PageUp", 0x21},         {"PageDown", 0x22},
        {"Insert", 0x2D},     {"Delete", 0x2E},         {"NumpadAdd", 0x6B},      {"NumpadSubtract", 0x6D},
        {"NumpadMultiply", 0x6A}, {"NumpadDivide", 0x6F}, {"NumpadDecimal", 0x6E},
    };
    for (auto [name, code] : kNamed) {
        if (t == name) return code;
    }
    return std::nullopt;
}

bool keys_blind() { return GAME_ELEVATED.load() && !launcher_elevated(); }

namespace {

void rebuild_hotkeys(App& app) {
    // A changed hotkey applies at the poll's next pass, which this call brings about at once.
    flags_changed();
    auto* keyboard = app.keyboard;
    if (!keyboard) return;
    (void)keyboard->unregister_all();
    Hotkeys h = app.parts.get<SettingsWatch>().current.with_lock([](const Settings& s) { return s.hotkeys; });
    std::vector<std::string> texts{h.settings};
    if (OVERLAY_VISIBLE.load()) {
        for (auto* key : {&h.bigMap, &h.zoomIn, &h.zoomOut, &h.menu, &h.hide, &h.cardShare, &h.cardOpen}) {
            texts.push_back(*key);
        }
        if (any_mode()) texts.emplace_back("Escape");
    }
    bool blind = keys_blind();
    for (const auto& text : texts) {
        if (!blind && parse_single_key(text)) continue;  // the poll serves it
        auto shortcut = platform::parse_shortcut(text);
        if (!shortcut) {
            log::warn(log::kLib, "hotkey {} invalid", text);
            continue;
        }
        if (auto done = keyboard->register_shortcut(*shortcut); !done) {
            log::warn(log::kLib, "hotkey {} not registered: {}", text, done.error());
        }
    }
}

}  // namespace

// Rebuilds run one after the other on the main thread, each reading the state as it is then, so
// two callers on different threads never leave a mix of their sets.
void register_hotkeys(App& app) { run_on_main_thread(app, rebuild_hotkeys); }

void hotkeys_follow_save(const Settings& before, const Settings& now, const std::function<void()>& register_again) {
    if (before.hotkeys != now.hotkeys) register_again();
}

void hotkeys_follow_settings(App& app) {
    app.parts.get<SettingsWatch>().observe([&app](const Settings& before, const Settings& now) {
        hotkeys_follow_save(before, now, [&app] { register_hotkeys(app); });
    });
}

void on_global_shortcut(App& app, const platform::Shortcut& shortcut, platform::ShortcutState state) {
    if (state != platform::ShortcutState::pressed) return;
    static const platform::Shortcut escape = *platform::parse_shortcut("Escape");
    if (shortcut == escape) {
        handle_hotkey_action(app, "escape");
        return;
    }
    for (const auto& binding : hotkey_bindings(app)) {
        auto parsed = platform::parse_shortcut(binding.key);
        if (parsed && *parsed == shortcut) {
            handle_hotkey_action(app, binding.action);
            return;
        }
    }
}

void handle_hotkey_action(App& app, std::string_view action) {
    if (action == "menu" || action == "bigMap") {
        auto mode = action == "menu" ? OverlayMode::menu : OverlayMode::bigmap;
        // Turning off needs nothing; turning on needs the overlay shown and the game (or an open
        // mode) in front.
        if (mode_flag(mode).load() || (OVERLAY_VISIBLE.load() && (any_mode() || foreground_is_game(app)))) {
            toggle(app, mode);
        }
    } else if (action == "escape") {
        // Escape is grabbed while a mode is on, so the page never sees the key itself. A page
        // that holds something closable over the menu gets this one Escape; the next ends the mode.
        if (OVERLAY_ESCAPE_CLAIMED.exchange(false)) {
            app.emit_all("overlay://hotkey", "\"escape\"");
            return;
        }
        for (auto mode : {OverlayMode::edit, OverlayMode::bigmap, OverlayMode::menu}) {
            if (mode_flag(mode).load()) {
                set_overlay_mode(app, mode, false, true);
                sync_escape_shortcut(app);
                return;
            }
        }
    } else if (action == "settings") {
        if (LOGGED_IN.load()) toggle(app, OverlayMode::edit);
    } else if (action == "hide") {
        if (OVERLAY_VISIBLE.load()) app.emit_all("overlay://hide", "null");
    } else if (action == "zoomIn" || action == "zoomOut" || action == "cardShare" || action == "cardOpen") {
        if (OVERLAY_VISIBLE.load()) {
            std::string payload;
            json::append_string(payload, action);
            app.emit_all("overlay://hotkey", std::move(payload));
        }
    }
}

void poll_pass(App& app, KeyPollState& state) {
    bool rest = !app.keyboard || keys_blind();
    if (!rest) rest = any_mode() ? OVERLAY_TYPING.load() : !foreground_is_game(app);
    if (rest) {
        state.keys.clear();
        return;
    }
    auto down = app.keyboard->keys_down();
    // Where the keyboard counts presses, a press is a count that went up since the last look, so
    // a tap let go before this look still acts (a quick tap, or a pass that came late on a busy
    // machine); elsewhere it is a key down now that was up at the last look.
    auto presses = app.keyboard->key_presses();
    bool ctrl_or_alt = down[platform::kVkControl] || down[platform::kVkMenu];
    if (presses) {
        auto modifier_presses = (*presses)[platform::kVkControl] + (*presses)[platform::kVkMenu];
        ctrl_or_alt = ctrl_or_alt || std::exchange(state.modifier_presses, modifier_presses) != modifier_presses;
    }
    for (const auto& binding : hotkey_bindings(app)) {
        auto vk = parse_single_key(binding.key);
        if (!vk) continue;
        KeySeen now{down[*vk], presses ? (*presses)[*vk] : 0};
        auto [it, first_sighting] = state.keys.try_emplace(*vk, now);
        if (first_sighting) continue;  // a key seen for the first time never acts
        KeySeen before = std::exchange(it->second, now);
        bool pressed = presses ? now.presses != before.presses : now.down && !before.down;
        if (pressed && !ctrl_or_alt) {
            queue_on_main_thread(app, [action = binding.action](App& a) { handle_hotkey_action(a, action); });
        }
    }
}

void poll_single_key_hotkeys(App& app, std::stop_token stop) {
    KeyPollState state;
    // Told of every key and window change, a pass runs at each, which sees a press as soon as
    // the timed poll would have, and sleeps while nothing happens. The first pass comes as
    // before.
    PassWait wait(app, stop, true);
    for (bool first = true; wait.next(first || !wait.told() ? kKeyPollPeriod : kRecheckPeriod); first = false) {
        poll_pass(app, state);
    }
}

}  // namespace orvane
