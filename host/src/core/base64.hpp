#pragma once
// Standard base64 (RFC 4648, section 4) with padding, and base64url (section 5) without.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

std::string base64_encode(std::string_view bytes);

// base64url without padding.
std::string base64url(std::string_view bytes);

// Strict: only the standard alphabet, the length a multiple of four, "=" only as the one or two
// last characters, and no bits set beyond the data in the last character. None otherwise.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace orvane
