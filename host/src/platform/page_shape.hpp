#pragma once
// What a transparent window shows where the screen has no compositor. Only a compositor blends a
// window's transparent pixels with what lies below; without one they come out black. Such a
// window is then cut (its X bounding shape) to the boxes its page reports drawing in, so the game
// below shows through everywhere else. The page reports the boxes with the shell operation
// "page_boxes" ({"boxes": [[x, y, width, height], ...]}, CSS pixels of the window) whenever they
// change, and learns whether it needs to from "screen_composited" and the event
// "shell://composited".
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.hpp"

namespace orvane::platform {

// More boxes than this is a page gone wrong, not an overlay: the report is refused.
inline constexpr std::size_t kMaxPageBoxes = 1024;

// The boxes of a "page_boxes" report, each rounded outwards to whole pixels and clipped to
// [0, limit) on both axes (a window is never larger); empty boxes are left out. An error text for
// a report that is not of that form.
std::expected<std::vector<ScreenRect>, std::string> parse_page_boxes(std::string_view args_json,
                                                                     std::int32_t limit = 1 << 15);

// The toolkit backend the program's windows run on, chosen before the toolkit starts.
enum class DisplayBackend {
    x11,      // an X display: X11 itself, or XWayland inside a Wayland session
    wayland,  // a Wayland session with no X display to reach: the launcher alone, no overlay
    any,      // no Wayland session: the toolkit's own choice
};

struct BackendChoice {
    DisplayBackend backend = DisplayBackend::any;
    // Why, in a line for the log.
    std::string reason;
};

// The overlay floats over games that are X11 clients (under XWayland on a Wayland session) and
// needs X11's window placement, input shape and key grabs: on a Wayland session the windows run
// on X11 through XWayland whenever an X display answers. `wayland_display` and `x_display` are
// the session's WAYLAND_DISPLAY and DISPLAY (none when unset or empty); `x_reachable` tries to
// open the X display and is asked only when one is named.
BackendChoice choose_display_backend(std::optional<std::string_view> wayland_display,
                                     std::optional<std::string_view> x_display, bool (*x_reachable)());

}  // namespace orvane::platform
