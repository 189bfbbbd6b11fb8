/*
 * Decides what a pointer press on an undecorated window means, from plain numbers and without
 * calling the window system. The frame test keeps no state, while the double-press test remembers
 * one unpaired press between calls. A separate check picks out window managers that tile.
 */
#include "platform/window_frame.hpp"

#include <cstdlib>

namespace orvane::platform {

std::optional<FrameEdge> frame_edge_at(int x, int y, int width, int height, FrameSize size) {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    const bool west = x < size.border, east = x >= width - size.border;
    const bool north = y < size.border, south = y >= height - size.border;
    if (!west && !east && !north && !south) return std::nullopt;
    // Near a corner, either of its two edges resizes both ways.
    const bool near_west = x < size.corner, near_east = x >= width - size.corner;
    // With the default sizes in an 800 x 600 window, (10, 2) is north and near west, so
    // north_west; (10, 10) touches no border and has already returned none.
    const bool near_north = y < size.corner, near_south = y >= height - size.corner;
    if ((north && near_west) || (west && near_north)) return FrameEdge::north_west;
    if ((north && near_east) || (east && near_north)) return FrameEdge::north_east;
    if ((south && near_west) || (west && near_south)) return FrameEdge::south_west;
    if ((south && near_east) || (east && near_south)) return FrameEdge::south_east;
    if (north) return FrameEdge::north;
    if (south) return FrameEdge::south;
    return west ? FrameEdge::west : FrameEdge::east;
}

bool DoublePress::press(std::chrono::steady_clock::time_point time, int x, int y) {
    // A time earlier than the remembered press never pairs.
    const bool second = last_ && time >= last_->time && time - last_->time <= interval_ &&
                        std::abs(x - last_->x) <= distance_ && std::abs(y - last_->y) <= distance_;
    if (second) {
        last_.reset();
    } else {
        // A press too late or too far away becomes the first of a new pair.
        last_ = Press{time, x, y};
    }
    return second;
}

bool tiles_every_window(std::string_view wm_name, bool sway_session) {
    return sway_session || wm_name == "i3";
}

}  // namespace orvane::platform
