/*
 * Registers the commands through which pages drive the overlay and ask about its state. Handlers
 * either read or store shared flags directly, or switch a mode through set_overlay_mode; the menu
 * and big map then have the Escape shortcut synchronised. Queries answer with the text "true" or
 * "false", the others with a null answer.
 */
#include "overlay/commands.hpp"

#include "core/time.hpp"
#include "kernel/app.hpp"
#include "kernel/flags.hpp"
#include "overlay/overlay_modes.hpp"

namespace orvane {

namespace {

// Shared by the typed commands below; command_args ties the argument name "on" to the member it
// fills.
struct OnArgs {
    bool on = false;
    static constexpr auto command_args() { return std::tuple{arg("on", &OnArgs::on)}; }
};

}  // namespace

void register_overlay_commands(CommandRegistry& commands) {
    commands.add_plain("overlay_pong", [](App&) {
        LAST_OVERLAY_PONG_MS.store(now_unix_ms());
        return null_answer();
    });
    // False where the desktop cannot carry the overlay (a Wayland session without XWayland): the
    // launcher's overlay page says so.
    commands.add_plain("overlay_available", [](App& app) -> platform::CommandResult {
        return std::string(app.window_system ? "true" : "false");
    });
    commands.add_plain("elevated_notice",
                       [](App&) -> platform::CommandResult { return std::string(elevated_notice_due() ? "true" : "false"); });
    commands.add_plain("dismiss_elevated_notice", [](App& app) {
        ELEVATED_NOTICE_DISMISSED.store(true);
        // The event always carries "false", since a dismissal can only take the notice away.
        app.emit_all("game://elevated", "false");
        return null_answer();
    });
    commands.add_typed<OnArgs>("set_overlay_edit", [](App& app, OnArgs args) {
        set_edit_mode(app, args.on);
        return null_answer();
    });
    commands.add_typed<OnArgs>("set_overlay_menu", [](App& app, OnArgs args) {
        // The mode is switched before the shortcut is synchronised, here and for the big map. The
        // last argument is true for requests from a page; the game watch passes false when it ends
        // modes itself.
        set_overlay_mode(app, OverlayMode::menu, args.on, true);
        sync_escape_shortcut(app);
        return null_answer();
    });
    commands.add_typed<OnArgs>("set_overlay_bigmap", [](App& app, OnArgs args) {
        // While the overlay is hidden the request is dropped, whether on or off, and the page
        // still gets the ordinary null answer.
        if (OVERLAY_VISIBLE.load()) {
            set_overlay_mode(app, OverlayMode::bigmap, args.on, true);
            sync_escape_shortcut(app);
        }
        return null_answer();
    });
    commands.add_typed<OnArgs>("set_overlay_escape", [](App&, OnArgs args) {
        OVERLAY_ESCAPE_CLAIMED.store(args.on);
        return null_answer();
    });
    commands.add_typed<OnArgs>("set_overlay_typing", [](App&, OnArgs args) {
        OVERLAY_TYPING.store(args.on);
        flags_changed();
        return null_answer();
    });
}

}  // namespace orvane
