// Saving settings: repair onto the current record, validation, the durable file write and the
// notifications that follow a successful write.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/autostart.hpp"
#include "config/settings.hpp"
#include "config/settings_repair.hpp"
#include "config/settings_store.hpp"
#include "config/settings_test_support.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "overlay/hotkeys.hpp"
#include "voice/rule.hpp"
#include "support/small_disk.hpp"

namespace orvane {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;
namespace fs = std::filesystem;

class RecordingEffects final : public SettingsEffects {
public:
    bool profile = false;
    bool voice_ready = true;
    std::optional<std::string> token;
    std::vector<std::string> calls;
    std::vector<std::string> payloads;
    std::optional<VoiceSettings> voice_config;

    void store_flags(bool show_without_game, bool crash_reports) override {
        calls.push_back(fmt::format("flags {} {}", show_without_game, crash_reports));
    }
    void emit_settings_changed(const std::string& payload) override {
        calls.push_back("changed");
        payloads.push_back(payload);
    }
};

// The voice engine as a save steers it, recorded with the other effects.
class RecordingVoice final : public VoiceHandle {
public:
    explicit RecordingVoice(RecordingEffects& effects) : effects_(effects) {}
    void start(std::string url, std::string token) override {
        effects_.calls.push_back("voice start " + url + " " + token);
    }
    void stop() override { effects_.calls.push_back("voice stop"); }
    void set_config(const VoiceSettings& voice, std::string ptt) override {
        effects_.calls.push_back("voice config " + ptt);
        effects_.voice_config = voice;
    }

private:
    RecordingEffects& effects_;
};

// The start-at-log-in entry as a save switches it, recorded with the other effects.
class RecordingAutostart final : public platform::Autostart {
public:
    explicit RecordingAutostart(RecordingEffects& effects) : effects_(effects) {}
    std::expected<bool, std::string> is_enabled() override { return enabled_; }
    std::expected<void, std::string> enable() override { return set(true); }
    std::expected<void, std::string> disable() override { return set(false); }

    bool fail = false;  // every switch fails

private:
    std::expected<void, std::string> set(bool enabled) {
        effects_.calls.push_back(fmt::format("autostart {}", enabled));
        if (fail) return std::unexpected("no autostart folder");
        enabled_ = enabled;
        return {};
    }
    RecordingEffects& effects_;
    bool enabled_ = false;
};

// A store over a temporary data folder, holding `initial` as the loaded settings, with the
// shortcuts, the start-at-log-in entry (unless the effects say a profile is selected) and voice
// (while the effects say its handle exists) following its saves, in the order the program wires
// them.
struct Harness {
    explicit Harness(Settings initial = Settings::default_()) : watch(initial), store(watch, dir.path()) {
        watch.observe([this](const Settings& before, const Settings& now) {
            hotkeys_follow_save(before, now, [this] { effects.calls.push_back("hotkeys"); });
        });
        watch.observe([this](const Settings& before, const Settings& now) {
            autostart_follow_save(autostart, effects.profile, before, now);
        });
        watch.observe([this](const Settings& before, const Settings& now) {
            voice_follow_save(effects.voice_ready ? &voice : nullptr, before, now, effects.token,
                              "https://api.orvane.test");
        });
    }

    std::expected<std::string, std::string> save(const json::Value& value) { return store.save(value, effects); }
    std::expected<std::string, std::string> save(const Settings& s) { return save(s.serialize_value()); }
    std::expected<std::string, std::string> save_text(const std::string& text) {
        const auto value = json::parse(text);
        EXPECT_TRUE(value) << text;
        return save(value ? *value : json::Value());
    }

    TempFolder dir;
    SettingsWatch watch;
    Guarded<Settings>& current = watch.current;
    SettingsStore store;
    RecordingEffects effects;
    RecordingVoice voice{effects};
    RecordingAutostart autostart{effects};
};

TEST(SettingsValidate, ClampsAndChoices) {
    const struct {
        std::string sent;                       // decodes whole: absent keys take the defaults
        std::function<void(Settings&)> expect;  // applied to the defaults
    } rows[] = {
        {R"({"overlay":{"minimap":{"size":500,"zoom":0.2,"marker":"star"}}})",
         [](Settings& s) { s.overlay.minimap.size = 360, s.overlay.minimap.zoom = 1.0f; }},
        {R"({"overlay":{"minimap":{"size":5,"zoom":1e39,"dotSize":-1e39,"style":"Round"}}})",
         [](Settings& s) {
             s.overlay.minimap.size = 120, s.overlay.minimap.zoom = 32.0f, s.overlay.minimap.dotSize = 0.5f;
         }},
        {R"({"overlay":{"minimap":{"style":"compass","marker":"triangle","dotSize":1.5}}})",
         [](Settings& s) {
             s.overlay.minimap.style = "compass", s.overlay.minimap.marker = "triangle",
             s.overlay.minimap.dotSize = 1.5f;
         }},
        {R"({"overlay":{"minimap":{"place":{"anchor":"top-center","offsetX":-5,"offsetY":4001}}}})",
         [](Settings& s) {
             s.overlay.minimap.place = {"top-right", 0, 4000};
         }},
        {R"({"overlay":{"hud":{"place":{"anchor":"Bottom-left"}},"stats":{"place":{"anchor":"bottom-left","offsetY":4000}}}})",
         [](Settings& s) {
             s.overlay.hud.place = {"top-right", 24, 24}, s.overlay.stats.place = {"bottom-left", 24, 4000};
         }},
        {R"({"overlay":{"hud":{"mode":"Preset","preset":"arc","scale":{"compass":1e39,"compassArc":-1e39,"bars":0.1,"arcRings":9}}}})",
         [](Settings& s) {
             s.overlay.hud.scale = {1.0f, 1.0f, 0.7f, 1.5f};
         }},
        {R"({"overlay":{"hud":{"mode":"preset","preset":"arcRings"}}})",
         [](Settings& s) { s.overlay.hud.mode = "preset", s.overlay.hud.preset = "arcRings"; }},
        {R"({"overlay":{"stats":{"scale":1e39,"style":"compact","attachStyle":"hexa"}}})",
         [](Settings& s) { s.overlay.stats.style = "compact"; }},
        {R"({"overlay":{"stats":{"scale":0.5,"attachStyle":"hex"}}})",
         [](Settings& s) { s.overlay.stats.scale = 0.7f, s.overlay.stats.attachStyle = "hex"; }},
        {R"({"overlay":{"damageNumbers":{"colors":{"normal":"#FFAA00","crit":"#fa0","bone":"ffffff0","fracture":"#gggggg","incoming":""}}}})",
         [](Settings& s) { s.overlay.damageNumbers.colors.normal = "#ffaa00"; }},
        {R"({"overlay":{"damageNumbers":{"colors":{"crit":"#0a0B0c"}}}})",
         [](Settings& s) { s.overlay.damageNumbers.colors.crit = "#0a0b0c"; }},
        {R"({"overlay":{"damageNumbers":{"scale":0.1,"duration":5,"offset":-500}}})",
         [](Settings& s) {
             s.overlay.damageNumbers.scale = 0.7f, s.overlay.damageNumbers.duration = 2.0f,
             s.overlay.damageNumbers.offset = -200;
         }},
        {R"({"overlay":{"damageNumbers":{"scale":2.5,"duration":0.6,"offset":301}}})",
         [](Settings& s) {
             s.overlay.damageNumbers.scale = 2.0f, s.overlay.damageNumbers.duration = 0.6f,
             s.overlay.damageNumbers.offset = 300;
         }},
        {R"({"overlay":{"notifyAt":"bottom-center","killsPos":{"x":-3000,"y":-1},"primeAt":{"x":-1,"y":9000}}})",
         [](Settings& s) {
             s.overlay.notifyAt = "bottom-center", s.overlay.killsPos = {-2000, 0}, s.overlay.primeAt = {0, 8000};
         }},
        {R"({"overlay":{"notifyAt":"center","killsPos":{"x":2001,"y":2001}}})",
         [](Settings& s) {
             s.overlay.killsPos = {2000, 2000};
         }},
        {R"({"voice":{"vadThreshold":-120,"micGain":9,"volume":-1,"mode":"VAD"}})",
         [](Settings& s) { s.voice.vadThreshold = -90.0f, s.voice.micGain = 4.0f, s.voice.volume = 0.0f; }},
        {R"({"voice":{"vadThreshold":1,"volume":1e39,"mode":"vad","inputDevice":""}})",
         [](Settings& s) {
             s.voice.vadThreshold = 0.0f, s.voice.volume = 2.0f, s.voice.mode = "vad", s.voice.inputDevice = "";
         }},
        {R"({"voice":{"mode":""},"hotkeys":{"menu":"","ptt":"not a key"}})",
         [](Settings& s) { s.hotkeys.menu = "", s.hotkeys.ptt = "not a key"; }},
        {R"({"rev":99})", [](Settings&) {}},
        {R"({})", [](Settings&) {}},
    };
    for (const auto& row : rows) {
        Harness h;
        const auto reply = h.save_text(row.sent);
        ASSERT_TRUE(reply) << row.sent << ": " << reply.error();
        Settings expected;
        row.expect(expected);
        EXPECT_EQ(h.current.get(), expected) << row.sent << "\n" << h.current.get().serialize();
        EXPECT_EQ(*reply, expected.serialize()) << row.sent;
    }
}

TEST(SettingsSave, RepairsOntoTheCurrentSettingsAndKeepsTheCurrentRev) {
    Settings current;
    current.autostart = true;
    current.hotkeys.menu = "F1";
    current.rev = 1;
    Harness h(current);
    // Does not decode whole (a string size): the other members are merged onto the current ones.
    const auto reply = h.save_text(R"({"rev":7,"overlay":{"minimap":{"size":"x","zoom":5,"style":"star"}}})");
    ASSERT_TRUE(reply) << reply.error();
    Settings expected = current;
    expected.overlay.minimap.zoom = 5.0f;  // "star" fits the tree, then validation replaces it
    EXPECT_EQ(h.current.get(), expected);

    // Not an object and not decodable: no leaves, so the current record is saved as it is.
    Harness nothing(current);
    ASSERT_TRUE(nothing.save(json::Value(nullptr)));
    EXPECT_EQ(nothing.current.get(), current);
    EXPECT_EQ(read_file(nothing.dir / "settings.json"), current.serialize(json::Layout::pretty));
}

// The launcher and the overlay each edit the record they last got and save it. A save that names
// that record carries only the fields it changed onto whatever the other window saved meanwhile.
TEST(SettingsSave, ASaveBasedOnAnOlderRecordKeepsTheOtherWindowsFields) {
    using Edit = std::function<void(Settings&)>;
    const Edit kills = [](Settings& s) { s.overlay.kills = true; };
    const Edit size = [](Settings& s) { s.overlay.minimap.size = 300; };
    const Edit ptt = [](Settings& s) { s.hotkeys.ptt = "G"; };
    const Edit vad = [](Settings& s) { s.voice.mode = "vad"; };
    const Edit small = [](Settings& s) { s.overlay.minimap.size = 200; };
    const struct {
        std::string name;
        Edit theirs;    // saved first, by the other window
        Edit mine;      // then this save, made on the record before theirs
        bool based_on;  // this save names the record it was made on
        Edit expected;  // onto the starting record
    } cases[] = {
        {"different fields of one block", kills, size, true, [&](Settings& s) { kills(s), size(s); }},
        {"different blocks", vad, ptt, true, [&](Settings& s) { vad(s), ptt(s); }},
        {"the same field: the later save wins", small, size, true, size},
        {"nothing saved in between", [](Settings&) {}, size, true, size},
        // A page that names no record replaces it whole, as before.
        {"no record named", kills, size, false, size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const Settings start = h.current.get();
        Settings theirs = start;
        c.theirs(theirs);
        ASSERT_TRUE(h.save(theirs));
        Settings mine = start;
        c.mine(mine);
        const json::Value based_on = start.serialize_value();
        ASSERT_TRUE(h.store.save(mine.serialize_value(), h.effects, c.based_on ? &based_on : nullptr));
        Settings expected = start;
        c.expected(expected);
        EXPECT_EQ(h.current.get(), expected);
        EXPECT_EQ(read_file(h.dir / "settings.json"), expected.serialize(json::Layout::pretty));
    }

    // A changed field that does not fit is repaired away, and the other window's change stays.
    Harness h;
    const Settings start = h.current.get();
    Settings theirs = start;
    kills(theirs);
    ASSERT_TRUE(h.save(theirs));
    auto mine = json::parse(R"({"overlay":{"minimap":{"size":"big"},"prime":false}})");
    ASSERT_TRUE(mine);
    const json::Value based_on = start.serialize_value();
    ASSERT_TRUE(h.store.save(*mine, h.effects, &based_on));
    Settings expected = theirs;
    expected.overlay.prime = false;
    EXPECT_EQ(h.current.get(), expected);
}

// Both windows save a different field at the same moment, each on the record both last got.
TEST(SettingsSave, TwoWindowsSavingAtOnceKeepBothEdits) {
    Harness h;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const Settings start = h.current.get();
        const json::Value based_on = start.serialize_value();
        Settings launcher = start;
        launcher.overlay.minimap.size = 150 + static_cast<std::uint32_t>(round);
        Settings overlay = start;
        overlay.overlay.kills = round % 2 == 0;
        std::latch go(2);
        auto save = [&](const Settings& mine) {
            go.arrive_and_wait();
            return h.store.save(mine.serialize_value(), h.effects, &based_on);
        };
        auto first = std::async(std::launch::async, save, std::cref(launcher));
        auto second = std::async(std::launch::async, save, std::cref(overlay));
        ASSERT_TRUE(first.get());
        ASSERT_TRUE(second.get());
        const Settings stored = h.current.get();
        EXPECT_EQ(stored.overlay.minimap.size, launcher.overlay.minimap.size);
        EXPECT_EQ(stored.overlay.kills, overlay.overlay.kills);
        EXPECT_EQ(read_file(h.dir / "settings.json"), stored.serialize(json::Layout::pretty));
    }
}

TEST(SettingsSave, AnInfiniteCurrentRealDropsAPartialSaveAndIsClamped) {
    Settings current;
    current.voice.micGain = std::numeric_limits<float>::infinity();
    current.overlay.stats.scale = -std::numeric_limits<float>::infinity();
    Harness h(current);
    ASSERT_TRUE(h.save_text(R"({"autostart":true,"hotkeys":{"menu":7}})"));
    Settings expected;
    expected.voice.micGain = 4.0f;
    expected.overlay.stats.scale = 1.0f;
    EXPECT_EQ(h.current.get(), expected);  // autostart was dropped with the rest of the value
}

TEST(SettingsSave, WritesThePrettyFileAndAnswersWithThePayloadText) {
    Harness h;
    Settings sent;
    sent.overlay.minimap.size = 500;
    sent.voice.inputDevice = "Micro Vịt";
    const auto reply = h.save(sent);
    ASSERT_TRUE(reply) << reply.error();
    Settings stored = sent;
    stored.overlay.minimap.size = 360;
    EXPECT_EQ(*reply, stored.serialize());
    ASSERT_EQ(h.effects.payloads.size(), 1u);
    EXPECT_EQ(h.effects.payloads[0], *reply);
    EXPECT_EQ(read_file(h.dir / "settings.json"), stored.serialize(json::Layout::pretty));
    EXPECT_FALSE(fs::exists(h.dir / "settings.json.tmp"));
    EXPECT_EQ(load_settings(h.dir.path()), stored);
}

TEST(SettingsSave, NotificationMatrix) {
    const std::string voice_url = "wss://api.orvane.test/api/voice";
    const struct {
        std::string name;
        std::function<void(Settings&)> before;  // the loaded settings
        std::function<void(Settings&)> change;  // what the page sends, on top of them
        std::optional<std::string> token;
        bool profile;
        bool voice_ready;
        std::vector<std::string> calls;
    } rows[] = {
        {"no change", {}, {}, "tok", false, true, {"flags false true", "changed"}},
        {"the two flags",
         {},
         [](Settings& s) { s.overlay.showWithoutGame = true, s.crashReports = false; },
         "tok",
         false,
         true,
         {"flags true false", "changed"}},
        {"a hotkey",
         {},
         [](Settings& s) { s.hotkeys.cardOpen = "F11"; },
         "tok",
         false,
         true,
         {"flags false true", "hotkeys", "changed"}},
        {"the ptt key: shortcuts and voice",
         {},
         [](Settings& s) { s.hotkeys.ptt = "B"; },
         "tok",
         false,
         true,
         {"flags false true", "hotkeys", "voice config B", "changed"}},
        {"autostart on",
         {},
         [](Settings& s) { s.autostart = true; },
         std::nullopt,
         false,
         true,
         {"flags false true", "autostart true", "changed"}},
        {"autostart off",
         [](Settings& s) { s.autostart = true; },
         [](Settings& s) { s.autostart = false; },
         std::nullopt,
         false,
         true,
         {"flags false true", "autostart false", "changed"}},
        {"autostart with a profile",
         {},
         [](Settings& s) { s.autostart = true; },
         std::nullopt,
         true,
         true,
         {"flags false true", "changed"}},
        {"voice on with a token",
         [](Settings& s) { s.voice.enabled = false; },
         [](Settings& s) { s.voice.enabled = true; },
         "tok",
         false,
         true,
         {"flags false true", "voice config T", "voice start " + voice_url + " tok", "changed"}},
        {"voice on without a token",
         [](Settings& s) { s.voice.enabled = false; },
         [](Settings& s) { s.voice.enabled = true; },
         std::nullopt,
         false,
         true,
         {"flags false true", "voice config T", "changed"}},
        {"voice off without a token",
         {},
         [](Settings& s) { s.voice.enabled = false; },
         std::nullopt,
         false,
         true,
         {"flags false true", "voice config T", "voice stop", "changed"}},
        {"a voice member while enabled stays",
         {},
         [](Settings& s) { s.voice.micGain = 2.0f; },
         "tok",
         false,
         true,
         {"flags false true", "voice config T", "changed"}},
        {"a device named where none was",
         {},
         [](Settings& s) { s.voice.outputDevice = ""; },
         "tok",
         false,
         true,
         {"flags false true", "voice config T", "changed"}},
        {"voice before the handle exists",
         {},
         [](Settings& s) { s.voice.enabled = false, s.hotkeys.ptt = "B"; },
         "tok",
         false,
         false,
         {"flags false true", "hotkeys", "changed"}},
        {"overlay-only change",
         {},
         [](Settings& s) { s.overlay.minimap.zoom = 5.0f; },
         "tok",
         false,
         true,
         {"flags false true", "changed"}},
        {"everything at once, in order",
         [](Settings& s) { s.voice.enabled = false; },
         [](Settings& s) { s.voice.enabled = true, s.autostart = true, s.hotkeys.menu = "F1", s.crashReports = false; },
         "tok",
         false,
         true,
         {"flags false false", "hotkeys", "autostart true", "voice config T", "voice start " + voice_url + " tok",
          "changed"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Settings before;
        if (row.before) row.before(before);
        Harness h(before);
        h.effects.token = row.token;
        h.effects.profile = row.profile;
        h.effects.voice_ready = row.voice_ready;
        Settings sent = before;
        if (row.change) row.change(sent);
        ASSERT_TRUE(h.save(sent));
        EXPECT_EQ(h.effects.calls, row.calls);
        if (h.effects.voice_config) {
            EXPECT_EQ(*h.effects.voice_config, sent.voice);
        }
    }
}

TEST(SettingsSave, AFailedWriteNotifiesNobodyAndTheNextSaveCatchesUp) {
    Harness h;
    h.effects.token = "tok";
    fs::create_directory(h.dir / "settings.json");  // a folder where the file should be
    Settings sent;
    sent.hotkeys.menu = "F1";
    sent.autostart = true;
    sent.voice.enabled = false;
    sent.overlay.minimap.size = 999;

    const auto failed = h.save(sent);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Không lưu được cài đặt: Is a directory");
    EXPECT_TRUE(h.effects.calls.empty());
    Settings stored = sent;
    stored.overlay.minimap.size = 360;
    EXPECT_EQ(h.current.get(), stored);  // kept although the file was not written
    EXPECT_EQ(get_settings(h.current), stored.serialize());
    EXPECT_FALSE(fs::exists(h.dir / "settings.json.tmp"));

    // The same values again, now that the file can be written: the effects that were skipped run,
    // although the record equals the one in the state.
    fs::remove(h.dir / "settings.json");
    ASSERT_TRUE(h.save(sent));
    EXPECT_EQ(h.effects.calls, (std::vector<std::string>{"flags false true", "hotkeys", "autostart true",
                                                         "voice config T", "voice stop", "changed"}));
    EXPECT_EQ(read_file(h.dir / "settings.json"), stored.serialize(json::Layout::pretty));

    // And a third identical save has nothing left to catch up.
    h.effects.calls.clear();
    ASSERT_TRUE(h.save(sent));
    EXPECT_EQ(h.effects.calls, (std::vector<std::string>{"flags false true", "changed"}));
}

// Key texts are stored as they come: two actions on one key are the player's choice, and the
// save neither refuses nor mends them.
TEST(SettingsSave, KeysAreStoredUncheckedAlsoWhenTwoActionsShareOne) {
    const struct {
        const char* name;
        std::function<void(Hotkeys&)> sent;
    } rows[] = {
        {"an overlay key onto push-to-talk's", [](Hotkeys& k) { k.bigMap = "T"; }},
        {"push-to-talk onto an overlay key", [](Hotkeys& k) { k.ptt = "M"; }},
        {"the same combination written otherwise", [](Hotkeys& k) { k.zoomIn = "shift + ctrl+O"; }},
        {"two actions moved onto one free key", [](Hotkeys& k) { k.cardShare = "F10", k.cardOpen = "F10"; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        Settings sent = Settings::default_();
        row.sent(sent.hotkeys);
        const auto reply = h.save(sent);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(h.current.get().hotkeys, sent.hotkeys);
        EXPECT_EQ(read_file(h.dir / "settings.json"), h.current.get().serialize(json::Layout::pretty));
        EXPECT_NE(std::find(h.effects.calls.begin(), h.effects.calls.end(), "hotkeys"), h.effects.calls.end())
            << "the shortcuts are registered again";
    }
}

// The data folder gone since the start (or never made): the save makes it, with its parents,
// private to the player, and writes the file there.
TEST(SettingsSave, ASaveMakesAMissingDataFolder) {
    TempFolder base;
    const fs::path dir = base / "share" / "Orvane";
    SettingsWatch current{Settings{}};
    SettingsStore store(current, dir);
    RecordingEffects effects;
    Settings sent;
    sent.hotkeys.menu = "F1";
    const auto reply = store.save(sent.serialize_value(), effects);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(read_file(dir / "settings.json"), sent.serialize(json::Layout::pretty));
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(effects.calls, (std::vector<std::string>{"flags false true", "changed"}));
}

TEST(SettingsSave, AFolderThatCannotBeCreatedFailsTheSave) {
    TempFolder base;
    write_file(base / "file", "x");
    SettingsWatch current{Settings{}};
    SettingsStore store(current, base / "file" / "Orvane");
    RecordingEffects effects;
    const auto failed = store.save(json::Value(json::Object{}), effects);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Không lưu được cài đặt: ")) << failed.error();
    EXPECT_GT(failed.error().size(), std::string("Không lưu được cài đặt: ").size());
    EXPECT_TRUE(effects.calls.empty());
}

class SettingsSaveLog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(log::init(logs.path(), {.to_stdout = false})); }
    void TearDown() override { log::shutdown(); }

    std::string log_text() { return read_file(logs / "orvane.log"); }

    TempFolder logs;
};

TEST_F(SettingsSaveLog, AFailedSaveIsLogged) {
    Harness h;
    fs::create_directory(h.dir / "settings.json");
    ASSERT_FALSE(h.save(Settings{}));
    const std::string text = log_text();
    EXPECT_NE(text.find("[orvane_lib][ERROR] settings save failed: Is a directory"), std::string::npos) << text;
}

// A text the next start would refuse by its size cap is not written: the save fails like any
// write, with the system's reason, and the record stays in the state.
TEST_F(SettingsSaveLog, ASaveTheNextStartWouldRefuseIsNotWritten) {
    Harness h;
    Settings sent = Settings::default_();
    sent.hotkeys.settings = std::string(5 * 1024 * 1024, 'x');
    const auto reply = h.save(sent);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Không lưu được cài đặt: File too large");
    EXPECT_EQ(h.current.get(), sent) << "stored although the file was not written";
    EXPECT_FALSE(fs::exists(h.dir / "settings.json"));
    EXPECT_FALSE(fs::exists(h.dir / "settings.json.tmp"));
    EXPECT_TRUE(h.effects.calls.empty());
    EXPECT_NE(log_text().find("[orvane_lib][ERROR] settings save failed: File too large"), std::string::npos)
        << log_text();

    // The same text as a file: the start-up load refuses it by the same cap.
    write_file(h.dir / "settings.json", sent.serialize(json::Layout::pretty));
    EXPECT_EQ(load_settings(h.dir.path(), real_clock(), std::chrono::milliseconds(1)), Settings::default_());

    // Just under the cap, the save goes through and the next start reads it back.
    Settings under = Settings::default_();
    under.hotkeys.settings = std::string(3 * 1024 * 1024, 'x');
    Harness fits;
    ASSERT_TRUE(fits.save(under));
    EXPECT_EQ(load_settings(fits.dir.path(), real_clock(), std::chrono::milliseconds(1)), fits.current.get());
}

// A start-at-log-in entry that cannot be switched costs the save nothing and writes no line.
TEST_F(SettingsSaveLog, AFailedAutostartSwitchIsDroppedUnlogged) {
    Harness h;
    h.autostart.fail = true;
    Settings sent = Settings::default_();
    sent.autostart = true;
    ASSERT_TRUE(h.save(sent));
    EXPECT_EQ(h.effects.calls, (std::vector<std::string>{"flags false true", "autostart true", "changed"}));
    EXPECT_TRUE(h.current.get().autostart);
    EXPECT_EQ(log_text().find("autostart"), std::string::npos) << log_text();
}

// The data folder on a full disk, and a save that makes the file larger: the save fails with the
// system's reason, and the last good settings stay on disk byte for byte (never written into and
// cut where the disk ran out), so the next start reads them.
TEST_F(SettingsSaveLog, AFullDiskKeepsTheLastGoodSettingsByteForByte) {
    testing::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    Settings good = Settings::default_();
    good.crashReports = false;
    good.hotkeys.menu = "F10";
    SettingsWatch watch{Settings::default_()};
    SettingsStore store(watch, disk.path());
    RecordingEffects effects;
    ASSERT_TRUE(store.save(good.serialize_value(), effects));
    const std::string on_disk = read_file(disk / "settings.json");
    disk.fill();

    Settings larger = good;
    larger.voice.inputDevice = std::string(20000, 'm');
    effects.calls.clear();
    const auto failed = store.save(larger.serialize_value(), effects);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Không lưu được cài đặt: No space left on device");
    EXPECT_TRUE(effects.calls.empty());
    EXPECT_EQ(read_file(disk / "settings.json"), on_disk);
    EXPECT_FALSE(fs::exists(disk / "settings.json.tmp"));
    EXPECT_EQ(load_settings(disk.path(), real_clock(), std::chrono::milliseconds(1)), good) << "the next start";
    EXPECT_NE(log_text().find("settings save failed: No space left on device"), std::string::npos) << log_text();
}

// The write of the temporary file stopped by the system part way (a full disk, a quota, a file
// size limit; here the limit, which needs no mount) or its name taken: the file stays as it was.
TEST(SettingsFileWrite, AWriteThatCannotFinishLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        bool in_child;                                 // the stop holds for the whole process
        std::function<void(const fs::path& dir)> stop;  // run before the save
    };
    const Case cases[] = {
        {"a file size limit below the new text", true,
         [](const fs::path& dir) {
             ::signal(SIGXFSZ, SIG_IGN);
             const auto size = static_cast<rlim_t>(fs::file_size(dir / "settings.json") + 100);
             rlimit limit{size, size};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"the temporary name taken by a folder", false,
         [](const fs::path& dir) { fs::create_directories(dir / "settings.json.tmp" / "busy"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        Settings good;
        good.hotkeys.menu = "F1";
        ASSERT_TRUE(write_settings_file(dir.path(), good));
        const std::string on_disk = read_file(dir / "settings.json");
        Settings larger = good;
        larger.voice.inputDevice = std::string(20000, 'm');
        if (c.in_child) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                c.stop(dir.path());
                ::_exit(write_settings_file(dir.path(), larger) ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
        } else {
            c.stop(dir.path());
            EXPECT_FALSE(write_settings_file(dir.path(), larger));
        }
        EXPECT_EQ(read_file(dir / "settings.json"), on_disk);
        EXPECT_EQ(load_settings(dir.path()), good);
    }
}

// Crash consistency: the process dies in the middle of a write.
TEST(SettingsFileDeathTest, KilledBetweenWriteAndRenameLeavesTheOldFileIntact) {
    TempFolder dir;
    Settings old;
    old.hotkeys.menu = "F1";
    ASSERT_TRUE(write_settings_file(dir.path(), old));
    const std::string old_text = read_file(dir / "settings.json");
    Settings next;
    next.hotkeys.menu = "F2";

    EXPECT_EXIT(
        {
            (void)write_settings_file(dir.path(), next, [](WriteStage stage) {
                if (stage == WriteStage::temp_written) std::raise(SIGKILL);
            });
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(read_file(dir / "settings.json"), old_text);
    EXPECT_EQ(read_file(dir / "settings.json.tmp"), next.serialize(json::Layout::pretty));  // complete, unused
    EXPECT_EQ(load_settings(dir.path()), old);

    // The next save replaces the leftover temporary file.
    ASSERT_TRUE(write_settings_file(dir.path(), next));
    EXPECT_EQ(load_settings(dir.path()), next);
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

// Saves run off the main thread, on whichever pool thread is free: each takes its turn in the
// order the commands arrived, so the last one sent is the one that stays.
TEST(SettingsSaveTurns, SavesFinishInTheOrderTheirTicketsWereTaken) {
    Harness h;
    Settings first = Settings::default_();
    first.autostart = true;
    Settings second = Settings::default_();
    second.autostart = false;
    second.crashReports = false;
    auto ticket_first = h.store.take_ticket();
    auto ticket_second = h.store.take_ticket();
    // The later save is picked up first; it waits for the earlier one.
    std::thread later([&] { (void)h.store.save(std::move(ticket_second), second.serialize_value(), h.effects); });
    EXPECT_FALSE(h.store.wait_idle(std::chrono::milliseconds(50))) << "two saves are pending";
    std::thread earlier([&] { (void)h.store.save(std::move(ticket_first), first.serialize_value(), h.effects); });
    earlier.join();
    later.join();
    EXPECT_TRUE(h.store.wait_idle(std::chrono::milliseconds(0)));
    EXPECT_FALSE(h.current.get().autostart);
    EXPECT_FALSE(h.current.get().crashReports);
    EXPECT_EQ(read_file(h.dir / "settings.json"), second.serialize(json::Layout::pretty));
    EXPECT_EQ(h.effects.calls, (std::vector<std::string>{"flags false true", "autostart true", "changed",
                                                         "flags false false", "autostart false", "changed"}));
}

// A save that never ran (its command was dropped at shutdown) must not hold up the ones after it.
TEST(SettingsSaveTurns, ADroppedTicketGivesUpItsTurn) {
    Harness h;
    auto ticket = h.store.take_ticket();
    { auto dropped_later = h.store.take_ticket(); }
    { auto dropped_at_turn = std::optional(h.store.take_ticket()); }
    EXPECT_FALSE(h.store.wait_idle(std::chrono::milliseconds(0)));
    EXPECT_TRUE(h.store.save(std::move(ticket), Settings::default_().serialize_value(), h.effects));
    EXPECT_TRUE(h.store.wait_idle(std::chrono::milliseconds(0))) << "the dropped turns are passed over";
    auto next = h.store.take_ticket();
    EXPECT_TRUE(h.store.save(std::move(next), Settings::default_().serialize_value(), h.effects));
}

}  // namespace
}  // namespace orvane
