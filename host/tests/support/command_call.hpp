#pragma once
// Calls a command through the dispatcher and waits for its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "kernel/commands.hpp"
#include "support/test_app.hpp"

namespace orvane::testing {

// The page of the window labelled `window` calls it.
inline platform::CommandResult call_command_from(TestApp& t, std::string window, std::string name,
                                                 std::string args = "{}",
                                                 std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::promise<platform::CommandResult> answer;
    auto future = answer.get_future();
    bool handled = invoke_handler(t.app, {std::move(window), name, std::move(args)},
                                  [&answer](platform::CommandResult r) { answer.set_value(std::move(r)); });
    if (!handled) return std::unexpected("no such command: " + name);
    if (future.wait_for(limit) != std::future_status::ready) return std::unexpected("no answer from " + name);
    return future.get();
}

// The launcher's page calls it.
inline platform::CommandResult call_command(TestApp& t, std::string name, std::string args = "{}",
                                            std::chrono::seconds limit = std::chrono::seconds(20)) {
    return call_command_from(t, "main", std::move(name), std::move(args), limit);
}

}  // namespace orvane::testing
