/*
 * Checks which paths count as dino assets, where their copies are kept, and whether an answer
 * comes from the service, from the copy or is an error. The fixture joins a fake service to a
 * TestApp and a cache folder under its directory; tests plant copies with write(), set replies,
 * call fetch() and count requests to tell which source answered. Catalogue names ask the service
 * first and fall back on the copy, other files are answered from the copy first. The command and
 * route tests find the cache through LOCALAPPDATA instead, and the last test breaks off a cache
 * write in a child process.
 */
#include "auth/dino_assets.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/base64.hpp"
#include "fake_service.hpp"
#include "support/asset_bytes.hpp"
#include "support/hostile_files.hpp"
#include "support/account_support.hpp"
#include "support/command_call.hpp"
#include "web_api.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using fake::FakeService;
using fake::Reply;
namespace fs = std::filesystem;
using Result = std::expected<std::string, std::string>;

// The answer when the service gives nothing usable and no copy can stand in for it.
const std::string kFailed = "Không tải được model";
// The answer to a path outside the two accepted forms, given before a request is made or the cache
// is touched.
const std::string kBad = "Đường dẫn không hợp lệ";
const std::string kModel = "/api/assets/dino/rex/body.glb";

// A catalogue of one species with the fields the viewer needs.
std::string species(std::string_view name) {
    // The raw text begins with the quote that closes the name: "v1" gives
    // {"v1":{"glbModel":"/api/assets/dino/rex/body.glb","patterns":{}}}. The name goes in
    // unescaped, so it must not hold quotes or backslashes.
    return "{\"" + std::string(name) + R"(":{"glbModel":"/api/assets/dino/rex/body.glb","patterns":{}}})";
}

// A missing file reads as empty text, so tests that care about the difference ask fs::exists as
// well.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes are in place before the next fetch.
void write(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(DinoAssetPaths, MapsOnlyTheTwoForms) {
    const fs::path root = "/cache";
    // One letter and 95 more make 96 characters, the longest name accepted; n97 is one too long.
    // Both the folder and the file name are tried at this limit.
    const std::string n96 = "A" + std::string(95, 'b');
    const std::string n97 = n96 + "c";
    // A name must start with a letter or digit, which alone rules out "..", hidden files and
    // "-rex"; dots, dashes and underscores are fine further in. A query, a third level, a
    // backslash, a space or a byte outside ASCII makes the whole path no asset.
    const std::pair<std::string, std::optional<fs::path>> cases[] = {
        {"/assets/dino/catalog.json", root / "catalog.json"},
        {"/api/assets/dino/rex/body.glb", root / "rex" / "body.glb"},
        {"/api/assets/dino/" + n96 + "/" + n96, root / n96 / n96},
        {"/api/assets/dino/0-a_b/x.y-z_1.bin", root / "0-a_b" / "x.y-z_1.bin"},
        {"/api/assets/dino/" + n97 + "/a", std::nullopt},
        {"/api/assets/dino/a/" + n97, std::nullopt},
        {"/api/assets/dino/.rex/a", std::nullopt},
        {"/api/assets/dino/rex/.a", std::nullopt},
        {"/api/assets/dino/../a", std::nullopt},
        {"/api/assets/dino/rex/..", std::nullopt},
        {"/api/assets/dino//a", std::nullopt},
        {"/api/assets/dino/rex/", std::nullopt},
        {"/api/assets/dino/rex", std::nullopt},
        {"/api/assets/dino/rex/a/b", std::nullopt},
        {"/api/assets/dino/rex/a\\b", std::nullopt},
        {"/api/assets/dino/rex/a b", std::nullopt},
        {"/api/assets/dino/r\xc3\xa9x/a", std::nullopt},
        {"/api/assets/dino/-rex/a", std::nullopt},
        {"/assets/dino/catalog.json?v=2", std::nullopt},
        {"/assets/dino/other.json", std::nullopt},
        {"/api/assets/dinos/rex/a", std::nullopt},
        {"api/assets/dino/rex/a", std::nullopt},
    };
    for (const auto& [path, file] : cases) EXPECT_EQ(dino_cache_file(path, root), file) << path;
}

class DinoAssetTest : public ::testing::Test {
protected:
    // The order of the members matters: api and t are built from the service and cache from t.dir,
    // and they are destroyed in reverse, so the app is gone before the service it talks to.
    FakeService service;
    fake::WebApi api{service};
    testing::TestApp t{Settings::default_(), service.base_url()};
    fs::path cache = t.dir / "dino-cache";

    // Runs the task to its end and returns its answer, so a test can look at the cache and the
    // request count right after the call.
    Result fetch(std::string path, std::chrono::milliseconds timeout = 120s) {
        DinoAssetOptions options{.cache_dir = cache, .download_timeout = timeout};
        return testing::run_task(t.runtime, dino_asset(t.app, std::move(path), options));
    }
    std::size_t requests(const std::string& path) { return service.requests_to(path).size(); }
};

TEST_F(DinoAssetTest, CatalogueIsFetchedEveryTimeWithItsCopyAsFallBack) {
    const std::string catalog(kDinoCatalogPath);
    EXPECT_EQ(fetch(catalog), std::unexpected(kFailed));  // nothing served, no copy

    api.set_dino_asset(catalog, species("v1"));
    EXPECT_EQ(fetch(catalog), Result(species("v1")));
    api.set_dino_asset(catalog, species("v2"));
    EXPECT_EQ(fetch(catalog), Result(species("v2")));
    EXPECT_EQ(read(cache / "catalog.json"), species("v2"));

    // Refused replies leave the copy as it is and answer it.
    api.set_dino_asset(catalog, species("v3"), /*source_off=*/true);
    // The refused reply carried v3, so v2 can only have come from the copy.
    EXPECT_EQ(fetch(catalog), Result(species("v2")));
    api.set_reply("GET", catalog, Reply::json("{}", 404));
    EXPECT_EQ(fetch(catalog), Result(species("v2")));
    EXPECT_EQ(read(cache / "catalog.json"), species("v2"));
    // All five fetches above reached the service, also those answered from the copy.
    EXPECT_EQ(requests(catalog), 5u);
}

// A copy kept from before that is not a catalogue within its limits (cut short, a list, past its
// size or its element budget) is dropped when the service fails, not served on every failure.
TEST_F(DinoAssetTest, ACachedCatalogueThatIsNotOneIsDroppedNotServed) {
    const std::string catalog(kDinoCatalogPath);
    // With the service failing, every fetch below has to turn to the copy.
    api.set_reply("GET", catalog, Reply::json("{}", 503));
    std::string many = "{";
    for (int i = 0; i < 60'000; ++i) many += "\"s" + std::to_string(i) + "\":{},";
    // The last entry's comma becomes the closing brace, so the text ends in "s59999":{}} and is
    // well-formed JSON.
    many.back() = '}';
    const struct {
        const char* name;
        std::string copy;
    } cases[] = {
        {"cut short", R"({"Rex":{"glbModel":"/api/as)"},
        {"a list", "[0,0,0]"},
        {"a species that is no entry", R"({"Rex":1})"},
        {"no species", "{}"},
        {"a species without its model", R"({"Rex":{"patterns":{}}})"},
        {"a species whose model is no text", R"({"Rex":{"glbModel":1,"patterns":{}}})"},
        {"60,000 species", many},
        {"past 1 MB", "{\"Rex\":{\"notes\":\"" + std::string(answer_limit::catalogue.bytes, 'x') + "\"}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the fetch before it has removed the file.
        write(cache / "catalog.json", c.copy);
        EXPECT_EQ(fetch(catalog), std::unexpected(kFailed));
        EXPECT_FALSE(fs::exists(cache / "catalog.json"));
    }
    // A sound catalogue is still served under the same 503, so the copies above were dropped for
    // their content and not for the failed request.
    write(cache / "catalog.json", species("Rex"));
    EXPECT_EQ(fetch(catalog), Result(species("Rex")));
}

TEST_F(DinoAssetTest, ModelFilesAreCacheFirst) {
    // Two models with different bytes, so an answer shows which of them it came from.
    const std::string first = testing::tiny_glb(1);
    const std::string newer = testing::tiny_glb(2);
    api.set_dino_asset(kModel, first);
    EXPECT_EQ(fetch(kModel), Result(first));
    EXPECT_EQ(read(cache / "rex" / "body.glb"), first);

    api.set_dino_asset(kModel, newer);
    EXPECT_EQ(fetch(kModel), Result(first));
    // The second fetch was answered from the cache without asking the service, so the newer model
    // went unnoticed.
    EXPECT_EQ(requests(kModel), 1u);

    // A cached file of zero bytes is an answer too.
    write(cache / "rex" / "empty.glb", "");
    // No reply is set for this path, so the empty text can only be the copy.
    EXPECT_EQ(fetch("/api/assets/dino/rex/empty.glb"), Result(""));
    EXPECT_EQ(requests("/api/assets/dino/rex/empty.glb"), 0u);

    // Deleting the copy makes the next call download again.
    fs::remove(cache / "rex" / "body.glb");
    EXPECT_EQ(fetch(kModel), Result(newer));

    // A copy that is not the model it is named for (put there, or left by an older program) is
    // dropped on read and the model fetched again.
    write(cache / "rex" / "body.glb", "<html>Đăng nhập Wi-Fi</html>");
    EXPECT_EQ(fetch(kModel), Result(newer));
    EXPECT_EQ(read(cache / "rex" / "body.glb"), newer);
    // One request for the first download, one after the copy was deleted and one after the HTML
    // page was dropped.
    EXPECT_EQ(requests(kModel), 3u);
}

TEST_F(DinoAssetTest, RefusedDownloadsOfModels) {
    const std::string model = testing::tiny_glb(3);
    api.set_dino_asset(kModel, model, /*source_off=*/true);
    EXPECT_EQ(fetch(kModel), std::unexpected(kFailed));
    // A refused download must leave no file, or the next call would find it in the cache and
    // answer it.
    EXPECT_FALSE(fs::exists(cache / "rex" / "body.glb"));

    // Only exactly "off" refuses.
    api.set_reply("GET", kModel, Reply{200, {{"X-Dino-Source", "OFF"}}, model, {}});
    EXPECT_EQ(fetch(kModel), Result(model));
    // Without this the next fetch would be answered from the copy just stored and never meet the
    // refusing reply.
    fs::remove(cache / "rex" / "body.glb");
    api.set_reply("GET", kModel, Reply{200, {{"X-Dino-Source", "off"}}, model, {}});
    EXPECT_EQ(fetch(kModel), std::unexpected(kFailed));

    api.set_reply("GET", "/api/assets/dino/rex/missing.glb", Reply::json("{}", 404));
    EXPECT_EQ(fetch("/api/assets/dino/rex/missing.glb"), std::unexpected(kFailed));

    // The time-out counts as a failed download.
    Reply slow = Reply{200, {}, "late", 800ms};
    api.set_reply("GET", "/api/assets/dino/rex/slow.glb", slow);
    // The reply takes 800 ms against a limit of 100 ms, and there is no copy to fall back on.
    EXPECT_EQ(fetch("/api/assets/dino/rex/slow.glb", 100ms), std::unexpected(kFailed));
    // The ending makes this file network-first like the catalogue, so the time-out leads to the
    // copy. Its text is no JSON and is answered all the same: the checks on the catalogue's
    // content do not extend to such names.
    write(cache / "rex" / "slow.glb.catalog.json", "copy");
    api.set_reply("GET", "/api/assets/dino/rex/slow.glb.catalog.json", slow);
    EXPECT_EQ(fetch("/api/assets/dino/rex/slow.glb.catalog.json", 100ms), Result("copy"));
    // The catalogue's download has the same time-out; its copy answers.
    write(cache / "catalog.json", species("copy"));
    api.set_reply("GET", std::string(kDinoCatalogPath), slow);
    EXPECT_EQ(fetch(std::string(kDinoCatalogPath), 100ms), Result(species("copy")));
}

TEST_F(DinoAssetTest, NamesEndingInCatalogJsonAreNetworkFirst) {
    const std::string path = "/api/assets/dino/rex/skins.catalog.json";
    // For a model this copy would be the answer; here the service is asked first and its bytes
    // replace the copy.
    write(cache / "rex" / "skins.catalog.json", "old");
    api.set_dino_asset(path, "fresh");
    EXPECT_EQ(fetch(path), Result("fresh"));
    EXPECT_EQ(read(cache / "rex" / "skins.catalog.json"), "fresh");
}

TEST_F(DinoAssetTest, BadPathsTouchNothing) {
    EXPECT_EQ(fetch("/api/assets/dino/../secrets"), std::unexpected(kBad));
    EXPECT_EQ(fetch("/api/garage"), std::unexpected(kBad));
    EXPECT_TRUE(service.requests().empty());
    // Not even the cache folder is created for a refused path.
    EXPECT_FALSE(fs::exists(cache));
}

TEST_F(DinoAssetTest, CommandAnswersTheBytesAsBase64Text) {
    testing::ScopedEnv env;
    // The command takes no cache folder from the test, so the variable points it at the test's own
    // directory; the copy is then expected under Orvane/dino-cache there.
    env.set("LOCALAPPDATA", t.dir.c_str());
    env.set("ORVANE_PROFILE", nullptr);
    // The length is given because the text starts with a zero byte: without it the string would
    // end there and be empty.
    const std::string bytes = testing::glb_holding(std::string("\x00\xff\x10glb", 6));
    api.set_dino_asset(kModel, bytes);
    // Base64 has no character that JSON must escape, so putting quotes around it gives the exact
    // answer.
    EXPECT_EQ(testing::call_command(t, "dino_asset", R"({"path":")" + kModel + "\"}"),
              platform::CommandResult("\"" + base64_encode(bytes) + "\""));
    EXPECT_EQ(read(t.dir / "Orvane" / "dino-cache" / "rex" / "body.glb"), bytes);
    EXPECT_EQ(testing::call_command(t, "dino_asset", R"({"path":"/x"})"), std::unexpected(kBad));
}

TEST_F(DinoAssetTest, RouteAnswersTheRawBytesWithTheSameChecks) {
    testing::ScopedEnv env;
    env.set("LOCALAPPDATA", t.dir.c_str());
    env.set("ORVANE_PROFILE", nullptr);
    // The quote and the backslash at the end would come out changed if the route passed the bytes
    // through JSON text; the zero byte again needs the explicit length of 8.
    const std::string bytes = testing::glb_holding(std::string("\x00\xff\x10glb\"\\", 8));
    api.set_dino_asset(kModel, bytes);
    // The route takes the request's whole path: "/dino-asset" is cut off and the rest, with its
    // leading slash, has to be an asset path.
    auto route = [&](std::string path) { return testing::run_task(t.runtime, dino_asset_route(t.app, std::move(path))); };
    EXPECT_EQ(route("/dino-asset" + kModel), Result(bytes));
    EXPECT_EQ(read(t.dir / "Orvane" / "dino-cache" / "rex" / "body.glb"), bytes);
    api.set_dino_asset(std::string(kDinoCatalogPath), species("Rex"));
    EXPECT_EQ(route("/dino-asset/assets/dino/catalog.json"), Result(species("Rex")));
    // The prefix alone, an asset path without the prefix and the longer word "/dino-assets" are
    // refused just like a bad path behind the right prefix.
    for (std::string bad : {"/dino-asset", "/dino-asset/", "/dino-asset/api/assets/dino/../secrets",
                            "/dino-asset/api/garage", "/api/assets/dino/rex/body.glb", "/dino-assets/api/assets/dino/rex/body.glb"}) {
        EXPECT_EQ(route(bad), std::unexpected(kBad)) << bad;
    }
    EXPECT_EQ(requests(kModel), 1u);
}

// A write that breaks off (here: the file size limit is reached) must not leave a part of the
// new content where later calls would find it.
TEST_F(DinoAssetTest, APlantedCopyIsRefusedAtOnceAndNeverServed) {
    const std::string served = testing::glb_holding("from the service");
    api.set_dino_asset(kModel, served);
    // The size handed over is one byte past what an asset may hold.
    for (const auto& c : testing::hostile_entries(answer_limit::asset.bytes + 1)) {
        SCOPED_TRACE(c.name);
        testing::Outside outside("a file of the user's");
        // Each round starts from an empty cache; otherwise the model stored by the round before
        // would answer.
        fs::remove_all(cache);
        fs::create_directories(cache / "rex");
        c.plant(cache / "rex" / "body.glb", outside);
        EXPECT_EQ(fetch(kModel), Result(served));
        // Getting the right bytes is not enough: neither reading nor replacing the planted entry
        // may alter the file outside the cache.
        EXPECT_TRUE(outside.unchanged());
    }
}

TEST_F(DinoAssetTest, ACacheFolderThatIsALinkIsNeverReadThrough) {
    const std::string served = testing::glb_holding("from the service");
    api.set_dino_asset(kModel, served);
    testing::Outside outside("a file of the user's");
    // Has the name the model would have, so following the link would find a file at
    // cache/rex/body.glb.
    testing::put_file(outside.folder() / "body.glb", "a file of the user's");
    fs::create_directories(cache);
    fs::create_directory_symlink(outside.folder(), cache / "rex");
    // The copy beyond the link is never answered: the service's bytes are.
    EXPECT_EQ(fetch(kModel), Result(served));
}

TEST(DinoCacheWrite, AnInterruptedWriteKeepsTheOldCopy) {
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("orvane-dino-write-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path file = dir / "rex" / "body.glb";
    ASSERT_TRUE(write_cache_file(dir, file, "old copy"));
    ASSERT_TRUE(write_cache_file(dir, file, "second copy"));
    EXPECT_EQ(read(file), "second copy");

    // The file size limit holds for a whole process and a lowered hard limit cannot normally be
    // raised again, so it is set in a child and the test process keeps its own.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The 100,000 bytes cannot fit under 4096, so the write breaks off midway. With SIGXFSZ
        // ignored it fails with an error the code can handle, where the signal would have ended
        // the child.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The child reports through its exit code, 0 when the write failed as expected. It leaves
        // by _exit so that the test framework's own shutdown does not run a second time in the
        // copy.
        auto written = write_cache_file(dir, file, std::string(100000, 'n'));
        ::_exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to read, so this is settled first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    EXPECT_EQ(read(file), "second copy");
    std::size_t entries = 0;
    // Counts what is in the folder: the old copy should be its only entry.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "rex")) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orvane
