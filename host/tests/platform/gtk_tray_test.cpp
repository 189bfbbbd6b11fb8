// The tray icon on a real session bus and a real X display: with a StatusNotifier watcher on the
// bus it registers an item whose menu, read and clicked over D-Bus, carries the program's items;
// without one (or with a watcher but no host) it falls back to an XEmbed icon. The watcher is the
// stand-in panel program the end-to-end tests use too, which reports what registers.
#include "platform/gtk_tray.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "test_paths.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

GDBusConnection* connect_to_session_bus() {
    GError* error = nullptr;
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!address) {
        ADD_FAILURE() << (error ? error->message : "no session bus address");
        if (error) g_error_free(error);
        return nullptr;
    }
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.get(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!c) {
        ADD_FAILURE() << (error ? error->message : "cannot connect");
        if (error) g_error_free(error);
    }
    return c;
}

// A StatusNotifier watcher, as a desktop panel runs one (the stand-in panel program on the same
// bus): it records each item that registers, by the sender's bus name and the path it gave.
class TestWatcher {
public:
    struct Item {
        std::string sender;
        std::string path;
    };

    explicit TestWatcher(bool host_registered) {
        std::vector<char*> argv{const_cast<char*>(ORVANE_FAKE_TRAY_HOST)};
        if (!host_registered) argv.push_back(const_cast<char*>("--without-host"));
        argv.push_back(nullptr);
        int out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid_, &input_,
                                      &out, nullptr, &error)) {
            ADD_FAILURE() << (error ? error->message : "cannot start the stand-in panel");
            if (error) g_error_free(error);
            return;
        }
        reader_ = std::thread([this, out] {
            FILE* lines = ::fdopen(out, "r");
            char* line = nullptr;
            size_t size = 0;
            for (ssize_t n; (n = ::getline(&line, &size, lines)) > 0;) {
                std::string text(line, static_cast<size_t>(n));
                while (!text.empty() && text.back() == '\n') text.pop_back();
                std::lock_guard lock(mutex_);
                lines_.push_back(std::move(text));
                changed_.notify_all();
            }
            std::free(line);
            std::fclose(lines);
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ended_ || !lines_.empty(); });
    }
    ~TestWatcher() {
        if (input_ >= 0) ::close(input_);  // the panel ends when its input closes
        if (reader_.joinable()) reader_.join();
        if (pid_) {
            ::waitpid(pid_, nullptr, 0);
            g_spawn_close_pid(pid_);
        }
    }
    bool started() const {
        std::lock_guard lock(mutex_);
        return !lines_.empty() && lines_[0] == "ready";
    }
    std::vector<Item> items() const {
        std::lock_guard lock(mutex_);
        std::vector<Item> items;
        for (std::size_t i = 1; i < lines_.size(); ++i) {
            auto space = lines_[i].find(' ');
            items.push_back({lines_[i].substr(0, space), lines_[i].substr(space + 1)});
        }
        return items;
    }

private:
    GPid pid_ = 0;
    int input_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

// How long a wait may last before the test gives up on it: only there to end a test that would
// never pass, so long enough for a busy machine, where the bus and the stand-in panel answer late.
constexpr auto kPatience = 60s;

// Turns the main loop, where the tray lives, until `done` holds (or the test gives up).
template <class Pred>
bool turn_until(Pred done) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    // A short tick wakes the loop for conditions another thread changes.
    guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
}

// A method call from the test's own connection, answered while the main loop turns (the item
// answers on the main loop too).
VariantPtr call(GDBusConnection* bus, const std::string& dest, const std::string& path, const char* interface,
                const char* method, GVariant* parameters, const char* reply_type) {
    struct Outcome {
        GVariant* reply = nullptr;
        std::string error;
        bool done = false;
    } outcome;
    g_dbus_connection_call(
        bus, dest.c_str(), path.c_str(), interface, method, parameters, G_VARIANT_TYPE(reply_type),
        G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(std::chrono::milliseconds(kPatience).count()), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* o = static_cast<Outcome*>(data);
            GError* error = nullptr;
            o->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (error) {
                o->error = error->message;
                g_error_free(error);
            }
            o->done = true;
        },
        &outcome);
    turn_until([&] { return outcome.done; });
    EXPECT_TRUE(outcome.reply) << method << ": " << outcome.error;
    return VariantPtr(outcome.reply);
}

// One of the item's properties that is a string (or an object path).
std::string string_property(GDBusConnection* bus, const TestWatcher::Item& item, const char* name) {
    auto reply = call(bus, item.sender, item.path, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
    if (!reply) return {};
    VariantPtr value(g_variant_get_child_value(reply.get(), 0));
    VariantPtr inner(g_variant_get_variant(value.get()));
    return g_variant_get_string(inner.get(), nullptr);
}

// The log's lines that say how the tray icon is shown.
std::vector<std::string> tray_choices(testing::LogCapture& log) {
    std::vector<std::string> choices;
    for (auto& line : log.lines()) {
        if (line.find("tray icon:") != std::string::npos) choices.push_back(line);
    }
    return choices;
}

struct MenuEntry {
    gint32 id = 0;
    std::string label;
};

// The top level of a dbusmenu layout: each child's id and label.
std::vector<MenuEntry> menu_entries(GVariant* layout_reply) {
    std::vector<MenuEntry> entries;
    guint32 revision = 0;
    VariantPtr layout;
    {
        GVariant* l = nullptr;
        g_variant_get(layout_reply, "(u@(ia{sv}av))", &revision, &l);
        layout.reset(l);
    }
    VariantPtr children(g_variant_get_child_value(layout.get(), 2));
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
        VariantPtr boxed(g_variant_get_child_value(children.get(), i));
        VariantPtr child(g_variant_get_variant(boxed.get()));
        MenuEntry entry;
        VariantPtr properties;
        {
            GVariant* p = nullptr;
            g_variant_get(child.get(), "(i@a{sv}av)", &entry.id, &p, nullptr);
            properties.reset(p);
        }
        const gchar* label = nullptr;
        if (g_variant_lookup(properties.get(), "label", "&s", &label)) entry.label = label;
        entries.push_back(std::move(entry));
    }
    return entries;
}

class GtkTrayOnABus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ORVANE_BARE_BUS_TEST") || !gtk_init_check(nullptr, nullptr)) {
            GTEST_SKIP() << "needs a private session bus and a display: run through ctest (tray_on_a_bus)";
        }
        icon_dir_ = fs::temp_directory_path() / ("orvane-tray-" + std::to_string(::getpid()));
        fs::remove_all(icon_dir_);
        icon_.reset(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16));
        gdk_pixbuf_fill(icon_.get(), 0xd04020ff);
    }
    void TearDown() override {
        if (!icon_dir_.empty()) fs::remove_all(icon_dir_);
    }

    TrayOptions options() {
        TrayOptions o;
        o.id = "tray";
        o.tooltip = "Orvane";
        o.menu = {{"open", "Mở Orvane", true}, {"edit", "Chỉnh overlay", true}, {"quit", "Thoát", true}};
        o.on_menu = [this](std::string_view id) { chosen_.emplace_back(id); };
        return o;
    }

    // The tray writes its picture on a thread of its own, which outlives a tray gone early: the
    // folder is only cleared once the picture is in place, and nothing writes there any more.
    void wait_for_the_picture() {
        EXPECT_TRUE(turn_until([&] { return fs::exists(icon_dir_ / "orvane-tray.png"); }));
    }

    fs::path icon_dir_;
    GObjectPtr<GdkPixbuf> icon_;
    std::vector<std::string> chosen_;
};

TEST_F(GtkTrayOnABus, RegistersWithTheWatcherAndItsMenuActsOverTheBus) {
    TestWatcher watcher(true);
    ASSERT_TRUE(watcher.started());
    testing::LogCapture log;
    GtkTray tray(options(), icon_.get(), icon_dir_, "orvane");
    EXPECT_FALSE(tray.shown()) << "nothing shows it before the bus has answered";

    // The tray counts itself shown once the watcher's answer arrives; the watcher writes the item
    // to its list on its own time, so wait for the list itself.
    ASSERT_TRUE(turn_until([&] { return tray.shown() && !watcher.items().empty(); }))
        << "the watcher never took the item";
    EXPECT_EQ(tray.host(), GtkTray::Host::status_notifier);
    const auto items = watcher.items();
    ASSERT_EQ(items.size(), 1u);
    const auto& item = items[0];

    GObjectPtr<GDBusConnection> bus(connect_to_session_bus());
    ASSERT_TRUE(bus);
    EXPECT_EQ(string_property(bus.get(), item, "Title"), "Orvane");
    // The host reads the program's picture from the theme path the item names.
    const fs::path picture = fs::path(string_property(bus.get(), item, "IconThemePath")) /
                             (string_property(bus.get(), item, "IconName") + ".png");
    GError* error = nullptr;
    GObjectPtr<GdkPixbuf> read(gdk_pixbuf_new_from_file(picture.c_str(), &error));
    ASSERT_TRUE(read) << picture << ": " << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(read.get()), 16);
    EXPECT_EQ((fs::status(picture.parent_path()).permissions() & fs::perms::group_all), fs::perms::none);

    const std::string menu_path = string_property(bus.get(), item, "Menu");
    ASSERT_FALSE(menu_path.empty());
    auto layout = call(bus.get(), item.sender, menu_path, "com.canonical.dbusmenu", "GetLayout",
                       g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
    ASSERT_TRUE(layout);
    const auto entries = menu_entries(layout.get());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "Mở Orvane");
    EXPECT_EQ(entries[1].label, "Chỉnh overlay");
    EXPECT_EQ(entries[2].label, "Thoát");

    // A click on an entry in the panel's menu reaches the program as that item's id.
    for (const auto& [entry, expected] : {std::pair{entries[1], "edit"}, std::pair{entries[2], "quit"}}) {
        chosen_.clear();
        call(bus.get(), item.sender, menu_path, "com.canonical.dbusmenu", "Event",
             g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u), "()");
        EXPECT_TRUE(turn_until([&] { return !chosen_.empty(); })) << entry.label;
        EXPECT_EQ(chosen_, std::vector<std::string>{expected}) << entry.label;
    }

    const auto choices = tray_choices(log);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_NE(choices[0].find("StatusNotifier item"), std::string::npos) << choices[0];
}

// What someone may plant where the picture for the StatusNotifier host is written: the tray still
// comes up and the main loop never waits on it; nothing is written through a link, and a linked
// folder's mode stays as it was.
TEST_F(GtkTrayOnABus, APlantedPictureOrFolderIsNeverWrittenThroughNorWaitedOn) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& icon_dir, const fs::path& elsewhere)> plant;
        std::string icon_name;  // the picture the item names
    };
    const Case cases[] = {
        {"the picture a FIFO",
         [](const fs::path& dir, const fs::path&) {
             fs::create_directories(dir);
             ASSERT_EQ(::mkfifo((dir / "orvane-tray.png").c_str(), 0600), 0);
         },
         "orvane-tray"},
        {"the picture a link to a file of the user's",
         [](const fs::path& dir, const fs::path& elsewhere) {
             fs::create_directories(dir);
             fs::create_symlink(elsewhere / "notes.txt", dir / "orvane-tray.png");
         },
         "orvane-tray"},
        {"the folder a link to a folder of the user's",
         [](const fs::path& dir, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, dir); },
         "application-x-executable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path elsewhere = icon_dir_.string() + "-elsewhere";
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::permissions(elsewhere, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        std::ofstream(elsewhere / "notes.txt") << "the user's notes";
        fs::remove_all(icon_dir_);
        c.plant(icon_dir_, elsewhere);

        TestWatcher watcher(true);
        ASSERT_TRUE(watcher.started());
        {
            GtkTray tray(options(), icon_.get(), icon_dir_, "orvane");
            ASSERT_TRUE(turn_until([&] { return tray.shown() && !watcher.items().empty(); }));
            GObjectPtr<GDBusConnection> bus(connect_to_session_bus());
            ASSERT_TRUE(bus);
            EXPECT_EQ(string_property(bus.get(), watcher.items()[0], "IconName"), c.icon_name);
        }
        // The item leaves the bus through the main loop.
        int turns = 0;
        turn_until([&] { return ++turns > 50; });

        std::ifstream notes(elsewhere / "notes.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "the user's notes");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
        EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::group_read, fs::perms::group_read);
        if (c.icon_name == "orvane-tray") {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(icon_dir_ / "orvane-tray.png")));
            GError* error = nullptr;
            GObjectPtr<GdkPixbuf> read(gdk_pixbuf_new_from_file((icon_dir_ / "orvane-tray.png").c_str(), &error));
            EXPECT_TRUE(read) << (error ? error->message : "");
            if (error) g_error_free(error);
        }
        if (fs::is_symlink(icon_dir_)) fs::remove(icon_dir_);  // the link itself, never its target
        fs::remove_all(icon_dir_);
        fs::remove_all(elsewhere);
    }
}

TEST_F(GtkTrayOnABus, FallsBackToAnXEmbedIconWhereNoStatusNotifierHostIs) {
    struct Case {
        const char* desk;
        std::optional<bool> watcher;  // none, or a watcher with or without a host
        bool bus = true;
    };
    for (const Case& c : {Case{"no watcher", std::nullopt}, Case{"a watcher without a host", false},
                          Case{"no session bus", std::nullopt, false}}) {
        SCOPED_TRACE(c.desk);
        fs::remove_all(icon_dir_);  // each case's picture is its own tray's
        std::optional<TestWatcher> watcher;
        if (c.watcher) {
            watcher.emplace(*c.watcher);
            ASSERT_TRUE(watcher->started());
        }
        testing::ScopedEnv env;
        if (!c.bus) {
            env.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
            env.set("XDG_RUNTIME_DIR", nullptr);
        }
        testing::LogCapture log;
        GtkTray tray(options(), icon_.get(), icon_dir_, "orvane");
        ASSERT_TRUE(turn_until([&] { return tray.host() != GtkTray::Host::deciding; }));
        EXPECT_EQ(tray.host(), GtkTray::Host::xembed);
        // No XEmbed tray runs on this display either: nothing shows the icon, so closing minimises.
        EXPECT_FALSE(tray.shown());
        if (watcher) {
            EXPECT_TRUE(watcher->items().empty());
        }
        const auto choices = tray_choices(log);
        ASSERT_EQ(choices.size(), 1u);
        EXPECT_NE(choices[0].find("XEmbed"), std::string::npos) << choices[0];
        wait_for_the_picture();
    }
}

TEST_F(GtkTrayOnABus, GoneBeforeTheBusAnswersLeavesNothingBehind) {
    TestWatcher watcher(true);
    ASSERT_TRUE(watcher.started());
    testing::LogCapture log;
    { GtkTray tray(options(), icon_.get(), icon_dir_, "orvane"); }
    // The answer still arrives; it must find no tray to act on, and nothing registers. The same
    // question asked again on the tray's own connection is answered after it (the bus keeps one
    // connection's messages to one peer in order), so once this answer is in, so was the tray's.
    GObjectPtr<GDBusConnection> shared(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    ASSERT_TRUE(shared);
    auto reply = call(shared.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                      "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), "(v)");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(tray_choices(log).empty()) << "the answer reached a tray that is gone";
    EXPECT_TRUE(watcher.items().empty());
    wait_for_the_picture();
}

}  // namespace
}  // namespace orvane::platform
