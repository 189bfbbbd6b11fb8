#pragma once
// Minisign signatures (Ed25519) as the update packages carry them.
//
// Public key file: an optional "untrusted comment: " line, then the base64 of the algorithm
// "Ed", the 8-byte key id and the 32-byte Ed25519 key.
// Signature file: an "untrusted comment: " line; the base64 of the algorithm ("ED": the
// signature covers the BLAKE2b-512 digest of the data; "Ed": the data itself), the key id and the
// 64-byte signature; a "trusted comment: " line; the base64 of the global signature, which covers
// the signature followed by the trusted comment's text.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace orvane {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

inline constexpr std::string_view kSignatureFailed = "The signature verification failed";

// The text of a public key file.
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view file_text);

// Checks `signature_file` (the text of a .minisig file) over `data` with `key`: the key id, the
// signature and the global signature over the trusted comment. A signature by another key, of
// other data or with a changed trusted comment fails with kSignatureFailed; a malformed file
// fails with a text that says so.
std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                                 const MinisignPublicKey& key);

}  // namespace orvane
