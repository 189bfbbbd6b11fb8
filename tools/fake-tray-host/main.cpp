// A stand-in for a desktop panel's StatusNotifier host, for the end-to-end tests: it owns the
// StatusNotifier watcher's name on the session bus, says a host is there, and prints one line
// "<bus name> <object path>" for each item that registers. It runs until its input closes.
//   orvane-fake-tray-host [--without-host]   (prints "ready" once it owns the name)
// --without-host: a watcher that no panel has joined, which shows no item.
#include <gio/gio.h>
#include <glib-unix.h>

#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace {

// Acts as a small D-Bus service whose stdout and stdin are its link to the calling test. main
// prepares the shared state, exports the watcher object, claims the name and then runs a GLib loop
// on the main thread. That loop dispatches bus calls to on_call, which records senders in `items`,
// and property reads to on_get, which answers from the same list, so the state needs no lock. End
// of input on stdin quits the loop and leads to the cleanup.
constexpr const char* kName = "org.kde.StatusNotifierWatcher";
// GDBus checks incoming calls against this description, so on_call can unpack a string argument
// without testing its type first.
constexpr const char* kXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

GPtrArray* items = nullptr;  // the senders of the registered items
bool host_registered = true;

// A host registration changes nothing here and just gets the empty reply.
void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
        // `&s` borrows the string from `parameters`, so `path` must not be freed or kept after
        // this call.
        const gchar* path = nullptr;
        g_variant_get(parameters, "(&s)", &path);
        // The array frees its entries with g_free, so it needs its own copy of the sender.
        g_ptr_array_add(items, g_strdup(sender));
        std::printf("%s %s\n", sender, path);
        // Stdout to a pipe is block-buffered, so without the flush a waiting test would not see
        // the line yet.
        std::fflush(stdout);
        g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", kName, "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", sender), nullptr);
    }
    // Each invocation must be answered exactly once, and this call also gives up the handler's
    // reference to it.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                 gpointer) {
    std::string_view name(property);
    if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(host_registered);
    if (name == "ProtocolVersion") return g_variant_new_int32(0);
    // The one readable property left is the item list. Giving the builder the type `as` up front
    // lets an empty list end as a valid empty array.
    GVariantBuilder senders;
    g_variant_builder_init(&senders, G_VARIANT_TYPE("as"));
    for (guint i = 0; i < items->len; ++i) g_variant_builder_add(&senders, "s", g_ptr_array_index(items, i));
    return g_variant_builder_end(&senders);
}

}  // namespace

int main(int argc, char** argv) {
    host_registered = !(argc > 1 && std::string_view(argv[1]) == "--without-host");
    items = g_ptr_array_new_with_free_func(g_free);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
    // The object is exported before the name is requested, so a client that sees the name appear
    // already finds the object behind it.
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr,
                                      nullptr);
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kName, 4u /* do not queue */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    // Stays 0 when the call fails, which the test for 1 (primary owner) below also rejects.
    guint32 answer = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
    }
    if (answer != 1) {
        std::fprintf(stderr, "the watcher's name is taken\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Ends when its input closes.
    g_unix_fd_add(0, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                  [](gint fd, GIOCondition, gpointer data) -> gboolean {
                      char buffer[64];
                      // Input is read only to drain it: 100 waiting bytes take two callbacks, 64
                      // then 36. A result of 0 (end of input) or -1 ends the loop.
                      if (read(fd, buffer, sizeof buffer) > 0) return G_SOURCE_CONTINUE;
                      g_main_loop_quit(static_cast<GMainLoop*>(data));
                      return G_SOURCE_REMOVE;
                  },
                  loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_ptr_array_unref(items);
    return 0;
}
