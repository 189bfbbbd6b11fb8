#pragma once
// The frame of a window without the window manager's decorations: which edge or corner of the
// window a pointer is on (a press within a few pixels of the edge resizes the window), and whether
// a press on the title bar completes a double press (which maximises or restores).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::platform {

enum class FrameEdge : std::uint8_t { north_west, north, north_east, west, east, south_west, south, south_east };

struct FrameSize {
    int border = 4;  // how close to the edge a press resizes
    int corner = 16;  // how far along an edge from a corner the corner's resize applies
};

// The edge or corner at window point (x, y) of a width x height window, or none further inside.
std::optional<FrameEdge> frame_edge_at(int x, int y, int width, int height, FrameSize size = {});

// Tells a second press from a first: the second comes within `interval` of the first and within
// `distance` pixels of it. A double press ends the pair, so a third press starts over.
class DoublePress {
public:
    DoublePress(std::chrono::milliseconds interval, int distance) : interval_(interval), distance_(distance) {}

    // Records a press at `time` and screen point (x, y); true when it completes a double press.
    bool press(std::chrono::steady_clock::time_point time, int x, int y);
    // Forgets an unpaired press (the page saw the double press itself and acted on it).
    void clear() { last_.reset(); }

private:
    struct Press {
        std::chrono::steady_clock::time_point time;
        int x = 0;
        int y = 0;
    };
    std::chrono::milliseconds interval_;
    int distance_;
    std::optional<Press> last_;
};

// Whether the window manager tiles every window it manages: by the name it gives itself
// (_NET_WM_NAME of its check window), or a sway session, whose XWayland window manager does not
// name sway.
bool tiles_every_window(std::string_view wm_name, bool sway_session);

}  // namespace orvane::platform
