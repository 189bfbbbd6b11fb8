// The start-up load of settings.json: retries, the backup copy of a damaged file, the leaf-by-leaf
// repair onto the defaults and the one migration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "config/settings_repair.hpp"
#include "config/settings_store.hpp"
#include "config/settings_test_support.hpp"
#include "core/json.hpp"
#include "core/time.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
namespace fs = std::filesystem;

// A clock whose waits return at once, moving its time to the deadline and noting the wait.
class JumpClock final : public Clock {
public:
    TimePoint steady_now() const override { return now_; }
    WallTime wall_now() const override { return WallTime{}; }
    // Ignores the lock, the condition variable and the stop token. Time passes by assignment
    // alone, so tests of the retry delays take no real time.
    bool wait_until(std::unique_lock<std::mutex>&, std::condition_variable_any&, TimePoint deadline, std::stop_token,
                    const std::function<bool()>& pred) override {
        // The length has to be noted before the clock moves. Afterwards the deadline equals now_
        // and each recorded wait would be zero.
        waits.push_back(deadline - now_);
        now_ = deadline;
        // Runs after the wait has been recorded, so a hook that reads waits.size() already counts
        // the current wait.
        if (on_wait) on_wait();
        // The predicate is evaluated once, at the deadline, and its result is returned as after a
        // wait that timed out.
        return pred();
    }

    std::vector<Duration> waits;
    std::function<void()> on_wait;

private:
    TimePoint now_{};
};

// The copy's name ends in the process id. The tests call the loader in their own process, so they
// can work out the same name.
std::string backup_name() { return "settings.json.bad-" + std::to_string(::getpid()); }

struct LoadRow {
    std::string name;
    std::string content;
    bool backup;
    std::function<void(Settings&)> expect;  // applied to the defaults
};

TEST(SettingsLoad, DamagedFilesAreBackedUpAndRepaired) {
    // A backup is expected exactly where the strict decode fails. In a strictly valid file with
    // rev absent or 0, the migration turns a ptt of exactly "V" into the default "T". A lowercase
    // "v" and a file at rev 5 are left alone.
    const LoadRow rows[] = {
        {"empty file", "", true, [](Settings&) {}},
        {"byte-order mark", "\xEF\xBB\xBF{\"autostart\":true}", true, [](Settings&) {}},
        {"truncated", R"({"autostart":true,"hotkeys":{"menu":"F1")", true, [](Settings&) {}},
        {"not json", "autostart=true", true, [](Settings&) {}},
        {"top-level array", R"([1,"x"])", true, [](Settings&) {}},
        {"top-level string", R"("x")", true, [](Settings&) {}},
        {"duplicate key: the later value wins in the repair",
         R"({"autostart":true,"hotkeys":{"menu":"F1","menu":"F2"}})", true,
         [](Settings& s) { s.autostart = true, s.hotkeys.menu = "F2"; }},
        {"wrong type deep in the tree: only that member is lost",
         R"({"autostart":true,"overlay":{"minimap":{"size":"big","zoom":2}}})", true,
         [](Settings& s) { s.autostart = true, s.overlay.minimap.zoom = 2.0f; }},
        {"fractional integers round half away from zero; whole ones written as reals are dropped",
         R"({"overlay":{"minimap":{"size":240.6,"place":{"offsetX":-0.5,"offsetY":24.5}},"damageNumbers":{"offset":40.0}}})",
         true,
         [](Settings& s) {
             // 240.6 becomes 241, -0.5 becomes -1 and 24.5 becomes 25. The damage number offset,
             // written as 40.0, is dropped and keeps its default, so it is not listed here.
             s.overlay.minimap.size = 241, s.overlay.minimap.place = {"top-right", -1, 25};
         }},
        {"strictly valid without rev: migrated", R"({"hotkeys":{"ptt":"V"},"autostart":true})", false,
         [](Settings& s) { s.autostart = true; }},
        {"strictly valid, rev 0", R"({"rev":0,"hotkeys":{"ptt":"V"}})", false, [](Settings&) {}},
        {"strictly valid, rev 5", R"({"rev":5,"hotkeys":{"ptt":"V"}})", false,
         [](Settings& s) { s.hotkeys.ptt = "V"; }},
        {"valid file with a lowercase v", R"({"hotkeys":{"ptt":"v"}})", false,
         [](Settings& s) { s.hotkeys.ptt = "v"; }},
        {"damaged file: repaired onto rev 1, so no migration", R"({"hotkeys":{"ptt":"V"},"autostart":"yes"})", true,
         [](Settings& s) { s.hotkeys.ptt = "V"; }},
        {"stored number beyond f32 loads as infinity", R"({"voice":{"volume":1e39}})", false,
         [](Settings& s) { s.voice.volume = std::numeric_limits<float>::infinity(); }},
        {"out-of-domain values load unchanged", R"({"overlay":{"minimap":{"size":5000,"style":"star"}}})", false,
         [](Settings& s) { s.overlay.minimap.size = 5000, s.overlay.minimap.style = "star"; }},
    };
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs its own folder. The backup name is the same throughout the process, so a
        // copy left by one row would be found by the next.
        TempFolder dir;
        write_file(dir / "settings.json", row.content);
        JumpClock clock;
        const Settings loaded = load_settings(dir.path(), clock);
        // The expected record starts at rev 1, so the rows without `rev` also check that the
        // migration raised it from 0.
        Settings expected;
        row.expect(expected);
        EXPECT_EQ(loaded, expected) << loaded.serialize();
        EXPECT_EQ(fs::exists(dir / backup_name()), row.backup);
        if (row.backup) {
            EXPECT_EQ(read_file(dir / backup_name()), row.content);
        }
        EXPECT_EQ(read_file(dir / "settings.json"), row.content);  // left exactly as found
        // Damaged content is not a reason to retry. The file could be read, so it goes straight to
        // the repair without a wait.
        EXPECT_TRUE(clock.waits.empty());
    }
}

TEST(SettingsLoad, RepairKeepsEveryReadableMember) {
    // A full document with a string where the size belongs and rounded integers: every other
    // stored member is taken over.
    Settings stored;
    // These values differ from the defaults, so a member that the repair lost would show up as a
    // mismatch instead of passing unnoticed.
    stored.autostart = true;
    stored.overlay.minimap.zoom = 7.5f;
    stored.voice.micGain = 2.5f;
    stored.voice.inputDevice = "Micro";
    stored.hotkeys.menu = "F12";
    // The pretty layout is required: the replacements below search for its exact spacing, line
    // breaks and indentation.
    std::string text = stored.serialize(json::Layout::pretty);
    // Changes the first match only. A failed assertion in here leaves just the lambda, so the test
    // carries on with the text unchanged and the final comparison fails as well.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace(R"("size": 240)", R"("size": "big")");
    replace(R"("offsetY": 280)", R"("offsetY": 300.6)");
    // The closing quote after offset keeps this from matching offsetX or offsetY. Halves round
    // away from zero, so -2.5 loads as -3.
    replace(R"("offset": 48)", R"("offset": -2.5)");
    // The search includes the enclosing key, because "x": 0 alone would not say which offset is
    // meant.
    replace(R"("killsPos": {
      "x": 0)",
            R"("killsPos": {
      "x": 240.0)");

    TempFolder dir;
    write_file(dir / "settings.json", text);
    const Settings loaded = load_settings(dir.path());
    Settings expected = stored;
    expected.overlay.stats.place.offsetY = 301;
    expected.overlay.damageNumbers.offset = -3;
    // 240.0 is a whole number written with a fraction: no integer field takes it, and it gets
    // no rounded second try, so the default stays.
    EXPECT_EQ(loaded, expected) << loaded.serialize();
    EXPECT_TRUE(fs::exists(dir / backup_name()));
}

TEST(SettingsLoad, MissingFileGivesTheDefaultsAndCreatesNothing) {
    TempFolder dir;
    // The first load gets a folder that does not exist, the second an existing empty one. Both
    // must give the defaults and leave the disk untouched.
    const fs::path absent = dir / "not-created";
    JumpClock clock;
    const Settings loaded = load_settings(absent, clock);
    EXPECT_EQ(loaded, Settings::default_());
    EXPECT_EQ(loaded.rev, 1u);
    EXPECT_EQ(loaded.hotkeys.ptt, "T");
    EXPECT_FALSE(fs::exists(absent));
    // A missing file is a normal first start, so it is not retried the way an unreadable one is.
    EXPECT_TRUE(clock.waits.empty());

    EXPECT_EQ(load_settings(dir.path(), clock), Settings::default_());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SettingsLoad, UnreadableFileIsTriedFiveTimesThenDefaults) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::optional<std::string> backup;  // what the backup copy holds; none when there is none
    };
    // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it. The rest is well-formed
    // JSON, so getting plain defaults, with crashReports still true, shows that nothing is
    // salvaged from such a file.
    const std::string not_utf8 = "{\"crashReports\":false,\"hotkeys\":{\"menu\":\"\xC3\x28\"}}";
    const Case cases[] = {
        {"a folder of that name", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt},
        // Still the player's file: its bytes are kept, so the next save cannot destroy the only copy.
        {"invalid UTF-8", [&](const fs::path& p) { write_file(p, not_utf8); }, not_utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        c.make(dir / "settings.json");
        JumpClock clock;
        EXPECT_EQ(load_settings(dir.path(), clock, 200ms), Settings::default_());
        // Five attempts have four gaps between them, and no wait follows the last attempt.
        EXPECT_EQ(clock.waits, std::vector<Clock::Duration>(4, 200ms));
        // A folder under the file's name has no bytes to keep, so no copy is made for it.
        EXPECT_EQ(fs::exists(dir / backup_name()), c.backup.has_value());
        if (c.backup) {
            EXPECT_EQ(read_file(dir / backup_name()), *c.backup);
        }
    }
}

TEST(SettingsLoad, AFileThatBecomesReadableIsReadAtALaterAttempt) {
    TempFolder dir;
    write_file(dir / "settings.json", "\xFF");
    JumpClock clock;
    clock.on_wait = [&] {
        // The file is mended during the second wait, so the third attempt is the first that can
        // read it. Exactly two recorded waits show that the loop stops at that success.
        if (clock.waits.size() == 2) write_file(dir / "settings.json", R"({"autostart":true})");
    };
    const Settings loaded = load_settings(dir.path(), clock, 200ms);
    EXPECT_TRUE(loaded.autostart);
    EXPECT_EQ(clock.waits.size(), 2u);
}

TEST(SettingsLenient, LeavesAreWalkedDepthFirstInKeyOrder) {
    // The keys are out of order on purpose and "a" occurs twice. The parser accepts the repeat and
    // keeps the later value, true.
    const auto value = json::parse(R"({"b":{"z":1,"a":{"y":[1,{"k":2}],"e":{}}},"a":null,"c":{},"b2":"x","a":true})");
    ASSERT_TRUE(value);
    const auto leaves = walk_json_leaves(*value);
    // Arrays are leaves as a whole, even with objects inside, and so are empty objects below the
    // root. Objects with members are descended into and give no entry of their own.
    const std::vector<JsonLeaf> expected = {
        {{"a"}, json::Value(true)},
        {{"b", "a", "e"}, json::Value(json::Object{})},
        {{"b", "a", "y"}, *json::parse(R"([1,{"k":2}])")},
        {{"b", "z"}, json::Value(1)},
        {{"b2"}, json::Value("x")},
        {{"c"}, json::Value(json::Object{})},
    };
    EXPECT_EQ(leaves, expected);
    // A leaf needs a path of keys. A root that is not an object has none, and neither does an
    // empty root object, unlike an empty object further down.
    for (const char* root : {"{}", "[1,2]", "\"x\"", "3", "null"}) {
        EXPECT_TRUE(walk_json_leaves(*json::parse(root)).empty()) << root;
    }
}

TEST(SettingsLenient, MergesOntoTheBaseOnlyWhenTheValueDoesNotDecodeWhole) {
    Settings base;
    base.autostart = true;
    base.hotkeys.menu = "F1";
    base.rev = 1;

    // Decodes whole: replaces the base, absent keys at their record defaults (rev 0).
    const Settings whole = load_settings_lenient(base, *json::parse(R"({"hotkeys":{"hide":"H"}})"));
    Settings expected_whole;
    // The base's autostart and its menu key "F1" are gone too, because a value that decodes whole
    // takes nothing from the base, not even its rev.
    expected_whole.rev = 0;
    expected_whole.hotkeys.hide = "H";
    EXPECT_EQ(whole, expected_whole);

    // Does not decode: merged onto the base; a leaf that cannot fit is dropped.
    const Settings merged = load_settings_lenient(
        base, *json::parse(
                  R"({"hotkeys":{"hide":"H","menu":7},"overlay":{"minimap":{"size":-3,"zoom":2.5},"extra":{"q":1}}})"));
    // The number 7 for `menu` is what makes the strict decode fail, so "F1" stays. The size of -3
    // does not fit an unsigned field, and extra.q names no setting, so neither leaves a trace.
    Settings expected_merged = base;
    expected_merged.hotkeys.hide = "H";
    expected_merged.overlay.minimap.zoom = 2.5f;
    EXPECT_EQ(merged, expected_merged);

    // A path through a non-object member, or a value that is not an object at all: nothing fits.
    EXPECT_EQ(load_settings_lenient(base, *json::parse(R"({"autostart":{"x":1},"rev":"2"})")), base);
    // An array has no leaves to merge, so the base comes back as it was. The same holds for the
    // null below.
    EXPECT_EQ(load_settings_lenient(base, *json::parse(R"([1,2,3,4,5,6,7])")), base);
    EXPECT_EQ(load_settings_lenient(base, json::Value(nullptr)), base);

    // Rounding saturates at the signed 64-bit range, which no settings integer takes.
    EXPECT_EQ(load_settings_lenient(base, *json::parse(R"({"overlay":{"minimap":{"size":1e300}},"x":[]})")), base);
}

TEST(SettingsLenient, ABaseThatCannotDecodeComesBackUnchanged) {
    Settings base;
    // JSON has no number for infinity, so a base holding one cannot pass through the value form
    // and decode again.
    base.voice.volume = std::numeric_limits<float>::infinity();
    // The string for `rev` forces the merge, since without it the value would decode whole and
    // replace the base. The autostart leaf, which would fit an ordinary base, is lost as well.
    const Settings result = load_settings_lenient(base, *json::parse(R"({"autostart":true,"rev":"x"})"));
    EXPECT_EQ(result, base);
}

}  // namespace
}  // namespace orvane
