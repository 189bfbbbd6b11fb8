/*
 * Turns untrusted page input and session settings into values the shell can act on, keeping no
 * state between calls. A box report is parsed and checked as a whole, so one malformed box
 * discards the entire report, while boxes that are merely empty drop out. The backend choice tests
 * Wayland first, then X, and pairs each outcome with its log text.
 */
#include "platform/page_shape.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/json_reader.hpp"

namespace orvane::platform {

std::expected<std::vector<ScreenRect>, std::string> parse_page_boxes(std::string_view args_json, std::int32_t limit) {
    auto parsed = json::parse(args_json);
    if (!parsed) return std::unexpected(std::string("page_boxes: the arguments are not JSON"));
    const json::Value* list = parsed->find("boxes");
    if (!list || !list->if_array()) return std::unexpected(std::string("page_boxes: \"boxes\" is not a list"));
    const auto& items = *list->if_array();
    if (items.size() > kMaxPageBoxes) {
        return std::unexpected(fmt::format("page_boxes: {} boxes, at most {}", items.size(), kMaxPageBoxes));
    }
    std::vector<ScreenRect> boxes;
    boxes.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto* box = items[i].if_array();
        double v[4]{};
        bool ok = box && box->size() == 4;
        for (std::size_t k = 0; ok && k < 4; ++k) {
            const auto* n = (*box)[k].if_number();
            // The finite check matters because a number too large for a double may read as
            // infinity.
            ok = n != nullptr && std::isfinite(n->to_f64());
            if (ok) v[k] = n->to_f64();
        }
        if (!ok) return std::unexpected(fmt::format("page_boxes: box {} is not [x, y, width, height]", i));
        if (v[2] <= 0 || v[3] <= 0) continue;
        // Clamping comes before the cast, since converting a double outside the int32 range is
        // undefined; a sum that overflowed to infinity becomes the limit.
        auto clip = [limit](double d) { return static_cast<std::int32_t>(std::clamp(d, 0.0, static_cast<double>(limit))); };
        // Edges are rounded, not the size: [-3.5, 10.2, 20, 5] gives left 0, top 10, right 17,
        // bottom 16.
        ScreenRect r{clip(std::floor(v[0])), clip(std::floor(v[1])), clip(std::ceil(v[0] + v[2])),
                     clip(std::ceil(v[1] + v[3]))};
        // A box wholly outside the range has both edges clipped to the same value and vanishes
        // here.
        if (r.width() > 0 && r.height() > 0) boxes.push_back(r);
    }
    return boxes;
}

BackendChoice choose_display_backend(std::optional<std::string_view> wayland_display,
                                     std::optional<std::string_view> x_display, bool (*x_reachable)()) {
    if (!wayland_display || wayland_display->empty()) return {DisplayBackend::any, "no Wayland session"};
    if (x_display && !x_display->empty()) {
        // Called without a null check, so callers must pass a function whenever both displays are
        // named.
        if (x_reachable()) {
            return {DisplayBackend::x11, fmt::format("Wayland session ({}): windows run on X11 through XWayland ({})",
                                                     *wayland_display, *x_display)};
        }
        return {DisplayBackend::wayland,
                fmt::format("Wayland session ({}) and the X display {} does not answer: the overlay needs X11/XWayland, "
                            "the launcher runs alone",
                            *wayland_display, *x_display)};
    }
    return {DisplayBackend::wayland, fmt::format("Wayland session ({}) without an X display: the overlay needs "
                                                 "X11/XWayland, the launcher runs alone",
                                                 *wayland_display)};
}

}  // namespace orvane::platform
