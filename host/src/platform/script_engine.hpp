#pragma once
// Which compilers the web processes' script engine runs the pages with: the interpreter and the
// baseline compiler, not the optimizing compilers (the DFG and the FTL above it). The pages'
// scripts are handlers and drawing steps run a few times a second, which those compilers speed up
// little; what they compile and the profiles they keep for it cost each web process 20-35 MB from
// the first minutes and added to the overlay's growth over an evening. A value the user set for
// the engine stays.
#include <string_view>

namespace orvane::platform {

// Sets the engine's switch for the web processes to come and says what was done, for the log.
// Call before any thread starts: it changes the environment they inherit.
std::string_view apply_script_tiers();

}  // namespace orvane::platform
