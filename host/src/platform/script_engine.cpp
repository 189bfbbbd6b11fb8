#include "platform/script_engine.hpp"

#include <cstdlib>

namespace orvane::platform {

namespace {
// The engine's own option, read from the environment by each web process as its engine starts.
constexpr const char* kOptimizingCompilers = "JSC_useDFGJIT";
}  // namespace

std::string_view apply_script_tiers() {
    if (std::getenv(kOptimizingCompilers)) return "the script engine's optimizing compilers as the user set them";
    ::setenv(kOptimizingCompilers, "0", 0);
    return "the pages' scripts run without the script engine's optimizing compilers";
}

}  // namespace orvane::platform
