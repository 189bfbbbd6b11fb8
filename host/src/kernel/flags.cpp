#include "kernel/flags.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace orvane {

namespace {

struct Watchers {
    std::mutex mutex;
    std::vector<WakeSignal*> signals;
};

Watchers& watchers() {
    static Watchers w;
    return w;
}

}  // namespace

void flags_changed() {
    auto& w = watchers();
    std::lock_guard lock(w.mutex);
    for (auto* signal : w.signals) signal->wake();
}

FlagsWatch::FlagsWatch(WakeSignal& wake) : wake_(wake) {
    auto& w = watchers();
    std::lock_guard lock(w.mutex);
    w.signals.push_back(&wake_);
}

FlagsWatch::~FlagsWatch() {
    auto& w = watchers();
    std::lock_guard lock(w.mutex);
    std::erase(w.signals, &wake_);
}

}  // namespace orvane
