#pragma once
// One running instance per user and data folder. The instance holds a lock on a file in the data
// folder for its whole life, and a later start that finds the lock taken hands its command line
// over an abstract Unix socket and ends. The lock alone decides who runs: whoever holds or
// silences the socket can delay a hand-over, never start a second copy.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace orvane::platform {

class SingleInstance {
public:
    using SecondStart = std::function<void(std::vector<std::string> args)>;

    // Why this start does not run: another instance holds the data folder, and it took the
    // command line, or could not be reached to take it.
    enum class Elsewhere { handed_over, unreachable };

    // The lock file in the data folder.
    static constexpr std::string_view kLockName = "instance.lock";
    // How long a second start waits for the running instance to take its command line, and how
    // long the running instance gives each connection to hand it over.
    static constexpr int kHandOverSeconds = 5;
    static constexpr int kClientSeconds = 2;
    // Connections being read at once; past this the oldest goes.
    static constexpr std::size_t kMaxClients = 32;

    // This instance's claim on `folder` (the data folder) and `key`, or where its start went
    // instead. A system failure to lock or to listen leaves this instance running unguarded or
    // unreachable, with a log line.
    static std::expected<std::unique_ptr<SingleInstance>, Elsewhere> claim(const std::string& key,
                                                                           const std::filesystem::path& folder,
                                                                           const std::vector<std::string>& args);

    // The abstract socket's name (without its leading NUL) for `key`.
    static std::string socket_name(const std::string& key);

    ~SingleInstance();

    // Starts serving second starts; `on_second` runs on the listener's own thread.
    void listen(SecondStart on_second);

private:
    SingleInstance(int lock, int fd) : lock_(lock), fd_(fd) {}
    void serve(std::stop_token stop);

    int lock_ = -1;
    int fd_ = -1;
    SecondStart on_second_;
    std::jthread thread_;
};

}  // namespace orvane::platform
