/*
 * Gathers a JSON snapshot from process flags, the shell, the current settings and a replaceable
 * set of probe callbacks. collect_diagnostics takes the shared probe set once at its start, so a
 * set installed meanwhile does not change the one in use. The screen and game sections are left
 * out when their source gives nothing, while unknown values inside detect are written as null. The
 * caller's context goes in after the host's own members, and sorting comes last.
 */
#include "report/diagnostics.hpp"

#include <cmath>
#include <memory>

#include "config/settings_watch.hpp"
#include "core/guarded.hpp"
#include "core/time.hpp"
#include "kernel/app.hpp"
#include "kernel/flags.hpp"

namespace orvane {

namespace {

// Starts with an empty probe set, so readers get a set to test even before one is installed. The
// object is never deleted, which keeps it usable by threads still running during static
// destruction.
Guarded<std::shared_ptr<const DiagnosticsProbes>>& probes() {
    static auto* p = new Guarded<std::shared_ptr<const DiagnosticsProbes>>(std::make_shared<const DiagnosticsProbes>());
    return *p;
}

json::Value text_or_null(const std::optional<std::string>& s) {
    if (!s || s->empty()) return json::Value();
    return json::Value(*s);
}

}  // namespace

// Swaps in a new immutable set; a reader holding the earlier pointer keeps that set alive until it
// is done.
void set_diagnostics_probes(DiagnosticsProbes p) {
    probes().set(std::make_shared<const DiagnosticsProbes>(std::move(p)));
}

std::uint64_t uptime_seconds(std::uint64_t now_ms) {
    const std::uint64_t* start = START_TIME_MS.get();
    std::uint64_t from = start ? *start : 0;
    // The comparison comes first because the unsigned difference would wrap. From 2000 to 5500
    // gives 3; with no start time the result is now_ms / 1000.
    return now_ms < from ? 0 : (now_ms - from) / 1000;
}

std::uint64_t uptime_seconds() { return uptime_seconds(now_unix_ms()); }

json::Value detect_json(const GameDetection& d, std::uint64_t now_ms, bool launcher_elevated, bool game_elevated) {
    json::Object o;
    json::Value exe = text_or_null(d.game_exe);
    // An empty name has already become null here, so it counts as no game, just like a missing
    // one.
    bool detected = !exe.is_null();
    o.insert_or_assign("gameExe", exe);
    o.insert_or_assign("gameElevated", d.game_elevated ? json::Value(*d.game_elevated) : json::Value());
    o.insert_or_assign("windowMode", text_or_null(d.window_mode));
    o.insert_or_assign("otherExe", text_or_null(d.other_exe));
    o.insert_or_assign("otherReason", text_or_null(d.other_reason));
    o.insert_or_assign("gameDetected", json::Value(detected));
    // Null means no game, 0 a sighting under a second old or later than now_ms. Seen at 10000 and
    // asked at 12900, the age is 2.
    o.insert_or_assign("gameSeenAgoS", detected ? json::Value(now_ms < d.last_seen_ms ? std::uint64_t{0}
                                                                                       : (now_ms - d.last_seen_ms) / 1000)
                                                : json::Value());
    o.insert_or_assign("launcherElevated", json::Value(launcher_elevated));
    // Uses the game_elevated argument, not d.game_elevated, which is optional and is reported
    // separately above.
    o.insert_or_assign("keysBlind", json::Value(game_elevated && !launcher_elevated));
    json::Value v(std::move(o));
    json::sort_object_keys(v);
    return v;
}

json::Value collect_diagnostics(App& app, std::optional<json::Value> context) {
    std::shared_ptr<const DiagnosticsProbes> p = probes().get();
    json::Object snap;
    snap.insert_or_assign("uptimeS", json::Value(uptime_seconds()));

    if (auto monitor = app.shell.window_monitor("overlay")) {
        json::Object screen;
        screen.insert_or_assign("w", json::Value(monitor->width));
        screen.insert_or_assign("h", json::Value(monitor->height));
        // JSON has no NaN or infinity, so a scale that is not finite becomes null.
        screen.insert_or_assign("scale", std::isfinite(monitor->scale) ? json::Value(monitor->scale) : json::Value());
        snap.insert_or_assign("screen", json::Value(std::move(screen)));
    }

    json::Object overlay;
    overlay.insert_or_assign("active", json::Value(LOGGED_IN.load()));
    overlay.insert_or_assign("shown", json::Value(OVERLAY_VISIBLE.load()));
    overlay.insert_or_assign("menu", json::Value(OVERLAY_MENU.load()));
    overlay.insert_or_assign("bigMap", json::Value(OVERLAY_BIGMAP.load()));
    overlay.insert_or_assign("edit", json::Value(OVERLAY_EDIT.load()));
    snap.insert_or_assign("overlay", json::Value(std::move(overlay)));

    // Calling an empty std::function throws, so each probe is tested first; the default detection
    // yields nulls.
    GameDetection detection = p->detection ? p->detection() : GameDetection{};
    bool launcher = p->launcher_elevated ? p->launcher_elevated() : false;
    snap.insert_or_assign("detect", detect_json(detection, now_unix_ms(), launcher, GAME_ELEVATED.load()));

    if (auto rect = p->game_window ? p->game_window() : std::nullopt) {
        json::Object game;
        game.insert_or_assign("w", json::Value(rect->width()));
        game.insert_or_assign("h", json::Value(rect->height()));
        snap.insert_or_assign("game", json::Value(std::move(game)));
    }

    // Only the four copied switches leave the lock; no reference into the settings does.
    json::Object settings = app.parts.get<SettingsWatch>().current.with_lock([](const Settings& s) {
        json::Object o;
        o.insert_or_assign("attachHud", json::Value(s.overlay.stats.attach));
        o.insert_or_assign("stats", json::Value(s.overlay.stats.enabled));
        o.insert_or_assign("minimap", json::Value(s.overlay.minimap.enabled));
        o.insert_or_assign("voice", json::Value(s.voice.enabled));
        return o;
    });
    snap.insert_or_assign("settings", json::Value(std::move(settings)));

    if (context) {
        json::sort_object_keys(*context);
        if (json::Object* extra = context->if_object()) {
            // Replacement is not a deep merge: a context with "screen": {"w": 1} leaves no h or
            // scale from the monitor.
            for (auto& member : *extra) snap.insert_or_assign(std::move(member.key), std::move(member.value));
        }
    }
    json::Value out(std::move(snap));
    json::sort_object_keys(out);
    return out;
}

}  // namespace orvane
