/*
 * Reads minisign public keys and checks signature files against them with OpenSSL's Ed25519 and
 * BLAKE2b-512. Both parsers split the text into lines, decode base64 and insist on exact decoded
 * sizes before cutting out fields. verify_minisign then works in a fixed order: layout, algorithm,
 * key id, the signature over the data, and last the global signature that covers the trusted
 * comment. Success is returned only after both signatures verify.
 */
#include "auth/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/base64.hpp"

namespace orvane {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Lines without their "\n" or "\r\n"; a last line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into `text`, so the caller's buffer must outlive them. "a\r\nb\n" gives "a"
    // and "b"; an empty line in the middle is kept as an empty view.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Lets unique_ptr release the OpenSSL object on every return path.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool ed25519_verify(const MinisignPublicKey& key, std::string_view signature, std::string_view message) {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    // Ed25519 does its own hashing, so no digest is named here and the message goes in with one
    // call instead of in pieces.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // OpenSSL answers 1 only for a match; 0 and negative errors both count as failure.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<std::string> blake2b512(std::string_view data) {
    std::string digest(64, '\0');
    unsigned int size = 0;
    // The buffer's 64 bytes must be filled exactly; another size is treated as a failure, so a
    // partly filled digest is not returned.
    if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_blake2b512(),
                   nullptr) != 1 ||
        size != digest.size())
        return std::nullopt;
    return digest;
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text) {
    auto lines = split_lines(file_text);
    std::size_t i = 0;
    // The comment line is optional, so a file holding just the base64 line is read too.
    if (i < lines.size() && lines[i].starts_with(kUntrusted)) ++i;
    const std::string_view invalid = "The public key is not a valid minisign public key";
    if (i >= lines.size()) return std::unexpected(std::string(invalid));
    auto raw = base64_decode(lines[i]);
    // 42 bytes are the algorithm (2), the key id (8) and the key (32), which gives the offsets 2
    // and 10 below.
    if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return std::unexpected(std::string(invalid));
    MinisignPublicKey key;
    std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
    std::copy_n(raw->begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                                 const MinisignPublicKey& key) {
    const std::string_view malformed = "The signature is not a valid minisign signature";
    auto lines = split_lines(signature_file);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return std::unexpected(std::string(malformed));
    auto packed = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 74 bytes are the algorithm (2), the key id (8) and the signature (64). With the sizes
    // settled here, the substr calls below cannot run past the end.
    if (!packed || packed->size() != 74 || !global || global->size() != 64)
        return std::unexpected(std::string(malformed));
    const std::string_view algorithm = std::string_view(*packed).substr(0, 2);
    const std::string_view key_id = std::string_view(*packed).substr(2, 8);
    const std::string_view signature = std::string_view(*packed).substr(10, 64);
    if (algorithm != "ED" && algorithm != "Ed") return std::unexpected("Unsupported signature algorithm");

    // A different key id ends the check before any hashing. The id only selects the key; the
    // signatures below are what prove the content.
    if (!std::equal(key_id.begin(), key_id.end(), key.key_id.begin(), key.key_id.end(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return std::unexpected(std::string(kSignatureFailed));

    // Stays empty for "Ed", where the signature covers the data itself. For "ED" it holds the
    // 64-byte digest that is verified in its place.
    std::optional<std::string> digest;
    if (algorithm == "ED") {
        digest = blake2b512(data);
        if (!digest) return std::unexpected("BLAKE2b-512 is not available");
    }
    if (!ed25519_verify(key, signature, digest ? std::string_view(*digest) : data))
        return std::unexpected(std::string(kSignatureFailed));

    // The trusted comment is bound to the signature by the global signature.
    std::string signed_comment(signature);
    // Only the text after the "trusted comment: " prefix is signed, without its line ending, which
    // split_lines removed.
    signed_comment += lines[2].substr(kTrusted.size());
    if (!ed25519_verify(key, *global, signed_comment)) return std::unexpected(std::string(kSignatureFailed));
    return {};
}

}  // namespace orvane
