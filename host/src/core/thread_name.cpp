/*
 * Keeps each thread's full name in thread-local storage, while the kernel gets only a shortened
 * copy.
 */
#include "core/thread_name.hpp"

#include "core/utf8.hpp"

#include <pthread.h>
#include <unistd.h>

#include <optional>

namespace orvane {
namespace {

thread_local std::optional<std::string> t_name;

}  // namespace

void set_current_thread_name(std::string name) {
    const std::string system_name(keep_head_bytes(name, 15));  // the kernel's limit is 16 with the NUL
    pthread_setname_np(pthread_self(), system_name.c_str());
    t_name = std::move(name);
}

std::string current_thread_name() {
    if (t_name) return *t_name;
    // On Linux the main thread's ID equals the process ID.
    return gettid() == getpid() ? "main" : "?";
}

}  // namespace orvane
