#pragma once
// How the web processes paint their pages. Where the GL they would paint with is software (Mesa's
// rasteriser, when no render node of a graphics card is there to use or software is asked for),
// painting through it costs as much processor time as painting on the processor, and each web
// process keeps its painting caches as software GL textures in its own memory (about 120 MB more
// for the overlay over a busy game). There the engine paints on the processor instead.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

struct PaintingFacts {
    std::optional<std::string> cpu_rendering;  // WEBKIT_SKIA_ENABLE_CPU_RENDERING as set
    std::optional<std::string> always_software;  // LIBGL_ALWAYS_SOFTWARE as set
    bool render_node = false;                   // a /dev/dri/renderD* this user may open
};

// Whether to ask the engine to paint on the processor, and why, for the log. A value the user set
// for the engine stays as it is.
struct PaintingChoice {
    bool set_cpu_rendering = false;
    std::string_view reason;
};
PaintingChoice choose_page_painting(const PaintingFacts& facts);

// Reads the facts of this machine and sets the engine's switch for the web processes to come.
// Call before any thread starts: it changes the environment they inherit.
PaintingChoice apply_page_painting();

// How many threads Mesa's software rasteriser draws the web processes' GL with (compositing,
// WebGL): one, where the user did not set it (`LP_NUM_THREADS`). Left to itself it runs one thread
// for each processor, and they wait on each other over every frame: the overlay's process composing
// a full-HD screen spent four cores on the 3D view of the garage with sixteen threads, and one with
// one. Other GL drivers ignore it.
// `set` is the value the user set, if any.
struct RasteriserChoice {
    bool set_one_thread = false;
    std::string_view reason;  // for the log
};
RasteriserChoice choose_rasteriser_threads(const std::optional<std::string>& set);

// Sets the rasteriser's thread count for the web processes to come; call with apply_page_painting.
RasteriserChoice apply_rasteriser_threads();

}  // namespace orvane::platform
