#pragma once
// The web engine's helper processes (the pages' web processes, the network process) are children
// of this program. A program that replaces itself in place (the restart after an update) ends
// them first and collects them: the new image knows nothing of them, so they would stay behind
// as zombies for as long as it runs.
#include <chrono>
#include <cstddef>

namespace orvane::platform {

// Ends this process's web engine helpers: asked to end, given `grace` together, then killed;
// every one collected before this returns. Other children are left alone. Returns how many
// there were.
std::size_t end_web_processes(std::chrono::milliseconds grace);

}  // namespace orvane::platform
