#pragma once
// The name of the current thread, as the product names its threads ("voice-audio", ...).
#include <string>

namespace orvane {

// Names the calling thread. The system thread name (what ps and debuggers show) gets the first
// 15 bytes, cut on a character boundary.
void set_current_thread_name(std::string name);

// The name given with set_current_thread_name; otherwise "main" on the process's main thread and
// "?" on any other thread.
std::string current_thread_name();

}  // namespace orvane
