/*
 * Checks minisign signature verification against signatures made by the real minisign tool. The
 * fixture makes a key kit, parses its public key file and leaves the result in the key that the
 * tests verify with. Tests sign the same bytes, then change one thing at a time: the data, the
 * key, or one line of the signature file. Refusals come in two kinds, a well-formed signature that
 * does not match and a file that does not parse, each with its own error text.
 */
#include "auth/minisign.hpp"

#include <gtest/gtest.h>

#include "kernel/manifest.hpp"
#include "core/base64.hpp"
#include "support/minisign_kit.hpp"

namespace orvane {
namespace {

using testing::MinisignKit;

class MinisignTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also keeps the test body from running, so no test sees an unset key.
        if (!MinisignKit::available()) GTEST_SKIP() << "the minisign tool is not installed";
        ASSERT_TRUE(kit.ok());
        auto parsed = parse_minisign_public_key(kit.public_key_file());
        ASSERT_TRUE(parsed) << parsed.error();
        key = *parsed;
    }
    MinisignKit kit;
    MinisignPublicKey key;
    // The length is given because the bytes hold a NUL; 21 also takes in the literal's closing
    // NUL. The literal is split since \x would otherwise read the E as a hex digit.
    const std::string data = std::string("\x7f" "ELF package bytes\0\x01", 21);
};

// Line n, 0-based. Past the last newline, npos + 1 wraps to 0 and the search starts again from the
// first line, so n must exist.
std::string line(const std::string& file, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) start = file.find('\n', start) + 1;
    return file.substr(start, file.find('\n', start) - start);
}

// Replaces line `n` (0-based) of a signature file.
std::string with_line(const std::string& file, std::size_t n, const std::string& line) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; start < file.size(); ++i) {
        std::size_t end = file.find('\n', start);
        std::string current = file.substr(start, end - start);
        out += (i == n ? line : current) + "\n";
        // Without this break an unterminated last line would wrap start to 0 and loop forever.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

TEST_F(MinisignTest, AcceptsTheToolsSignaturesInBothForms) {
    for (bool legacy : {false, true}) {
        auto signature = kit.sign(data, legacy);
        ASSERT_TRUE(signature);
        auto algorithm = base64_decode(line(*signature, 1));
        ASSERT_TRUE(algorithm);
        // Ed signs the data itself, ED its BLAKE2b hash.
        EXPECT_EQ(algorithm->substr(0, 2), legacy ? "Ed" : "ED");
        EXPECT_TRUE(verify_minisign(data, *signature, key)) << (legacy ? "legacy" : "prehashed");
    }
}

TEST_F(MinisignTest, RefusesWhatTheKeyDidNotSign) {
    auto signature = kit.sign(data);
    ASSERT_TRUE(signature);
    const std::string failed(kSignatureFailed);

    // Other data.
    EXPECT_EQ(verify_minisign(data + "x", *signature, key), std::unexpected(failed));
    // Another key pair's signature (another key id).
    MinisignKit other;
    ASSERT_TRUE(other.ok());
    auto foreign = other.sign(data);
    ASSERT_TRUE(foreign);
    EXPECT_EQ(verify_minisign(data, *foreign, key), std::unexpected(failed));
    // The other key's signature under this key's id: the signature itself fails.
    auto other_key = parse_minisign_public_key(other.public_key_file());
    ASSERT_TRUE(other_key);
    MinisignPublicKey forged = *other_key;
    // With matching ids, only the public key bytes can cause the refusal.
    forged.key_id = key.key_id;
    EXPECT_EQ(verify_minisign(data, *signature, forged), std::unexpected(failed));
    // A changed trusted comment breaks the global signature.
    EXPECT_EQ(verify_minisign(data, with_line(*signature, 2, "trusted comment: timestamp:1800000000"), key),
              std::unexpected(failed));
    // The untrusted comment is not covered.
    EXPECT_TRUE(verify_minisign(data, with_line(*signature, 0, "untrusted comment: anything"), key));
}

TEST_F(MinisignTest, MalformedFilesSaySo) {
    auto signature = kit.sign(data);
    ASSERT_TRUE(signature);
    for (const std::string& bad : {std::string(""), with_line(*signature, 1, "not base64"),
                                   with_line(*signature, 2, "comment: missing the word"),
                                   with_line(*signature, 3, "AAAA")}) {
        auto r = verify_minisign(data, bad, key);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "The signature is not a valid minisign signature");
    }
    // This base64 holds two bytes, too few for a key id and key.
    EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nRWQ=\n"));
    EXPECT_FALSE(parse_minisign_public_key(""));
}

// Not a fixture test, so it runs without the minisign tool.
TEST(MinisignKey, ReadsTheProgramsOwnKey) {
    auto file = base64_decode(manifest().updater.public_key);
    ASSERT_TRUE(file);
    auto key = parse_minisign_public_key(*file);
    ASSERT_TRUE(key) << key.error();
    // The file names the id as the hex digits of a little-endian number.
    const std::array<std::uint8_t, 8> id{0x09, 0x02, 0x74, 0x36, 0x27, 0xa4, 0x5b, 0xe6};
    // Lowest byte first: the id written E65BA42736740209 starts with 09.
    EXPECT_EQ(key->key_id, id);
}

}  // namespace
}  // namespace orvane
