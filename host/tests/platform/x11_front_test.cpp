/*
 * Checks which window counts as being in front, given the window tree, the window holding the
 * focus and the window named as active. The trees are plain maps served by a fake WindowTree, so
 * no display is needed. Each row of the table goes through place_focus, which gets the tree, the
 * root and the focus, and then through window_in_front, which sets that result against the active
 * window. An id of 0 means that no window is named or expected.
 */
#include "platform/x11_front.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace orvane::platform::x11 {
namespace {

constexpr Window kRoot = 1;

// A made-up window tree: each window with its parent and what the window manager put on it.
struct Node {
    Window parent = kRoot;
    bool override_redirect = false;
    bool wm_state = false;
};

class FakeTree final : public WindowTree {
public:
    explicit FakeTree(std::map<Window, Node> nodes) : nodes_(std::move(nodes)) {}

    // The root answers 0 while an id outside the map answers nullopt, which keeps the top of the
    // tree apart from a window that is gone. The rows that focus window 99 depend on this
    // difference.
    std::optional<Window> parent(Window window) override {
        if (window == kRoot) return 0;
        auto it = nodes_.find(window);
        if (it == nodes_.end()) return std::nullopt;
        return it->second.parent;
    }
    // Scans the whole map, so children come out in ascending id order, and an unknown window has
    // an empty list.
    std::vector<Window> children(Window window) override {
        std::vector<Window> out;
        for (const auto& [id, node] : nodes_) {
            if (node.parent == window) out.push_back(id);
        }
        return out;
    }
    bool override_redirect(Window window) override {
        auto it = nodes_.find(window);
        return it != nodes_.end() && it->second.override_redirect;
    }
    bool has_wm_state(Window window) override {
        auto it = nodes_.find(window);
        return it != nodes_.end() && it->second.wm_state;
    }

private:
    std::map<Window, Node> nodes_;
};

// Windows of the trees below: a frame (10), the game's client in it (11) and the game's drawing
// surface inside the client (12); the overlay (20), unmanaged, with a child of its own (21).
constexpr Window kFrame = 10, kGame = 11, kSurface = 12, kOverlay = 20, kOverlayChild = 21, kOther = 30;

struct Case {
    std::string name;
    std::map<Window, Node> tree;
    Window focus;
    Window active;
    Window expected;
};

// In this tree and the next, WM_STATE sits on the client alone, neither on the frame above it nor
// on the surface below it.
const std::map<Window, Node> kFramed = {
    {kFrame, {kRoot, false, false}},
    {kGame, {kFrame, false, true}},
    {kSurface, {kGame, false, false}},
    {kOverlay, {kRoot, true, false}},
    {kOverlayChild, {kOverlay, false, false}},
};
// i3 makes its frames override-redirect windows of its own.
const std::map<Window, Node> kOverrideRedirectFrames = {
    {kFrame, {kRoot, true, false}},
    {kGame, {kFrame, false, true}},
    {kSurface, {kGame, false, false}},
    {kOverlay, {kRoot, true, false}},
    {kOverlayChild, {kOverlay, false, false}},
};
// No window manager: nobody frames a window or puts WM_STATE on it.
const std::map<Window, Node> kUnmanaged = {
    {kGame, {kRoot, false, false}},
    {kOverlay, {kRoot, true, false}},
};

// Take the row with focus 12 and active 0 in the i3 tree: the parents of 12 are 11, 10 and 1.
// Window 11 carries WM_STATE and is the answer expected, although frame 10 above it is
// override-redirect just as the overlay is.
TEST(WindowInFront, FollowsTheFocusThroughAnyWindowManagersFrames) {
    const Case cases[] = {
        {"framed client, named active", kFramed, kGame, kGame, kGame},
        {"i3: client in an override-redirect frame is no pop-up", kOverrideRedirectFrames, kGame, kGame, kGame},
        {"i3: focus on the game's own child window", kOverrideRedirectFrames, kSurface, kGame, kGame},
        {"i3 frame, no active window named", kOverrideRedirectFrames, kSurface, 0, kGame},
        {"the overlay holds the focus over the active game", kFramed, kOverlay, kGame, kOverlay},
        {"a child of the overlay holds the focus", kOverrideRedirectFrames, kOverlayChild, kGame, kOverlay},
        {"no active window named: the client holding the focus", kFramed, kSurface, 0, kGame},
        {"window manager focuses its frame, names none active", kFramed, kFrame, 0, kGame},
        {"window manager's word where the focus is elsewhere", kFramed, kGame, kOther, kOther},
        {"no window manager: the top window holding the focus", kUnmanaged, kGame, 0, kGame},
        {"no window manager: the overlay", kUnmanaged, kOverlay, 0, kOverlay},
        {"focus on a window that is gone", kFramed, 99, kGame, kGame},
        {"focus on a window that is gone, none active", kFramed, 99, 0, 0},
        {"focus on the root", kFramed, kRoot, kGame, kGame},
    };
    for (const Case& c : cases) {
        FakeTree tree(c.tree);
        EXPECT_EQ(window_in_front(place_focus(tree, kRoot, c.focus), c.active), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace orvane::platform::x11
