#pragma once
// The settings in use, owned by the settings feature. The store replaces them on a save; what acts
// on settings (the shortcuts, the start-at-log-in entry, voice) follows a save by observing it here
// instead of being called by the store.
#include <functional>
#include <utility>
#include <vector>

#include "config/settings.hpp"
#include "core/guarded.hpp"

namespace orvane {

class SettingsWatch {
public:
    // What a successful save changed: the settings the last save's observers ran for, and the new.
    using Observer = std::function<void(const Settings& before, const Settings& now)>;

    explicit SettingsWatch(Settings loaded) : current(std::move(loaded)) {}

    // The settings in use, copied or changed under their lock.
    Guarded<Settings> current;

    // Set-up time (before any save).
    void observe(Observer observer) { observers_.push_back(std::move(observer)); }

    // The store, after the file write of a save: every observer in the order added, on the thread
    // of the save.
    void saved(const Settings& before, const Settings& now) const {
        for (const auto& observer : observers_) observer(before, now);
    }

private:
    std::vector<Observer> observers_;
};

}  // namespace orvane
