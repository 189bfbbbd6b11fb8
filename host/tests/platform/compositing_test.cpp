/*
 * Checks how the program learns whether the screen is composited. ScreenCompositing joins two
 * facts, whether a manager holds the selection and what the manager itself says, and reports when
 * the outcome changes; its test needs no bus. KWinCompositing watches KWin on D-Bus and passes its
 * word to a callback, with no value while KWin is absent. That test runs on a private bus where
 * FakeKWin plays the other side over its own connection, and messages are handled only while
 * until() turns the main context.
 */
#include "platform/compositing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orvane::platform {
namespace {

using namespace std::chrono_literals;

// `change` applies one input and returns what the setter returned; `changed` is the expected
// result, true when composited() flips and not merely when an input does.
struct Step {
    std::string what;
    std::function<bool(ScreenCompositing&)> change;
    bool changed;
    bool composited;
};

// KWin suspended for a full-screen game keeps its selection: only its own word tells.
TEST(ScreenCompositing, FollowsTheManagersOwnWordAsWellAsItsSelection) {
    // Starts with a manager holding the selection. The outcome is true when the selection is held
    // and the manager's word is not false. Losing the selection while suspended goes from false to
    // false and so reports no change; resuming with the selection held goes from false to true and
    // does.
    ScreenCompositing screen(true);
    const std::vector<Step> steps = {
        {"no word yet: the selection decides", [](auto& s) { return s.set_manager_word(std::nullopt); }, false, true},
        {"the manager says it composites", [](auto& s) { return s.set_manager_word(true); }, false, true},
        {"suspended for the game, selection kept", [](auto& s) { return s.set_manager_word(false); }, true, false},
        {"then lets go of the selection", [](auto& s) { return s.set_manager(false); }, false, false},
        {"takes the selection back, still suspended", [](auto& s) { return s.set_manager(true); }, false, false},
        {"resumes", [](auto& s) { return s.set_manager_word(true); }, true, true},
        {"the manager quits", [](auto& s) { return s.set_manager(false); }, true, false},
        {"and leaves the bus", [](auto& s) { return s.set_manager_word(std::nullopt); }, false, false},
        {"another manager takes the selection", [](auto& s) { return s.set_manager(true); }, true, true},
    };
    // All steps act on the one object, so their order matters: each starts from what the last one
    // left.
    for (const Step& step : steps) {
        EXPECT_EQ(step.change(screen), step.changed) << step.what;
        EXPECT_EQ(screen.composited(), step.composited) << step.what;
    }
}

// A stand-in for KWin's compositing interface on a private session bus.
class FakeKWin {
public:
    explicit FakeKWin(const std::string& address) {
        GError* error = nullptr;
        // A connection of its own, apart from the watcher's, so that the name comes and goes as if
        // from another program. The message bus flag makes it register with the bus, without which
        // it could not own a name.
        bus_.reset(g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        // A failure is not reported here: bus_ stays null and up() tells the test.
        if (error) g_error_free(error);
    }
    // GDBus holds `this` as the object's user data, so the object must be unregistered before the
    // fake is gone.
    ~FakeKWin() { leave(); }

    bool up() const { return bus_ != nullptr; }

    // Takes KWin's name with the compositor object, compositing or not.
    void arrive(bool active) {
        // Set before the object and the name exist, so that the first read of the property already
        // gets the right value.
        active_ = active;
        static const char* xml =
            "<node><interface name='org.kde.kwin.Compositing'>"
            "<property name='active' type='b' access='read'/>"
            "<signal name='compositingToggled'><arg name='active' type='b'/></signal>"
            "</interface></node>";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {nullptr, &FakeKWin::get_property, nullptr, {}};
        // Registered before the name is asked for: a watcher may read the property as soon as it
        // sees the name, and the object has to be there by then.
        object_ = g_dbus_connection_register_object(bus_.get(), "/Compositor", info_->interfaces[0], &vtable, this,
                                                    nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(bus_.get(), "org.kde.KWin", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                              nullptr, nullptr, nullptr);
    }

    void toggle(bool active) {
        // Stored before the signal goes out, so that a read made in answer to it agrees with it.
        active_ = active;
        g_dbus_connection_emit_signal(bus_.get(), nullptr, "/Compositor", "org.kde.kwin.Compositing",
                                      "compositingToggled", g_variant_new("(b)", active), nullptr);
    }

    // Runs both from the test and from the destructor. Each handle is tested first and zeroed
    // afterwards, so the second call does nothing.
    void leave() {
        if (owner_) g_bus_unown_name(owner_);
        if (object_) g_dbus_connection_unregister_object(bus_.get(), object_);
        if (info_) g_dbus_node_info_unref(info_);
        owner_ = object_ = 0;
        info_ = nullptr;
    }

private:
    static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                  GError**, gpointer self) {
        if (std::string_view(name) != "active") return nullptr;
        return g_variant_new_boolean(static_cast<FakeKWin*>(self)->active_);
    }

    GObjectPtr<GDBusConnection> bus_;
    GDBusNodeInfo* info_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
    bool active_ = true;
};

class KWinCompositingOnABus : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        // The address exists only once the bus has been started.
        address_ = g_test_dbus_get_bus_address(bus_);
        GError* error = nullptr;
        watcher_bus_.reset(g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        if (error) g_error_free(error);
        ASSERT_TRUE(watcher_bus_) << "no private session bus";
    }
    void TearDown() override {
        // The watcher's connection is dropped while its bus is still running.
        watcher_bus_.reset();
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    // Runs the main context until `holds`; false when it has not after a long while.
    static bool until(const std::function<bool()>& holds) {
        auto limit = std::chrono::steady_clock::now() + 20s;
        while (!holds()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            g_main_context_iteration(nullptr, FALSE);
            if (!holds()) g_usleep(1000);
        }
        return true;
    }

    GTestDBus* bus_ = nullptr;
    std::string address_;
    GObjectPtr<GDBusConnection> watcher_bus_;
};

TEST_F(KWinCompositingOnABus, TellsKWinsWordAsItComesChangesAndGoes) {
    // Declared before the watcher, whose callback appends to it, so it outlives the watcher. In
    // the end it holds no word, false, true, false, no word.
    std::vector<std::optional<bool>> told;
    KWinCompositing watch(watcher_bus_.get(), [&](std::optional<bool> active) { told.push_back(active); });
    ASSERT_TRUE(until([&] { return told.size() == 1; }));
    EXPECT_EQ(told.back(), std::nullopt) << "no KWin on the bus: no word";

    FakeKWin kwin(address_);
    ASSERT_TRUE(kwin.up());
    kwin.arrive(false);  // already suspended for a full-screen game when this program starts
    ASSERT_TRUE(until([&] { return told.size() == 2; }));
    EXPECT_EQ(told.back(), false);

    kwin.toggle(true);
    ASSERT_TRUE(until([&] { return told.size() == 3; }));
    EXPECT_EQ(told.back(), true);
    // Had the repeat been told, the fourth entry would be this true and the wait for four would
    // end on it, failing the check for false below.
    kwin.toggle(true);  // the same word again tells nothing
    kwin.toggle(false);
    ASSERT_TRUE(until([&] { return told.size() == 4; }));
    EXPECT_EQ(told.back(), false);

    kwin.leave();
    ASSERT_TRUE(until([&] { return told.size() == 5; }));
    EXPECT_EQ(told.back(), std::nullopt);
}

}  // namespace
}  // namespace orvane::platform
