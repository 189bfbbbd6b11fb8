#pragma once
// Whether the screen is composited, as it really is. A compositing manager holds the
// _NET_WM_CM_S<n> selection while it runs, but may stop compositing meanwhile: KWin suspends it
// for a window that asks (a full-screen game setting _KDE_NET_WM_BLOCK_COMPOSITING or
// _NET_WM_BYPASS_COMPOSITOR) and keeps the selection for a while after. Where the manager says
// itself whether it composites (KWin on the session bus), its word counts too.
#include <gio/gio.h>

#include <functional>
#include <optional>

#include "platform/glib_handles.hpp"

namespace orvane::platform {

// The signs put together; each setter says whether the screen's state changed with it.
class ScreenCompositing {
public:
    explicit ScreenCompositing(bool manager) : manager_(manager) {}

    // A compositing manager holds the selection.
    bool set_manager(bool holds) { return change([&] { manager_ = holds; }); }
    // The manager's own word: compositing or not; none where it gives none.
    bool set_manager_word(std::optional<bool> active) { return change([&] { word_ = active; }); }

    bool composited() const { return manager_ && word_.value_or(true); }
    // The manager holds its selection but says it does not composite.
    bool suspended() const { return manager_ && !word_.value_or(true); }

private:
    template <class F>
    bool change(F f) {
        bool before = composited();
        f();
        return composited() != before;
    }

    bool manager_;
    std::optional<bool> word_;
};

// KWin's own word on whether it composites, from its D-Bus interface (org.kde.KWin,
// /Compositor, org.kde.kwin.Compositing: the `active` property and the compositingToggled signal).
class KWinCompositing {
public:
    using Changed = std::function<void(std::optional<bool> active)>;

    // Follows KWin on `bus` from now on. `changed` runs in the thread-default main context of the
    // constructing thread: with KWin's word once it is read, at each change, and with none when
    // KWin leaves the bus.
    KWinCompositing(GDBusConnection* bus, Changed changed);
    ~KWinCompositing();
    KWinCompositing(const KWinCompositing&) = delete;
    KWinCompositing& operator=(const KWinCompositing&) = delete;

private:
    static void on_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self);
    static void on_vanished(GDBusConnection*, const gchar*, gpointer self);
    static void on_toggled(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer self);
    static void on_active_read(GObject* bus, GAsyncResult* result, gpointer self);
    void tell(std::optional<bool> active);

    GObjectPtr<GDBusConnection> bus_;
    Changed changed_;
    GObjectPtr<GCancellable> reads_;
    guint watch_ = 0;
    guint toggled_ = 0;
    std::optional<bool> told_;
    bool told_once_ = false;
};

}  // namespace orvane::platform
