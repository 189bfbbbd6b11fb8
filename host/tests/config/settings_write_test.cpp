// Writing the settings tree: the pretty file, the compact replies and the tree form.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "config/settings.hpp"
#include "config/settings_store.hpp"
#include "config/settings_test_support.hpp"
#include "core/guarded.hpp"
#include "core/json.hpp"
#include "test_paths.hpp"

namespace orvane {
namespace {

// A file that cannot be opened reads as an empty string, not as an error, so callers check for
// that themselves.
std::string fixture(const char* name) {
    return testing::read_file(std::filesystem::path(ORVANE_TEST_FIXTURES) / "settings" / name);
}

TEST(SettingsWrite, DefaultsMatchTheGoldenFilesByteForByte) {
    const std::string pretty = fixture("defaults.pretty.json");
    const std::string compact = fixture("defaults.compact.json");
    // Stops at a missing golden file here, before the comparisons below would print the whole text
    // as a difference.
    ASSERT_FALSE(pretty.empty());
    ASSERT_FALSE(compact.empty());
    EXPECT_EQ(Settings::default_().serialize(json::Layout::pretty), pretty);
    EXPECT_EQ(Settings::default_().serialize(), compact);
    EXPECT_EQ(default_settings(), compact);
    // The pretty form ends at its closing brace with no final newline, and a golden file saved
    // with CRLF line ends would fail on the next check.
    EXPECT_EQ(pretty.back(), '}');
    EXPECT_EQ(pretty.find('\r'), std::string::npos);
}

TEST(SettingsWrite, FloatsAreShortestAndKeepAFraction) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* text;
    } rows[] = {
        {1.0f, "1.0"},   {240.0f, "240.0"}, {3.0f, "3.0"},    {-45.0f, "-45.0"},
        {0.7f, "0.7"},   {0.6f, "0.6"},     {0.5f, "0.5"},    {1.2f, "1.2"},
        {-90.0f, "-90.0"}, {0.1f, "0.1"},   {-0.0f, "-0.0"},  {inf, "null"},
        {-inf, "null"},  {std::numeric_limits<float>::quiet_NaN(), "null"},
    };
    for (const auto& row : rows) {
        // A fresh record for each row, so that micGain is the sole field that differs from the
        // defaults.
        Settings s;
        s.voice.micGain = row.value;
        const std::string text = s.serialize();
        // The comma pins the end of the number: without it "1.0" would also be found at the start
        // of "1.05". The pretty layout differs by the space after the colon and the line break
        // after the comma.
        EXPECT_NE(text.find(std::string(R"("micGain":)") + row.text + ","), std::string::npos) << row.text << "\n"
                                                                                                 << text;
        EXPECT_NE(s.serialize(json::Layout::pretty).find(std::string(R"("micGain": )") + row.text + ",\n"),
                  std::string::npos)
            << row.text;
    }
    // The unsigned size is an integer, the real zoom keeps its fraction.
    Settings s;
    s.overlay.minimap.zoom = 240.0f;
    EXPECT_NE(s.serialize().find(R"("size":240,"zoom":240.0,)"), std::string::npos);
    // A very large real may take an exponent; it reads back as the same f32.
    s.voice.volume = 1e20f;
    // Compares the value read back, not the text, so plain digits and an exponent both pass.
    const auto back = Settings::deserialize(s.serialize());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->voice.volume, 1e20f);
}

TEST(SettingsWrite, TextsAreEscapedOnlyWhereJsonRequires) {
    const struct {
        std::string value;
        std::string written;
    } rows[] = {
        {"Ctrl+\"Q\"", R"("Ctrl+\"Q\"")"},
        {"a\\b", R"("a\\b")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/<>", "\"\x7f/<>\""},
        {"Tai nghe Bluetooth Đức", "\"Tai nghe Bluetooth Đức\""},
        {"", R"("")"},
    };
    for (const auto& row : rows) {
        Settings s;
        // The same text goes through a plain string and through a device name that may be absent.
        // An empty device name must be written as "" and so stay distinct from the null of an
        // absent one.
        s.hotkeys.menu = row.value;
        s.voice.outputDevice = row.value;
        const std::string text = s.serialize();
        EXPECT_NE(text.find(R"("menu":)" + row.written + ","), std::string::npos) << text;
        EXPECT_NE(text.find(R"("outputDevice":)" + row.written + ","), std::string::npos) << text;
        const auto back = Settings::deserialize(text);
        ASSERT_TRUE(back) << text;
        // Reading back proves that the escapes are undone too, including the NUL byte, which would
        // cut the text short if it were handled as a C string.
        EXPECT_EQ(back->hotkeys.menu, row.value);
    }
    // Absent devices are null, never omitted and never "".
    EXPECT_NE(Settings{}.serialize().find(R"("inputDevice":null,"outputDevice":null,)"), std::string::npos);
}

TEST(SettingsWrite, TreeFormWidensRealsAndNullsNonFiniteOnes) {
    Settings s;
    s.overlay.stats.scale = 0.7f;
    s.voice.volume = std::numeric_limits<float>::infinity();
    const json::Value tree = s.serialize_value();
    const json::Value* scale = tree.find("overlay")->find("stats")->find("scale");
    ASSERT_NE(scale, nullptr);
    // The tree holds the f32 widened to a double, so 0.7f appears as 0.699999988079071 here, while
    // the text form prints the shortest spelling, 0.7.
    EXPECT_EQ(scale->if_number()->to_f64(), 0.699999988079071);
    EXPECT_EQ(*tree.find("overlay")->find("minimap")->find("size"), json::Value(240u));
    EXPECT_EQ(*tree.find("overlay")->find("damageNumbers")->find("offset"), json::Value(48));
    EXPECT_TRUE(tree.find("voice")->find("volume")->is_null());
    EXPECT_TRUE(tree.find("voice")->find("inputDevice")->is_null());
    // A finite record's tree decodes back to itself.
    s.voice.volume = 2.0f;
    const auto back = Settings::deserialize_value(s.serialize_value());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
}

TEST(SettingsWrite, GetSettingsAnswersTheStoredRecordAndDefaultsNeverChange) {
    Settings stored;
    stored.hotkeys.menu = "F10";
    Guarded<Settings> current(stored);
    // The answer must be the stored record's compact text, while default_settings still answers
    // with a newly made record. Reading current again at the end shows that neither call altered
    // it.
    EXPECT_EQ(get_settings(current), stored.serialize());
    EXPECT_EQ(default_settings(), Settings{}.serialize());
    EXPECT_EQ(current.get(), stored);
}

}  // namespace
}  // namespace orvane
