/*
 * Follows over D-Bus whether KWin composites and hands the answer to one callback. The word comes
 * in three ways: a property read started when KWin's name appears, a toggle signal, and the loss
 * of the name, which gives none. All three end in `tell`, which drops repeats and holds the last
 * word told. GLib gets a bare `this` with each registration, so the destructor has to undo them
 * all before the members go.
 */
#include "platform/compositing.hpp"

#include "core/panic.hpp"

namespace orvane::platform {

namespace {

constexpr const char* kName = "org.kde.KWin";
constexpr const char* kPath = "/Compositor";
constexpr const char* kInterface = "org.kde.kwin.Compositing";

}  // namespace

// The object keeps its own reference to `bus`, because the destructor still needs the connection
// to unsubscribe.
KWinCompositing::KWinCompositing(GDBusConnection* bus, Changed changed)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), changed_(std::move(changed)), reads_(g_cancellable_new()) {
    toggled_ = g_dbus_connection_signal_subscribe(bus, kName, kInterface, "compositingToggled", kPath, nullptr,
                                                  G_DBUS_SIGNAL_FLAGS_NONE, &KWinCompositing::on_toggled, this, nullptr);
    watch_ = g_bus_watch_name_on_connection(bus, kName, G_BUS_NAME_WATCHER_FLAGS_NONE, &KWinCompositing::on_appeared,
                                            &KWinCompositing::on_vanished, this, nullptr);
}

KWinCompositing::~KWinCompositing() {
    // A read still under way ends cancelled and touches nothing of this object.
    g_cancellable_cancel(reads_.get());
    g_bus_unwatch_name(watch_);
    g_dbus_connection_signal_unsubscribe(bus_.get(), toggled_);
}

// Runs again when KWin restarts under the same name, so the new instance is read afresh. The reply
// arrives later in `on_active_read`.
void KWinCompositing::on_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer self) {
    auto* watch = static_cast<KWinCompositing*>(self);
    g_dbus_connection_call(bus, kName, kPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kInterface, "active"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, watch->reads_.get(), &KWinCompositing::on_active_read, self);
}

void KWinCompositing::on_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* watch = static_cast<KWinCompositing*>(self);
    guard_c_callback([watch] { watch->tell(std::nullopt); });
}

void KWinCompositing::on_toggled(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer self) {
    auto* watch = static_cast<KWinCompositing*>(self);
    // `g_variant_get` requires a value that matches its format string, so a signal with another
    // signature is dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    guard_c_callback([watch, active] { watch->tell(active != FALSE); });
}

void KWinCompositing::on_active_read(GObject* bus, GAsyncResult* result, gpointer self) {
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw));
    GErrorPtr error(raw);
    // This test has to come before `self` is used: after a cancel the object may already be gone.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* watch = static_cast<KWinCompositing*>(self);
    std::optional<bool> active;
    if (reply) {
        GVariant* boxed = nullptr;
        g_variant_get(reply.get(), "(v)", &boxed);
        GVariantPtr value(boxed);
        if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
            active = g_variant_get_boolean(value.get()) != FALSE;
        }
    }
    // A KWin without the interface (a Wayland session's, an old one) gives no word.
    guard_c_callback([watch, active] { watch->tell(active); });
}

void KWinCompositing::tell(std::optional<bool> active) {
    // `told_once_` tells "nothing told yet" from "told none". With KWin absent at the start,
    // `told_` is already empty when `tell(nullopt)` comes; without the flag that first answer
    // would be swallowed.
    if (told_once_ && told_ == active) return;
    told_once_ = true;
    told_ = active;
    if (changed_) changed_(active);
}

}  // namespace orvane::platform
