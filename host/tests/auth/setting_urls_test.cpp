// Where the base URLs come from: the environment, then config.json beside the executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "auth/service_urls.hpp"
#include "support/account_support.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// A folder standing in for the executable's, with an optional config.json.
class ConfigFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, and the test name keeps the tests of one run
        // apart.
        dir = fs::temp_directory_path() / ("orvane-config-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so a folder left by a run that died before TearDown may still be
        // here. Its old config.json would break the test that expects no file.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A value inherited from the shell would win over config.json, so the variable has to be
        // cleared before each test.
        env.set("ORVANE_TEST_BASE", nullptr);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Opening the stream truncates the file, so a second call replaces the first content. The
    // stream closes on return, which puts the bytes on disk before resolve() reads them. Binary
    // mode keeps them exactly as given.
    void write_config(std::string_view bytes) {
        std::ofstream out(dir / "config.json", std::ios::binary);
        out << bytes;
    }
    // Gives nullopt both when nothing is set and when the value is refused; api_base_url, tested
    // below, tells the two apart.
    std::optional<std::string> resolve() { return resolve_setting_url("ORVANE_TEST_BASE", "apiBase", dir.string()); }

    fs::path dir;
    ScopedEnv env;
};

// The file holds a good URL throughout, so the result shows which source decided: nullopt means
// the variable was refused, the from-config address means it was passed over.
TEST_F(ConfigFolder, EnvironmentIsUsedAloneWhenSet) {
    write_config(R"({"apiBase":"https://from-config.example"})");
    // The first row shows the clean-up: outer spaces, the default port 443 and the trailing slash
    // go, scheme and host become lower case, and the path keeps its capitals.
    const struct {
        const char* value;
        std::optional<std::string> expected;
    } cases[] = {
        {"  HTTPS://API.Example.COM:443/Some/Path/  ", "https://api.example.com/Some/Path"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        // Set but invalid: no fall-back to config.json.
        {"ftp://api.example.com", std::nullopt},
        {"no url at all", std::nullopt},
        {"http://api.example.com", "http://api.example.com"},
        // Blank: as if unset.
        {"   ", "https://from-config.example"},
        {"", "https://from-config.example"},
        {"\xFF\xFE", "https://from-config.example"},  // not Unicode
    };
    for (const auto& c : cases) {
        env.set("ORVANE_TEST_BASE", c.value);
        EXPECT_EQ(resolve(), c.expected) << c.value;
    }
}

// The variable stays unset here, so each result comes from the file alone. Plain http to
// example.com passes, because the https demand belongs to api_base_url and not to this lookup.
TEST_F(ConfigFolder, ConfigFileNeedsAStringUnderTheKey) {
    const struct {
        std::string_view file;
        std::optional<std::string> expected;
    } cases[] = {
        {R"({"other":1,"apiBase":" https://Api.Example.com/v1/ "})", "https://api.example.com/v1"},
        {R"({"apiBase":"http://localhost:3000/"})", "http://localhost:3000"},
        {R"({"apiBase":"http://example.com"})", "http://example.com"},
        {R"({"apiBase":42})", std::nullopt},
        {R"({"apiBase":""})", std::nullopt},
        {R"({"apiBase":null})", std::nullopt},
        {R"({"webBase":"https://example.com"})", std::nullopt},
        {R"(["https://example.com"])", std::nullopt},
        {"\xEF\xBB\xBF{\"apiBase\":\"https://example.com\"}", std::nullopt},  // byte-order mark
        {R"({"apiBase":"https://example.com",})", std::nullopt},                 // trailing comma
        {"{\"apiBase\":\"https://example.com\"} // note", std::nullopt},
        {"{\"apiBase\":\"https://ex\xFFmple.com\"}", std::nullopt},  // not UTF-8
    };
    for (const auto& c : cases) {
        write_config(c.file);
        EXPECT_EQ(resolve(), c.expected) << c.file;
    }
}

// A non-blank string that fails the check is an error, while a blank, non-string or missing value,
// or a file that does not parse, leads to the default.
TEST_F(ConfigFolder, ARefusedApiBaseInTheFileStopsTheStartLikeTheVariable) {
    // SetUp clears only ORVANE_TEST_BASE, and api_base_url reads this variable first.
    env.set("ORVANE_API", nullptr);
    // The first field names the source that was refused, so a match also proves that the file was
    // blamed and not the variable.
    const ApiBaseRefusal refused{"apiBase in config.json", std::string(kConfigApiBaseRefused)};
    const struct {
        std::string_view file;
        std::expected<std::string, ApiBaseRefusal> expected;
    } cases[] = {
        {R"({"apiBase":"http://api.example.com"})", std::unexpected(refused)},  // plain http off this machine
        {R"({"apiBase":"ftp://api.example.com"})", std::unexpected(refused)},
        {R"({"apiBase":"not a url"})", std::unexpected(refused)},
        {R"({"apiBase":"http://127.0.0.1:4000/"})", "http://127.0.0.1:4000"},
        // Nothing set there: the built-in service.
        {R"({"apiBase":"  "})", "https://api.orvane.vn"},
        {R"({"apiBase":42})", "https://api.orvane.vn"},
        {R"({"webBase":"http://example.com"})", "https://api.orvane.vn"},
        {"not json", "https://api.orvane.vn"},
    };
    for (const auto& c : cases) {
        write_config(c.file);
        EXPECT_EQ(api_base_url(dir.string()), c.expected) << c.file;
    }
    // The variable decides alone when it is set, even over a refused file.
    write_config(R"({"apiBase":"http://api.example.com"})");
    env.set("ORVANE_API", "https://api.example.com");
    EXPECT_EQ(api_base_url(dir.string()), "https://api.example.com");
}

// SetUp creates the folder but no config.json, so the first check covers a missing file and the
// second a missing folder.
TEST_F(ConfigFolder, NoFileOrNoFolderIsNotSet) {
    EXPECT_EQ(resolve(), std::nullopt);
    EXPECT_EQ(resolve_setting_url("ORVANE_TEST_BASE", "apiBase", std::nullopt), std::nullopt);
}

TEST(BaseUrls, DefaultsAndDerivedWebBase) {
    // The test program's folder holds no config.json.
    ScopedEnv env;
    env.set("ORVANE_API", nullptr);
    env.set("ORVANE_WEB", nullptr);
    EXPECT_EQ(api_base_url(), "https://api.orvane.vn");
    EXPECT_EQ(web_base_url("https://api.orvane.vn"), "https://orvane.vn");
    EXPECT_EQ(web_base_url("http://127.0.0.1:4000"), "http://127.0.0.1:4000");

    // Set but refused: no service at all rather than the built-in one with a token of another.
    for (const char* refused : {"ftp://api.example.com", "http://api.test:8080", "not a url", "http://10.0.0.1"}) {
        env.set("ORVANE_API", refused);
        EXPECT_EQ(api_base_url(), std::unexpected(ApiBaseRefusal{"ORVANE_API", std::string(kApiBaseRefused)})) << refused;
    }
    env.set("ORVANE_API", "  ");  // blank counts as not set
    EXPECT_EQ(api_base_url(), "https://api.orvane.vn");
    env.set("ORVANE_API", "http://127.0.0.1:4000/");
    EXPECT_EQ(api_base_url(), "http://127.0.0.1:4000");

    env.set("ORVANE_WEB", "https://www.example.com/");
    EXPECT_EQ(web_base_url("https://api.orvane.vn"), "https://www.example.com");
    // The web base carries no token: plain http on any host is taken.
    env.set("ORVANE_WEB", "http://www.example.com");
    EXPECT_EQ(web_base_url("https://api.orvane.vn"), "http://www.example.com");
    env.set("ORVANE_WEB", "ftp://www.example.com");  // set but refused: derived instead
    EXPECT_EQ(web_base_url("https://api.orvane.vn"), "https://orvane.vn");
}

TEST(ReadTextFile, RefusesMissingFilesAndNonUtf8) {
    auto path = fs::temp_directory_path() / ("orvane-text-" + std::to_string(::getpid()));
    // Must run before the first write, while the path does not exist yet.
    EXPECT_FALSE(read_text_file(path));
    {
        // The temporary stream closes at the end of the statement, so the read below sees the full
        // content. C3 A9 is "é" in UTF-8.
        std::ofstream(path, std::ios::binary) << "h\xC3\xA9llo";
    }
    EXPECT_EQ(read_text_file(path), "h\xC3\xA9llo");
    {
        // A lone E9 opens a three-byte UTF-8 sequence, but "l" follows instead of a continuation
        // byte, so the whole file is refused.
        std::ofstream(path, std::ios::binary) << "h\xE9llo";
    }
    EXPECT_FALSE(read_text_file(path));
    fs::remove(path);
}

}  // namespace
}  // namespace orvane
