#pragma once
// The X11 desktop: the window system and the keyboard of the running program.
#include <expected>
#include <memory>
#include <string>

#include "platform/keyboard.hpp"
#include "platform/window_system.hpp"

namespace orvane::platform {

class Desktop : public WindowSystem, public Keyboard {};

// Main thread, after the shell has opened the display. Queries (any thread) go over a private
// connection of their own; focus hand-over and global shortcuts go over the shell's connection on
// the main thread, where the shortcut presses arrive too. An error text off X11.
std::expected<std::unique_ptr<Desktop>, std::string> open_x11_desktop();

}  // namespace orvane::platform
