#pragma once
// The reporting side of the running program: the queue flush task and the crash and hang
// watcher thread, started by the setup step and stopped with the program.
#include <thread>

#include "app/setup.hpp"

namespace orvane {

class Reporting {
public:
    Reporting() = default;
    ~Reporting();
    Reporting(const Reporting&) = delete;
    Reporting& operator=(const Reporting&) = delete;

    void fill(SetupHooks& hooks);

private:
    std::jthread watcher_;
};

}  // namespace orvane
