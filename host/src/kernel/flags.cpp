/*
 * Keeps one process-wide set of wake signals, which FlagsWatch objects join and leave and
 * flags_changed() wakes.
 */
#include "kernel/flags.hpp"

namespace orvane {

namespace {

WakeSignals& watchers() {
    static WakeSignals signals;
    return signals;
}

}  // namespace

void flags_changed() { watchers().wake_all(); }

FlagsWatch::FlagsWatch(WakeSignal& wake) : wake_(wake) { watchers().add(wake_); }

FlagsWatch::~FlagsWatch() { watchers().remove(wake_); }

}  // namespace orvane
