/*
 * Covers updating from the bottom up: version ordering, the endpoint rule and manifest parsing are
 * plain function calls, while whole checks and installs run against a local fake service. The
 * fixture serves a signed package and a manifest naming it, and puts its own executable path and
 * restart hook into `updates`, so an install rewrites a stand-alone file and a restart is merely
 * recorded. A check that finds a newer version leaves it in `updates.pending`; an install takes it
 * from there, so after an install, successful or not, another check must come first. Outcomes are
 * compared as exact JSON or message text, since that is what the caller receives.
 */
#include "auth/updates.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <sys/stat.h>

#include <fstream>

#include "core/base64.hpp"
#include "fake_service.hpp"
#include "hostile.hpp"
#include "support/account_support.hpp"
#include "support/command_call.hpp"
#include "support/minisign_kit.hpp"
#include "web_api.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using fake::FakeService;
using fake::Reply;
using testing::LogCapture;
using testing::MinisignKit;
using testing::run_task;

// The answer whenever nothing is offered: no newer version, a portable copy, a refused endpoint,
// an unusable key or a failing server. The text alone does not tell these apart, so the tests that
// care also look at the log and at the requests made.
const std::string kEmpty = R"({"available":false,"version":null,"notes":null})";

// Comparing neighbours is enough, since the order carries over from pair to pair. The list holds
// the cases that plain text comparison gets wrong: beta.2 comes before beta.11 and 1.2.0 before
// 1.10.0, because numeric parts compare as numbers. A pre-release comes before its release, so
// 1.0.0-rc.1 is lower than 1.0.0.
TEST(SemVer, OrdersBySemanticVersioning) {
    // Each is lower than the next.
    const char* ascending[] = {"0.9.99",        "1.0.0-0.3.7",   "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta",    "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",
                               "1.0.1",         "1.2.0",         "1.10.0",       "2.0.0",         "18446744073709551615.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto a = parse_semver(ascending[i]);
        auto b = parse_semver(ascending[i + 1]);
        ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
        EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
    }
    // Build metadata takes no part in the comparison, so a rebuild of the same version is not an
    // update.
    EXPECT_EQ(*parse_semver("1.0.0+build.5"), *parse_semver("1.0.0"));
    // Three numeric parts are required, without leading zeros, signs or a "v", and no identifier
    // may be empty. The last entry is 2^64, one more than the greatest number a 64-bit part holds;
    // the list above ends with 2^64 - 1, which is accepted.
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "v1.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b",
                            "1.0.0+", "1.0.0-a_b", " 1.0.0", "1.-1.0", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(parse_semver(bad)) << bad;
    }
}

TEST(UpdateEndpoint, HttpsOrTheTwoLoopbackNames) {
    const std::pair<const char*, bool> cases[] = {
        {"https://orvane.vn/launcher/latest.json", true},
        {"https://10.0.0.1:8443/launcher/latest.json", true},
        {"http://127.0.0.1:8080/launcher/latest.json", true},
        {"http://localhost:3000/launcher/latest.json", true},
        {"HTTP://LocalHost/launcher/latest.json", true},
        {"http://127.0.0.2/launcher/latest.json", false},
        {"http://[::1]:8080/launcher/latest.json", false},
        {"http://orvane.vn/launcher/latest.json", false},
        {"http://localhost.orvane.vn/launcher/latest.json", false},
        {"ftp://localhost/launcher/latest.json", true},  // the host rule alone; the client refuses the scheme
        {"not a url", false},
    };
    for (const auto& [endpoint, allowed] : cases) EXPECT_EQ(update_endpoint_allowed(endpoint), allowed) << endpoint;
}

TEST(UpdateManifest, ReadsBothPackageForms) {
    UpdaterSettings settings{.current_version = "1.2.3"};
    const std::string platforms =
        R"({"version":"1.3.0","notes":"N","pub_date":"2024-05-01T10:00:00Z","platforms":{"windows-x86_64":{"url":"w"},)"
        R"("linux-x86_64":{"url":"https://x/p","signature":"c2ln"}}})";
    // The result has two layers: the outer one fails when the manifest cannot be used, the inner
    // one is empty when there is no update. Both have to be tested before the fields are read.
    auto found = read_update_manifest(200, platforms, settings);
    ASSERT_TRUE(found && *found) << (found ? "none" : found.error());
    EXPECT_EQ((*found)->version, "1.3.0");
    EXPECT_EQ((*found)->notes, "N");
    EXPECT_EQ((*found)->url, "https://x/p");
    EXPECT_EQ((*found)->signature, "c2ln");

    // The second form has the package's url and signature at the top level, with no platforms
    // table. Notes are optional and stay empty when absent.
    auto direct = read_update_manifest(200, R"({"version":"2.0.0","url":"https://x/q","signature":"s"})", settings);
    ASSERT_TRUE(direct && *direct);
    EXPECT_EQ((*direct)->url, "https://x/q");
    EXPECT_EQ((*direct)->notes, std::nullopt);

    // Not newer: nothing, whatever else the manifest holds.
    for (const char* version : {"1.2.3", "1.2.2", "1.2.3-rc.1", "1.2.3+rebuild"}) {
        // These manifests name no package at all, yet reading them succeeds, so the version has to
        // be compared before the package is looked up. With 1.2.3 installed, 1.2.3-rc.1 is lower
        // and 1.2.3+rebuild is equal.
        auto none = read_update_manifest(200, R"({"version":")" + std::string(version) + R"("})", settings);
        ASSERT_TRUE(none) << version;
        EXPECT_FALSE(*none) << version;
    }
    // Status 204 means no update, so the empty body must not reach the JSON parser, where it would
    // count as a failure.
    auto no_content = read_update_manifest(204, "", settings);
    ASSERT_TRUE(no_content);
    EXPECT_FALSE(*no_content);

    // The last three entries offer a newer version but lack a usable package: one has no entry for
    // this platform, two have no signature. A missing signature is refused here, before any
    // download. Entry 4 is picked by index below, so new entries belong after it.
    const std::pair<long, std::string> failures[] = {
        {500, "{}"},
        {200, "not json"},
        {200, R"({"notes":"no version"})"},
        {200, R"({"version":"next"})"},
        {200, R"({"version":"1.3.0","platforms":{"windows-x86_64":{"url":"w","signature":"s"}}})"},
        {200, R"({"version":"1.3.0","platforms":{"linux-x86_64":{"url":"w"}}})"},
        {200, R"({"version":"1.3.0","url":"https://x/q"})"},
    };
    for (const auto& [status, body] : failures) EXPECT_FALSE(read_update_manifest(status, body, settings)) << body;
    EXPECT_EQ(read_update_manifest(500, "{}", settings).error(),
              "The update manifest request failed with status: `500 Internal Server Error`");
    EXPECT_EQ(read_update_manifest(200, failures[4].second, settings).error(),
              "The platform `linux-x86_64` was not found in the update manifest");
}

class UpdatesTest : public ::testing::Test {
protected:
    // Without the minisign tool nothing can be signed, so the tests of this fixture are skipped
    // instead of failing.
    void SetUp() override {
        if (!MinisignKit::available()) GTEST_SKIP() << "the minisign tool is not installed";
        ASSERT_TRUE(kit.ok());
        env.set("ORVANE_WEB", service.base_url().c_str());
        // SetUp names the service through ORVANE_WEB alone; a value of ORVANE_API from the
        // surrounding environment must not take part.
        env.set("ORVANE_API", nullptr);
        fs::create_directories(program_dir);
        std::ofstream(executable, std::ios::binary) << "old program";
        fs::permissions(executable, fs::perms(0755));
        // The setting holds the whole public key file in base64, not just the key line inside it.
        updates.settings.public_key = base64_encode(kit.public_key_file());
        // The fake service speaks plain http, which the updater has to be told to accept.
        updates.settings.insecure_transport_allowed = true;
        updates.settings.current_version = "1.2.3";
        // Both hooks capture the fixture. The restart hook only notes the path, so the test
        // process goes on running after an install.
        updates.executable = [this]() -> std::optional<fs::path> { return executable; };
        updates.restart = [this](App&, const fs::path& path) { restarted.push_back(path); };
    }

    // Serves a manifest of `version` whose package is `package`, signed by `signer`.
    void publish(const std::string& version, const std::string& package, MinisignKit& signer) {
        // The signature covers the package bytes as given here. The path contains the version, so
        // a later publish of another version leaves this package available, while the manifest is
        // replaced. The version goes into the JSON unescaped and must not need escaping.
        auto signature = signer.sign(package);
        ASSERT_TRUE(signature);
        api.set_package("/files/orvane-" + version, package);
        api.set_update_manifest(R"({"version":")" + version + R"(","notes":"Sửa lỗi","platforms":{"linux-x86_64":{"url":")" +
                                service.base_url() + "/files/orvane-" + version + R"(","signature":")" +
                                base64_encode(*signature) + R"("}}})");
    }

    std::string check() { return run_task(t.runtime, check_update(t.app, updates)); }
    std::expected<void, std::string> install() { return run_task(t.runtime, install_update(t.app, updates)); }
    // Reads in binary mode to the end, so zero bytes and line ends in a package compare exactly.
    std::string program() {
        std::ifstream in(executable, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Directory order is unspecified, hence the sort. Listing the whole directory makes a leftover
    // temporary or backup file show up.
    std::vector<std::string> program_dir_entries() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(program_dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    MinisignKit kit;
    testing::ScopedEnv env;
    // Declaration order matters from here on: `api` and `t` are built from the service,
    // `program_dir` from `t.dir`, and `executable` from `program_dir`.
    FakeService service;
    fake::WebApi api{service};
    testing::TestApp t{Settings::default_(), service.base_url()};
    fs::path program_dir = t.dir / "program";
    fs::path executable = program_dir / "orvane";
    Updates updates;
    // One entry for each restart asked for; empty means that no install got that far.
    std::vector<fs::path> restarted;
};

// An install asked while the package downloads (a check found the update again meanwhile) waits
// for that download and answers its outcome, instead of fetching hundreds of megabytes again.
TEST_F(UpdatesTest, AnInstallAskedDuringTheDownloadJoinsIt) {
    fake::HostileAnswers hostile(service);
    // The package text does not matter, because this download is cut short before a signature
    // could be verified.
    publish("1.3.0", "unused", kit);
    hostile.stall_after("/files/orvane-1.3.0", 200'000'000, 256 * 1024);
    const std::string found = R"({"available":true,"version":"1.3.0","notes":"Sửa lỗi"})";
    ASSERT_EQ(check(), found);

    using Outcome = std::expected<void, std::string>;
    std::promise<Outcome> first, second;
    // The captured `this` lives in the closure and the promise is held by reference, so `run` and
    // both promises have to stay in scope until the two outcomes have been read.
    auto run = [this](std::promise<Outcome>& out) -> Task<void> {
        auto installing = install_update(t.app, updates);
        out.set_value(co_await std::move(installing));
    };
    t.runtime.spawn(run(first));
    // Only once the service holds the first download is it certain that the second check and
    // install fall in the middle of it.
    ASSERT_TRUE(hostile.wait_held(1));
    ASSERT_EQ(check(), found);  // the update is pending again
    t.runtime.spawn(run(second));
    // Taking the update and joining are one step: once it is gone, the second install has joined.
    for (int i = 0; i < 10'000 && updates.pending.get(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above also ends after 10,000 sleeps of a millisecond, so this tells a taken update
    // from a wait that ran out. Releasing the download earlier could let the first install finish
    // before the second had joined.
    ASSERT_FALSE(updates.pending.get());

    hostile.release();  // the service lets the download fall, cut short
    Outcome a = first.get_future().get();
    Outcome b = second.get_future().get();
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().starts_with("Cập nhật thất bại: Download request failed: ")) << a.error();
    EXPECT_EQ(b, a);
    // One request for two installs proves that the second shared the download; equal errors alone
    // could come from two separate failures.
    EXPECT_EQ(service.requests_to("/files/orvane-1.3.0").size(), 1u);
    EXPECT_EQ(program(), "old program");
    // The second install took the update found again, so the shared failure leaves nothing
    // pending.
    EXPECT_EQ(install(), std::unexpected(std::string(kNoUpdate)));
}

TEST_F(UpdatesTest, FindsVerifiesInstallsAndRestarts) {
    const std::string package = std::string("\x7f" "ELF new program\0\x01\x02", 22);
    publish("1.3.0", package, kit);
    EXPECT_EQ(check(), R"({"available":true,"version":"1.3.0","notes":"Sửa lỗi"})");
    EXPECT_EQ(program(), "old program");  // a check installs nothing

    ASSERT_TRUE(install()) << install().error();
    EXPECT_EQ(program(), package);
    // The replaced file keeps the mode SetUp gave it; without the execute bits the restarted
    // program could not run.
    EXPECT_EQ(fs::status(executable).permissions(), fs::perms(0755));
    EXPECT_EQ(program_dir_entries(), std::vector<std::string>{"orvane"});
    EXPECT_EQ(restarted, std::vector<fs::path>{executable});

    EXPECT_EQ(install(), std::unexpected(std::string("Không có bản cập nhật")));
}

TEST_F(UpdatesTest, OnlyAGreaterVersionIsOfferedAndAFoundOneIsKept) {
    publish("1.2.4-beta.1", "beta", kit);
    EXPECT_EQ(check(), R"({"available":true,"version":"1.2.4-beta.1","notes":"Sửa lỗi"})");
    // Neither version is greater than 1.2.3, so nothing is offered, but the beta found before must
    // stay pending through these answers as well.
    for (const char* version : {"1.2.3", "1.2.2"}) {
        publish(version, "old", kit);
        EXPECT_EQ(check(), kEmpty) << version;
    }
    // The manifest's server fails: logged, and the earlier find is still pending.
    api.set_reply("GET", "/launcher/latest.json", Reply::json("{}", 500));
    {
        LogCapture log;
        EXPECT_EQ(check(), kEmpty);
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("[INFO] update check skipped: ")) << lines[0];
    }
    ASSERT_TRUE(install());
    // The bytes tell which find was installed: "beta" is the first one's package, while the later
    // publishes served "old".
    EXPECT_EQ(program(), "beta");
}

TEST_F(UpdatesTest, PortableMarkerStopsTheCheck) {
    publish("1.3.0", "new", kit);
    // The marker counts by its name alone, as a folder or as an empty file.
    for (bool folder : {true, false}) {
        const fs::path marker = program_dir / "portable";
        if (folder) {
            fs::create_directory(marker);
        } else {
            std::ofstream(marker).flush();
        }
        LogCapture log;
        EXPECT_EQ(check(), kEmpty);
        // The check stops before the network: no request is sent, and nothing is logged either.
        EXPECT_TRUE(service.requests().empty());
        EXPECT_TRUE(log.lines().empty());
        fs::remove(marker);
    }
    // With the marker gone the same setup finds the update, so the marker alone had stopped it.
    EXPECT_EQ(check(), R"({"available":true,"version":"1.3.0","notes":"Sửa lỗi"})");
}

TEST_F(UpdatesTest, EndpointRuleAndTheUpdaterSetup) {
    publish("1.3.0", "new", kit);
    const std::string port = std::to_string(service.port());
    env.set("ORVANE_WEB", ("http://localhost:" + port).c_str());
    EXPECT_EQ(check(), R"({"available":true,"version":"1.3.0","notes":"Sửa lỗi"})");
    EXPECT_EQ(service.requests_to("/launcher/latest.json").size(), 1u);

    // Hosts outside the endpoint rule end the check without a log line, unlike the unreadable key
    // below, which is reported.
    for (std::string web : {"http://127.0.0.2:" + port, "http://[::1]:" + port}) {
        env.set("ORVANE_WEB", web.c_str());
        LogCapture log;
        EXPECT_EQ(check(), kEmpty) << web;
        EXPECT_TRUE(log.lines().empty()) << web;
    }

    env.set("ORVANE_WEB", service.base_url().c_str());
    updates.settings.public_key = "not a key";
    LogCapture log;
    EXPECT_EQ(check(), kEmpty);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("[INFO] updater disabled: ")) << lines[0];
}

// The check resolves the bases afresh, not from the API base fixed at start: the service that
// ORVANE_API names now is asked, while the base the program started with names no service.
TEST_F(UpdatesTest, TheCheckResolvesTheBasesAfresh) {
    publish("1.3.0", "new", kit);
    // Names under .invalid never resolve, so a check that still used this base could not find the
    // update.
    t.app.service.api_base = "https://api.nowhere.invalid";
    // SetUp pointed ORVANE_WEB at the service; left in place, it would lead the check there
    // without ORVANE_API being consulted.
    env.set("ORVANE_WEB", nullptr);
    env.set("ORVANE_API", service.base_url().c_str());
    EXPECT_EQ(check(), R"({"available":true,"version":"1.3.0","notes":"Sửa lỗi"})");
    EXPECT_EQ(service.requests_to("/launcher/latest.json").size(), 1u);
}

TEST_F(UpdatesTest, FailedInstallsWriteNothingAndForgetTheUpdate) {
    EXPECT_EQ(install(), std::unexpected(std::string("Không có bản cập nhật")));

    publish("1.3.0", "new", kit);
    ASSERT_NE(check(), kEmpty);
    api.set_reply("GET", "/files/orvane-1.3.0", Reply::json("{}", 404));
    EXPECT_EQ(install(), std::unexpected(std::string(
                             "Cập nhật thất bại: Download request failed with status: `404 Not Found`")));
    // The failed download used up the pending update, which is why each case below publishes and
    // checks again.
    EXPECT_EQ(install(), std::unexpected(std::string("Không có bản cập nhật")));
    // The 404 reply would otherwise go on answering for this path and hide the packages published
    // next.
    api.clear_reply("GET", "/files/orvane-1.3.0");

    // Signed by a key the program does not trust.
    MinisignKit stranger;
    ASSERT_TRUE(stranger.ok());
    publish("1.3.0", "evil program", stranger);
    ASSERT_NE(check(), kEmpty);
    EXPECT_EQ(install(), std::unexpected(std::string("Cập nhật thất bại: The signature verification failed")));

    // The trusted key's signature over other bytes than those served.
    publish("1.3.0", "new", kit);
    // Replaces the bytes after signing: the manifest still carries the signature over "new". The
    // check succeeds regardless, since the signature is only verified once the package has been
    // downloaded.
    api.set_package("/files/orvane-1.3.0", "new, changed on the way");
    ASSERT_NE(check(), kEmpty);
    EXPECT_EQ(install(), std::unexpected(std::string("Cập nhật thất bại: The signature verification failed")));

    // A package that never ends is cut off at the package limit, not read until the time-out.
    updates.settings.max_package_bytes = 1024 * 1024;
    // A minute is ample for the service to send 1 MiB locally, so the size limit is reached first
    // and gives the error expected below.
    updates.settings.download_timeout = std::chrono::minutes(1);
    publish("1.3.0", "new", kit);
    ASSERT_NE(check(), kEmpty);
    // Has to follow the check, so that the manifest is found as usual and only the download meets
    // the endless reply. The limit of 1024 * 1024 is the 1048576 bytes named in the error.
    api.set_reply("GET", "/files/orvane-1.3.0", Reply::stream_without_end(std::string(8192, 'x')));
    EXPECT_EQ(install(), std::unexpected(std::string(
                             "Cập nhật thất bại: Download request failed: the reply is larger than 1048576 bytes")));
    EXPECT_EQ(install(), std::unexpected(std::string("Không có bản cập nhật")));

    // Checked once after the whole series: none of the failures touched the program, left a
    // partial file beside it or asked for a restart.
    EXPECT_EQ(program(), "old program");
    EXPECT_EQ(program_dir_entries(), std::vector<std::string>{"orvane"});
    EXPECT_TRUE(restarted.empty());
}

}  // namespace
}  // namespace orvane
