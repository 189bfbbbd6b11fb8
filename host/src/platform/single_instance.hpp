#pragma once
// One running instance per user and data folder. The instance holds a lock on a file in the data
// folder, and another in the user's runtime folder named after the data folder, for its whole
// life; a later start that finds either taken hands its command line over a Unix socket and ends.
// The socket is a file in the runtime folder, with an abstract name beside it; on either, each end
// checks that the other is the same user before anything passes, so a name taken by someone else
// is passed over, never handed a command line. The locks alone decide who runs: whoever holds or
// silences a socket can delay a hand-over, never start a second copy. The runtime folder's lock keeps a read-only data folder
// (where no lock file can be made) to one copy; the data folder's keeps one folder reached by
// two paths (a bind mount) to one copy.
#include <expected>
#include <filesystem>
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

    // Why this start does not run: another instance holds the data folder, and it took the
    // command line, or could not be reached to take it; or no lock could be made anywhere, so
    // nothing would keep a second copy off the folder.
    enum class Elsewhere { handed_over, unreachable, no_lock };

    // The lock file in the data folder.
    static constexpr std::string_view kLockName = "instance.lock";
    // How long a second start waits for the running instance to take its command line, and how
    // long the running instance gives each connection to hand it over.
    static constexpr int kHandOverSeconds = 5;
    static constexpr int kClientSeconds = 2;
    // Connections being read at once; past this the oldest goes.
    static constexpr std::size_t kMaxClients = 32;

    // This instance's claim on `folder` (the data folder) and `key`, or where its start went
    // instead. One of the two locks failing is a log line (the other still guards the folder);
    // both failing is `no_lock`. A failure to listen leaves this instance running unreachable,
    // with a log line.
    static std::expected<std::unique_ptr<SingleInstance>, Elsewhere> claim(const std::string& key,
                                                                           const std::filesystem::path& folder,
                                                                           const std::vector<std::string>& args);

    // The instance's name: a SHA-256 of `key` and the folder as the system resolves it (links
    // followed), in hex. However long the folder's path, the name keeps its full length, so two
    // folders never share one; one folder reached through a link is one instance.
    static std::string instance_name(const std::string& key, const std::filesystem::path& folder);

    // The abstract socket's name (without its leading NUL) for `key` and `folder`.
    static std::string socket_name(const std::string& key, const std::filesystem::path& folder);

    // Why no runtime folder could be had: the folder last tried, its owner where that is someone
    // else (the user id, and the name where the system knows it), and the reason.
    struct NoRuntimeFolder {
        std::filesystem::path folder;
        std::optional<unsigned> owner;
        std::string owner_name;
        std::string why;
        std::string text() const;  // for the log
    };

    // The folder of the second lock and of the socket: XDG_RUNTIME_DIR where it is the user's
    // private folder, else a private folder of the user's in the temporary folder
    // ("orvane-<uid>"); where someone else holds that name, a fresh private folder beside it
    // ("orvane-<uid>-XXXXXX"), the same one for every later start while it lasts.
    static std::expected<std::filesystem::path, NoRuntimeFolder> runtime_folder();

    ~SingleInstance();

    // Starts serving second starts; `on_second` runs on the listener's own thread.
    void listen(SecondStart on_second);

private:
    SingleInstance(std::vector<int> locks, std::vector<int> listeners, std::filesystem::path socket_file)
        : locks_(std::move(locks)), listeners_(std::move(listeners)), socket_file_(std::move(socket_file)) {}
    void serve(std::stop_token stop);

    std::vector<int> locks_;
    std::vector<int> listeners_;
    std::filesystem::path socket_file_;  // removed when the instance ends
    SecondStart on_second_;
    std::jthread thread_;
};

}  // namespace orvane::platform
