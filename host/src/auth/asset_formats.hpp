#pragma once
// What a dino model or texture file must look like to be kept and served: the format its name
// claims, read from its own header and lengths. A service that answers a model's path with an
// error page, or a file cut or padded to the announced length, gives bytes that fail here.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The largest side of a texture the viewer will decode, in pixels.
inline constexpr unsigned kMaxTextureSide = 16384;

// Why `bytes` are not the file that `file_name` claims ("not a GLB model: ..."); none when they
// are, or when the name's extension is of no format read here (such files are kept as they came).
std::optional<std::string> asset_format_fault(std::string_view file_name, std::string_view bytes);

}  // namespace orvane
