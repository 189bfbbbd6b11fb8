/*
 * Decides from the environment and the graphics device nodes whether pages are painted on the
 * processor and whether software GL gets a single thread. Each choose function only weighs facts
 * and gives a reason, while its apply partner gathers them and sets the variable.
 */
#include "platform/page_painting.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orvane::platform {

namespace {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Mesa opens the render nodes from renderD128 up; a card's node is one of the first few.
bool has_render_node() {
    for (int n = 128; n < 136; ++n) {
        const std::string path = "/dev/dri/renderD" + std::to_string(n);
        // A node this process may not both read and write counts as absent.
        if (::access(path.c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

}  // namespace

// The order matters: an engine switch that is already set wins over everything else, then a
// request for software GL, then the lack of a render node.
PaintingChoice choose_page_painting(const PaintingFacts& facts) {
    if (facts.cpu_rendering) return {false, "the engine's painting switch is set already"};
    // Empty or "0" counts as not asked for; any other value, even "false", counts as a request.
    if (facts.always_software && *facts.always_software != "0" && !facts.always_software->empty()) {
        return {true, "software GL asked for: pages painted on the processor"};
    }
    if (!facts.render_node) return {true, "no graphics render node: pages painted on the processor"};
    return {false, "a graphics render node: pages painted by the engine's GL"};
}

PaintingChoice apply_page_painting() {
    PaintingFacts facts{env("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), env("LIBGL_ALWAYS_SOFTWARE"), has_render_node()};
    PaintingChoice choice = choose_page_painting(facts);
    // The final 0 tells setenv to keep an existing value. Processes started later inherit the
    // variable.
    if (choice.set_cpu_rendering) ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    return choice;
}

// Any value already set, even an empty one, is left alone.
RasteriserChoice choose_rasteriser_threads(const std::optional<std::string>& set) {
    if (set) return {false, "the software GL's rasteriser threads as the user set them"};
    return {true, "the software GL draws with one rasteriser thread"};
}

RasteriserChoice apply_rasteriser_threads() {
    RasteriserChoice choice = choose_rasteriser_threads(env("LP_NUM_THREADS"));
    if (choice.set_one_thread) ::setenv("LP_NUM_THREADS", "1", 0);
    return choice;
}

}  // namespace orvane::platform
