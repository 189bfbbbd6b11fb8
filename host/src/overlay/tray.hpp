#pragma once
// The notification-area icon: a left click brings the launcher back; its menu opens the launcher,
// switches the overlay into edit mode, or quits.
#include <string_view>

#include "kernel/app.hpp"

namespace orvane {

// Main thread, once (the setup step). A failure is logged and the program runs without a tray.
void build_tray(App& app);

// Main thread: a menu item was chosen.
void on_tray_menu_event(App& app, std::string_view item_id);

// Main thread: something happened to the icon; only a released left click acts.
void on_tray_icon_event(App& app, const platform::TrayIconEvent& event);

}  // namespace orvane
