// Whether bytes are the model or texture format their name claims.
#include <gtest/gtest.h>

#include "auth/asset_formats.hpp"
#include "hostile.hpp"
#include "support/asset_bytes.hpp"

namespace orvane {
namespace {

using namespace std::string_literals;

TEST(AssetFormats, EachFileIsTheFormatItsNameClaims) {
    const std::string glb = testing::tiny_glb();
    std::string glb_v1 = glb;
    glb_v1[4] = 1;
    std::string glb_json_second = glb;
    glb_json_second[16] = 'X';  // the first chunk's type
    const std::string png = testing::tiny_png();
    // A JPEG: SOI, an APP0 segment, then SOF0 of 3 x 2 pixels.
    const std::string jpeg = "\xFF\xD8\xFF\xE0\x00\x04JF\xFF\xC0\x00\x0B\x08\x00\x02\x00\x03\x01\x01\x11\x00"s;
    const std::string jpeg_zero = "\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x00\x00\x03\x01\x01\x11\x00"s;
    std::string webp = "RIFF"s;
    testing::put_le32(webp, 12);
    webp += "WEBPVP8 \0\0\0\0"s;
    const std::string html = fake::HostileAnswers::html_page(glb.size());
    const struct {
        const char* name;
        std::string bytes;
        bool sound;
    } cases[] = {
        {"rex.glb", glb, true},
        {"REX.GLB", glb, true},
        {"rex.glb", html, false},  // an error page of the right length
        {"rex.glb", glb.substr(0, glb.size() - 1), false},  // one byte short of its header's length
        {"rex.glb", glb + "x", false},
        {"rex.glb", glb_v1, false},
        {"rex.glb", glb_json_second, false},
        {"rex.glb", glb.substr(0, 12), false},  // a header without chunks
        {"rex.glb", "", false},
        {"rex.gltf", R"({"asset":{"version":"2.0"},"meshes":[]})", true},
        {"rex.gltf", R"({"meshes":[]})", false},
        {"rex.gltf", html, false},
        {"skin.png", png, true},
        {"skin.png", png.substr(0, png.size() - 12), false},  // cut before its end chunk
        {"skin.png", testing::tiny_png(0, 2), false},
        {"skin.png", testing::tiny_png(16385, 2), false},  // past what the viewer decodes
        {"skin.png", testing::tiny_png(16384, 16384), true},
        {"skin.png", html, false},
        {"skin.png", glb, false},
        {"skin.jpg", jpeg, true},
        {"skin.jpeg", jpeg, true},
        {"skin.jpg", jpeg_zero, false},
        {"skin.jpg", jpeg.substr(0, 12), false},
        {"skin.jpg", png, false},
        {"skin.webp", webp, true},
        {"skin.webp", webp + "x", false},
        {"skin.ktx2", "\xABKTX 20\xBB\r\n\x1A\n"s + std::string(80, '\0'), true},
        {"skin.ktx2", html, false},
        // No format known by its name: kept as it came.
        {"buffer.bin", html, true},
        {"README", html, true},
    };
    for (const auto& c : cases) {
        auto fault = asset_format_fault(c.name, c.bytes);
        EXPECT_EQ(!fault, c.sound) << c.name << " (" << c.bytes.size() << " bytes): " << fault.value_or("sound");
    }
    EXPECT_EQ(asset_format_fault("rex.glb", html).value_or(""), "not a GLB model: no GLB header");
}

}  // namespace
}  // namespace orvane
