#pragma once
// A stack trace of the calling thread, as text: one numbered line per frame with the function's
// name where the executable exports it. Captures are taken one at a time.
#include <string>

namespace orvane::platform {

std::string capture_stack_trace();

}  // namespace orvane::platform
