#include "platform/x11_front.hpp"

#include <deque>

namespace orvane::platform::x11 {

namespace {

// Deeper than any window manager nests its frames; a bound against a tree that changes under the
// walk.
constexpr int kMaxDepth = 32;

// The first managed client inside `top`, nearest to it first (a frame holds its client a level or
// two down); 0 for none.
Window client_inside(WindowTree& tree, Window top) {
    std::deque<std::pair<Window, int>> queue{{top, 0}};
    while (!queue.empty()) {
        auto [window, depth] = queue.front();
        queue.pop_front();
        if (tree.has_wm_state(window)) return window;
        if (depth >= kMaxDepth) continue;
        for (Window child : tree.children(window)) queue.emplace_back(child, depth + 1);
    }
    return 0;
}

}  // namespace

FocusPlace place_focus(WindowTree& tree, Window root, Window focus) {
    FocusPlace place;
    Window window = focus;
    for (int depth = 0; depth < kMaxDepth && window != root; ++depth) {
        if (!place.client && tree.has_wm_state(window)) place.client = window;
        auto parent = tree.parent(window);
        if (!parent || *parent == 0) return place;  // gone
        if (*parent != root) {
            window = *parent;
            continue;
        }
        // The root's child: the window manager's frame, a client it left unframed, or a window
        // nobody manages.
        place.top = window;
        if (!place.client) place.client = client_inside(tree, window);
        if (!place.client && tree.override_redirect(window)) place.unmanaged_top = window;
        return place;
    }
    return place;
}

Window window_in_front(const FocusPlace& place, Window active) {
    if (place.unmanaged_top) return place.unmanaged_top;
    if (active) return active;
    return place.client ? place.client : place.top;
}

}  // namespace orvane::platform::x11
