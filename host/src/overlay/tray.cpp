/*
 * Builds the tray icon and turns its events into actions on the shell and the overlay. Menu
 * choices arrive as the ids given in build_tray, so an id changed there must change in
 * on_tray_menu_event too; an unknown id does nothing. Both callbacks keep a plain pointer to the
 * App, which must outlive the icon.
 */
#include "overlay/tray.hpp"

#include "overlay/overlay_modes.hpp"
#include "kernel/windows.hpp"
#include "core/log.hpp"

namespace orvane {

void build_tray(App& app) {
    App* a = &app;
    platform::TrayOptions options;
    options.id = "tray";
    options.tooltip = "Orvane";
    options.menu = {{"open", "Mở Orvane", true}, {"edit", "Chỉnh overlay", true}, {"quit", "Thoát", true}};
    options.menu_on_left_click = false;
    options.on_menu = [a](std::string_view id) { on_tray_menu_event(*a, id); };
    options.on_icon = [a](const platform::TrayIconEvent& event) { on_tray_icon_event(*a, event); };
    if (auto built = app.shell.create_tray(std::move(options)); !built) {
        log::warn(log::kLib, "tray icon failed: {}", built.error());
    }
}

void on_tray_menu_event(App& app, std::string_view item_id) {
    if (item_id == "open") {
        show_main(app.shell);
    } else if (item_id == "edit") {
        set_edit_mode(app, true);
    } else if (item_id == "quit") {
        app.shell.quit(0);
    }
}

void on_tray_icon_event(App& app, const platform::TrayIconEvent& event) {
    // Acting on the release alone makes one click open the launcher once, not again for its press.
    if (event.kind == platform::TrayIconEvent::Kind::click && event.button == platform::TrayButton::left &&
        event.state == platform::TrayButtonState::released) {
        show_main(app.shell);
    }
}

}  // namespace orvane
