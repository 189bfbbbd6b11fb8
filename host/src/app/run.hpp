#pragma once

namespace orvane {

// The process entry: builds the host and runs the event loop. Returns the exit code.
int run(int argc, char** argv);

}  // namespace orvane
