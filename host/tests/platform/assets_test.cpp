/*
 * Checks the table that serves the program's pages from compressed data: which file answers a
 * request, with what type and policy, and what happens to a damaged entry. get() resolves a
 * request to a file, falling back to the launcher's page, while read() gives back a stored file's
 * bytes. The AssetTable tests use a small folder packed in memory by the real embedder or entries
 * written by hand; the EmbeddedTable tests use the table compiled into the program and hold it
 * against the folder on disk and the window list.
 */
#include "platform/assets.hpp"
#include "kernel/manifest.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "embed.hpp"
#include "test_paths.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// vector, not an error.
std::vector<std::uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A table built by the real embedder from the fixture folder, held in memory.
class FixtureTable {
public:
    FixtureTable() {
        files_ = embed::compress_all(embed::collect(ORVANE_TEST_FIXTURES "/dist-mini"));
        blob_ = embed::render_blob(files_);
        // The offsets are worked out here, not taken from the embedder, so they rely on
        // render_blob() laying the files end to end in the order of files_. Compressed sizes of 10
        // and 20 would give offsets 0 and 10.
        std::size_t offset = 0;
        for (const auto& f : files_) {
            entries_.push_back({f.path, offset, f.compressed.size(), f.size});
            offset += f.compressed.size();
        }
    }
    AssetTable table(std::string csp = "default-src 'self'") const { return AssetTable(entries_, blob_, csp); }

private:
    std::vector<embed::CompressedFile> files_;
    std::vector<std::uint8_t> blob_;
    std::vector<embedded::EmbeddedAsset> entries_;
};

TEST(AssetTable, LookupOrder) {
    FixtureTable fixture;
    auto table = fixture.table();
    struct Case {
        std::string request;
        std::string served;
        bool fallback;
    };
    // A miss is still an answer: the launcher's page with `fallback` set. Escapes are decoded
    // before the lookup, so "%2E" becomes the dot of "/brand/logo.png".
    const Case cases[] = {
        {"/index.html", "/index.html", false},
        {"/", "/index.html", false},
        {"/assets/index-fixture.js", "/assets/index-fixture.js", false},
        {"/about", "/about.html", false},           // ".html" appended
        {"/docs", "/docs/index.html", false},       // "/index.html" appended
        {"/docs/", "/docs/index.html", false},
        {"/assets/missing-ABC.js", "/index.html", true},
        {"/about/", "/index.html", true},           // a folder form never matches a file
        {"/no/such/page", "/index.html", true},
        {"/brand/logo%2Epng", "/brand/logo.png", false},
    };
    for (const auto& c : cases) {
        auto r = table.get(c.request);
        ASSERT_TRUE(r) << c.request;
        EXPECT_EQ(r->path, c.served) << c.request;
        EXPECT_EQ(r->fallback, c.fallback) << c.request;
    }
}

// The type and the policy follow the file served, not the one asked for: a request for a script
// that is gone gets HTML and must say so.
TEST(AssetTable, FallbackIsServedAsHtmlWithPolicy) {
    FixtureTable fixture;
    auto r = fixture.table("default-src 'self'; script-src 'self'").get("/assets/gone-123.js");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mime_type, "text/html");
    EXPECT_EQ(r->content_security_policy, "default-src 'self'; script-src 'self'");
}

TEST(AssetTable, PolicyHeaderOnHtmlOnly) {
    FixtureTable fixture;
    auto table = fixture.table();
    // "/about" has no extension but is served from "/about.html", so it carries the policy. For
    // the other types the field is absent, not an empty string.
    for (auto [path, has_policy] : {std::pair{"/index.html", true}, {"/about", true},
                                    {"/assets/index-fixture.js", false}, {"/brand/logo.png", false}}) {
        auto r = table.get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->content_security_policy.has_value(), has_policy) << path;
    }
}

TEST(AssetTable, CorruptEntryIsNotServed) {
    std::vector<std::uint8_t> blob = {0xff, 0xff, 0xff, 0xff};
    // The entry lies within the blob and promises 10 bytes, but its 4 stored bytes do not unpack,
    // so the failure comes from decompression and not from the range.
    std::vector<embedded::EmbeddedAsset> entries = {{"/index.html", 0, 4, 10}};
    AssetTable table(entries, blob, "");
    EXPECT_FALSE(table.get("/index.html"));
    EXPECT_FALSE(table.read("/index.html"));
    // An entry that points past the blob must not be read either.
    std::vector<embedded::EmbeddedAsset> beyond = {{"/index.html", 2, 4, 10}};
    // Offset 2 plus 4 bytes ends at 6, past the blob's 4.
    EXPECT_FALSE(AssetTable(beyond, blob, "").read("/index.html"));
}

// The extension is compared without regard to case, as in "index.CSS", and is looked for in the
// last part of the path alone: the dot in "/a.dir/noext" does not count. With none, the type is
// the general binary one.
TEST(MimeType, ByExtension) {
    const std::pair<std::string, std::string> cases[] = {
        {"/assets/index-Dc_5_5UT.js", "text/javascript"},
        {"/index.html", "text/html"},
        {"/assets/index.CSS", "text/css"},
        {"/map/zones-brul.json", "application/json"},
        {"/assets/a.woff2", "font/woff2"},
        {"/assets/a.woff", "font/woff"},
        {"/map/gateway-1024.webp", "image/webp"},
        {"/brand/logo-round.png", "image/png"},
        {"/assets/decoder.wasm", "application/wasm"},
        {"/a.dir/noext", "application/octet-stream"},
        {"/LICENSE", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

// Every file of the folder that was compiled into this program comes back byte for byte.
TEST(EmbeddedTable, RoundTripsTheEmbeddedFolder) {
    const auto& table = embedded_pages();
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(ORVANE_EMBEDDED_DIST)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // The table's keys start with a slash and use forward slashes, hence the prefix and the
        // generic form.
        auto path = "/" + fs::relative(entry.path(), ORVANE_EMBEDDED_DIST).generic_string();
        auto bytes = table.read(path);
        ASSERT_TRUE(bytes) << path;
        EXPECT_EQ(*bytes, file_bytes(entry.path())) << path;
    }
    // The loop shows that each file on disk is in the table; equal counts show that the table
    // holds nothing more.
    EXPECT_EQ(table.entries().size(), files);
    // An empty folder would pass the loop and the count, so one known page is asked for by name.
    EXPECT_TRUE(table.read("/index.html"));
}

// Each window loads its own page; a missing one would silently fall back to the launcher's.
TEST(EmbeddedTable, HoldsEveryWindowsPage) {
    for (const auto& config : manifest().windows) {
        const auto& window = config.window;
        auto answer = embedded_pages().get(window.path);
        ASSERT_TRUE(answer) << window.label;
        EXPECT_FALSE(answer->fallback) << window.label;
        EXPECT_EQ(answer->path, window.path) << window.label;
    }
}

// The row reads offset 0, 3 stored bytes and 9 unpacked. The blob's path is escaped twice, for the
// assembler's string and then for the C++ literal around it: a quote becomes \" and then \\\".
TEST(Embedder, GeneratedSourceEscapesPaths) {
    std::vector<embed::CompressedFile> files = {{"/we\"ird\\name.txt", {1, 2, 3}, 9}};
    auto source = embed::render_table_source(files, "/tmp/a \"b\".bin");
    EXPECT_NE(source.find(R"("/we\"ird\\name.txt", 0u, 3u, 9u)"), std::string::npos);
    EXPECT_NE(source.find(R"(".incbin " "\"/tmp/a \\\"b\\\".bin\"")"), std::string::npos);
}

}  // namespace
}  // namespace orvane
