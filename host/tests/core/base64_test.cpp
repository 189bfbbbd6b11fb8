/*
 * Checks base64 both ways for zero to three bytes, then that decoding answers nullopt for text the
 * encoder would not write.
 */
#include "core/base64.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Base64, RoundTripsAndRefusesNonCanonicalText) {
    const std::pair<std::string, std::string> pairs[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [bytes, text] : pairs) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), bytes) << text;
    }
    // In "Zh==" the h is 33, binary 100001: its low four bits carry no data and must be zero, as
    // in g, 32.
    for (const char* bad : {"Zg=", "Zg", "Zh==", "Zm9=", "Z===", "Zm 9", "Zm-v", "=Zg=", "Zg==Zg=="}) {
        EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace orvane
