/*
 * Keeps all steps in one list in the order added; run() picks one stage's steps out of it.
 */
#include "kernel/setup_steps.hpp"

#include <algorithm>

namespace orvane {

void SetupSteps::add(SetupStage stage, std::string name, Step step) {
    steps_.push_back({stage, std::move(name), std::move(step)});
}

void SetupSteps::run(SetupStage stage, App& app) const {
    for (const auto& entry : steps_) {
        if (entry.stage == stage) entry.step(app);
    }
}

std::vector<std::string> SetupSteps::names() const {
    std::vector<const Entry*> ordered;
    for (const auto& entry : steps_) ordered.push_back(&entry);
    // Stable, so that steps of one stage stay in the order added, which is how run() takes them.
    std::ranges::stable_sort(ordered, {}, [](const Entry* e) { return e->stage; });
    std::vector<std::string> names;
    for (const Entry* entry : ordered) names.push_back(entry->name);
    return names;
}

}  // namespace orvane
