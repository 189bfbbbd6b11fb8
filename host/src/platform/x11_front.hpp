#pragma once
// Which window is in front, read from the keyboard focus, the window tree and the window manager's
// word (_NET_ACTIVE_WINDOW). Window managers differ in how they hold a client: most frame it in a
// managed window of their own, i3 in an override-redirect one, some name no active window at all.
// The client itself is the window that carries WM_STATE. Kept apart from the X connection so that
// the rules can be tried over made-up trees.
#include <X11/Xlib.h>

#include <optional>
#include <vector>

namespace orvane::platform::x11 {

// What the rules read of the window tree.
class WindowTree {
public:
    virtual ~WindowTree() = default;
    // The window's parent, 0 for the root; none when the window is gone.
    virtual std::optional<Window> parent(Window window) = 0;
    // Children from the bottom of the stack to its top; empty when the window is gone.
    virtual std::vector<Window> children(Window window) = 0;
    virtual bool override_redirect(Window window) = 0;
    // The window manager put WM_STATE on it: a client it manages.
    virtual bool has_wm_state(Window window) = 0;
};

// Where the keyboard focus sits in the tree.
struct FocusPlace {
    // The root's child holding the focus, when nobody manages it and nothing inside it is a
    // managed client: a pop-up of its own, such as the overlay.
    Window unmanaged_top = 0;
    // The managed client holding the focus: the window with WM_STATE on the way up from the
    // focus, else the first one inside the root's child that holds it (a window manager that
    // focuses its frame); 0 for none.
    Window client = 0;
    // The root's child holding the focus.
    Window top = 0;
};

// Walks the tree from the focus (a real window, not None or PointerRoot) up to the root.
FocusPlace place_focus(WindowTree& tree, Window root, Window focus);

// The window in front: an unmanaged window holding the focus; else the one the window manager
// names active; else, where it names none, the managed client holding the focus, or with no
// window manager at all, the root's child that holds it. 0 for none.
Window window_in_front(const FocusPlace& place, Window active);

}  // namespace orvane::platform::x11
