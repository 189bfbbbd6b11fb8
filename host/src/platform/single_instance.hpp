#pragma once
// One running instance per user and data folder. The first start listens on an abstract Unix
// socket; a later start hands it its command line and ends.
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace orvane::platform {

class SingleInstance {
public:
    using SecondStart = std::function<void(std::vector<std::string> args)>;

    // The primary instance's claim on `key`, or std::nullopt when another instance holds it and
    // has received `args`. A system failure to listen leaves this instance running unguarded.
    static std::optional<std::unique_ptr<SingleInstance>> claim(const std::string& key,
                                                                 const std::vector<std::string>& args);

    ~SingleInstance();

    // Starts serving second starts; `on_second` runs on the listener's own thread.
    void listen(SecondStart on_second);

private:
    explicit SingleInstance(int fd) : fd_(fd) {}
    void serve(std::stop_token stop);

    int fd_ = -1;
    SecondStart on_second_;
    std::jthread thread_;
};

}  // namespace orvane::platform
