#pragma once
// Gives memory back: a web process that composited once (a 3D view, say) keeps the software GL it
// loaded for that, some 200 MB, for as long as it lives. Once a window has stayed out of sight
// (hidden, or minimised) for a while, a page of it that has composited gets a new web process; it
// loads again there and learns the host's values as any page that loads does.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.hpp"

namespace orvane {

// How long the launcher stays out of sight before its page gets a new web process. A player who
// closes it and opens it again at once finds the page as it was.
inline constexpr std::chrono::milliseconds kRenewOutOfSightAfter{15'000};

class PageRenewal {
public:
    // Renews the page of window `label` through `shell`, which also keeps the time.
    PageRenewal(platform::Shell& shell, std::string label, std::chrono::milliseconds after = kRenewOutOfSightAfter);
    // Main thread: the shell's report that a window went out of sight or came back.
    void sight_changed(std::string_view label, bool in_sight);

private:
    platform::Shell& shell_;
    std::string label_;
    std::chrono::milliseconds after_;
    std::optional<bool> in_sight_;  // as last reported
    // Moves on with every change of sight, so a wait begun before the last change does nothing.
    std::shared_ptr<std::uint64_t> turn_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace orvane
