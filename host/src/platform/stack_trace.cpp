/*
 * Takes the calling thread's stack as return addresses, has glibc turn them into symbol strings,
 * and demangles the C++ names among them.
 */
#include "platform/stack_trace.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace orvane::platform {

namespace {

// "binary(mangled+0x12) [0xaddr]": the mangled name demangled when there is one.
std::string readable(const char* symbol) {
    std::string text(symbol);
    auto open = text.find('(');
    auto plus = text.find('+', open == std::string::npos ? 0 : open);
    // In "app(_Z3foov+0x12)" the bracket is at 3 and the plus at 11, giving the 7 characters
    // "_Z3foov"; "app(+0x12)" has no name and stays as it is.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
    std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    // A plain C name such as "main" fails to demangle and keeps its raw text.
    if (status != 0 || !name) return text;
    return std::string(name.get()) + "  (" + text + ")";
}

}  // namespace

std::string capture_stack_trace() {
    static std::mutex lock;
    std::lock_guard guard(lock);
    // A deeper stack loses its outermost frames.
    void* frames[128];
    int n = ::backtrace(frames, 128);
    // The array and its strings are one malloc block, so a single free releases both.
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, n), &std::free);
    std::string out;
    for (int i = 0; i < n; ++i) {
        // Without symbols (allocation failed), the bare address is printed.
        out += fmt::format("{:>4}: {}\n", i, symbols ? readable(symbols.get()[i]) : fmt::format("{}", frames[i]));
    }
    return out;
}

}  // namespace orvane::platform
