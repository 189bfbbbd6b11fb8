#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "core/log.hpp"
#include "core/panic.hpp"
#include "platform/fd_wait.hpp"
#include "platform/files.hpp"

namespace orvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxMessage = 64 * 1024;

// Where a running instance listens: a socket file in the user's private runtime folder, which no
// one else can reach or take, and the abstract name beside it for a start that finds no such
// folder (another XDG_RUNTIME_DIR). Abstract names are machine-wide, so whoever answers on one is
// asked who they are before anything is sent or taken.
struct Endpoint {
    sockaddr_un addr{};
    socklen_t length = 0;
    std::string label;  // for the log
    std::filesystem::path file;  // the socket file; empty for the abstract name
};

std::optional<Endpoint> file_endpoint(const std::filesystem::path& file) {
    Endpoint at;
    at.addr.sun_family = AF_UNIX;
    const std::string& path = file.native();
    if (path.size() + 1 > sizeof at.addr.sun_path) return std::nullopt;  // too deep a folder: the name alone
    std::memcpy(at.addr.sun_path, path.data(), path.size());
    at.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    at.label = path;
    at.file = file;
    return at;
}

// The name is a hash of fixed length, well inside the address: nothing of it is ever cut.
Endpoint abstract_endpoint(const std::string& name) {
    Endpoint at;
    at.addr.sun_family = AF_UNIX;
    static_assert(sizeof(at.addr.sun_path) > 1 + 16 + 10 + 1 + 64);
    at.addr.sun_path[0] = '\0';
    std::memcpy(at.addr.sun_path + 1, name.data(), name.size());
    at.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    at.label = "@" + name;
    return at;
}

const sockaddr* address_of(const Endpoint& at) { return reinterpret_cast<const sockaddr*>(&at.addr); }

// The user on the other end of a connected socket, where the system tells.
std::optional<uid_t> peer_user(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer) return std::nullopt;
    return peer.uid;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Hands the arguments to the running instance: NUL-separated, ended by shutting down the write
// side; the instance answers one byte once it has taken them. Every step has its limit, so an
// instance that does not answer cannot hold this start; a listener of another user is passed
// over before a byte goes to it.
bool hand_over(const Endpoint& at, const std::vector<std::string>& args) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const timeval limit{SingleInstance::kHandOverSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);  // also bounds the connect
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, address_of(at), at.length) != 0) {
        ::close(fd);
        return false;
    }
    if (const auto peer = peer_user(fd); peer != ::getuid()) {
        log::warn(log::kLib, "single-instance socket {} is held by {}: passed over", at.label,
                  peer ? "user " + std::to_string(*peer) : std::string("an unknown user"));
        ::close(fd);
        return false;
    }
    std::string message;
    for (const auto& a : args) {
        message += a;
        message += '\0';
    }
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);
    bool ok = write_all(fd, message.data(), message.size());
    ::shutdown(fd, SHUT_WR);
    char ack = 0;
    ok = ok && ::recv(fd, &ack, 1, 0) == 1;
    ::close(fd);
    return ok;
}

// Listens at `at`, or says why not (for the log): a socket file left by an instance that ended
// is replaced (the folder is the user's own and this instance holds the locks); an abstract name
// someone else holds is named with its holder.
int listen_at(const Endpoint& at, std::string& why) {
    if (!at.file.empty()) ::unlink(at.file.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (::bind(fd, address_of(at), at.length) == 0 && ::listen(fd, 64) == 0) return fd;
    const int code = errno;
    ::close(fd);
    why = std::strerror(code);
    if (code == EADDRINUSE && at.file.empty()) {
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe >= 0 && ::connect(probe, address_of(at), at.length) == 0) {
            const auto peer = peer_user(probe);
            why = "held by " + (peer ? "user " + std::to_string(*peer) : std::string("an unknown user"));
        }
        if (probe >= 0) ::close(probe);
    }
    return -1;
}

// The lock file, made where it is missing. Anything else under its name (a link, a pipe, a
// folder) is taken away first: the data folder is this user's own, and the lock must be a file
// of theirs, never a link's target.
int open_lock(const std::filesystem::path& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) return fd;
            ::close(fd);
        } else if (errno != ELOOP && errno != EISDIR && errno != ENXIO) {
            return -1;
        }
        if (::unlink(path.c_str()) != 0 && errno == EISDIR) ::rmdir(path.c_str());
    }
    errno = EEXIST;
    return -1;
}

// The lock file in a folder that may be read-only: made (or opened) for writing where it can be,
// else an existing one opened for reading, which locks as well. Never through a link.
int open_folder_lock(const std::filesystem::path& path) {
    const int fd = open_lock(path);
    if (fd >= 0 || (errno != EACCES && errno != EROFS && errno != EPERM)) return fd;
    const int code = errno;
    const int existing = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (existing >= 0) {
        struct stat st {};
        if (::fstat(existing, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) return existing;
        ::close(existing);
    }
    errno = code;
    return -1;
}

// Every lock taken, or none: a lock held elsewhere is EWOULDBLOCK, with the ones taken let go
// again. A lock the system cannot take at all (no locks on that file system) is closed and left
// out, with a log line, as long as another remains.
int take_locks(std::vector<int>& locks) {
    for (std::size_t i = 0; i < locks.size();) {
        if (::flock(locks[i], LOCK_EX | LOCK_NB) == 0) {
            ++i;
            continue;
        }
        const int code = errno;
        if (code == EINTR) continue;
        if (code != EWOULDBLOCK && locks.size() > 1) {
            log::warn(log::kLib, "single-instance lock unavailable: {}", std::strerror(code));
            ::close(locks[i]);
            locks.erase(locks.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        for (std::size_t j = 0; j < i; ++j) ::flock(locks[j], LOCK_UN);
        return code;
    }
    return 0;
}

void close_all(const std::vector<int>& fds) {
    for (int fd : fds) ::close(fd);
}

// Who owns `path` (not followed), where that is another user: the id, and the name where the
// system knows it.
std::pair<std::optional<unsigned>, std::string> owner_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid == ::getuid()) return {};
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* result = nullptr;
    std::string name;
    if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &result) == 0 && result) name = result->pw_name;
    return {st.st_uid, name};
}

// Args as the second start sent them: NUL-terminated, anything after the last NUL left out.
std::vector<std::string> split_args(const std::string& message) {
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\0') {
            args.push_back(message.substr(start, i - start));
            start = i + 1;
        }
    }
    return args;
}

}  // namespace

std::string SingleInstance::instance_name(const std::string& key, const std::filesystem::path& folder) {
    std::string resolved = folder.lexically_normal().string();
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        resolved = real;
        std::free(real);
    }
    const std::string input = key + '\0' + resolved;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned size = 0;
    if (EVP_Digest(input.data(), input.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
        panic("SHA-256 is not available");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xf];
    }
    return out;
}

std::string SingleInstance::socket_name(const std::string& key, const std::filesystem::path& folder) {
    // Abstract socket names are machine-wide: the user id keeps users apart.
    return "orvane-instance/" + std::to_string(::getuid()) + "/" + instance_name(key, folder);
}

std::string SingleInstance::NoRuntimeFolder::text() const {
    std::string out = folder.string();
    if (owner) out += " belongs to user " + std::to_string(*owner) + (owner_name.empty() ? "" : " (" + owner_name + ")");
    if (!why.empty()) out += (owner ? ", " : ": ") + why;
    return out;
}

std::expected<std::filesystem::path, SingleInstance::NoRuntimeFolder> SingleInstance::runtime_folder() {
    // The runtime folder must be the user's alone; one that is not is passed over.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
            return std::filesystem::path(runtime);
    }
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    const std::string prefix = "orvane-" + std::to_string(::getuid());
    const std::filesystem::path own = temp / prefix;
    const auto made = make_private_folder(own);
    if (made) return own;

    // The name is taken (in a temporary folder anyone may write to, another user can make it
    // first): a private folder of the user's own beside it, found again by later starts, since no
    // one else can make a folder that is the user's.
    auto [owner, owner_name] = owner_of(own);
    NoRuntimeFolder refused{own, owner, owner_name,
                            made.error().refusal == FileRefusal::not_owned ? std::string() : describe(made.error())};
    const std::string fresh_prefix = prefix + "-";
    std::optional<std::filesystem::path> found;
    // The temporary folder is the system's, not the user's: its names are listed here without the
    // platform's walker, which lists only the user's own folders, and each is checked unfollowed.
    ec.clear();
    for (std::filesystem::directory_iterator entry(temp, ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string entry_name = entry->path().filename().string();
        if (!entry_name.starts_with(fresh_prefix) || entry_name.size() != fresh_prefix.size() + 6) continue;
        struct stat st {};
        if (::lstat(entry->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
            (st.st_mode & 077) != 0)
            continue;
        if (!found || entry->path() < *found) found = entry->path();  // the same one for every start
    }
    if (!found) {
        std::string pattern = (temp / (fresh_prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            refused.why += std::string(refused.why.empty() ? "" : "; ") +
                           "no private folder could be made beside it: " + std::strerror(errno);
            return std::unexpected(refused);
        }
        found = pattern;
    }
    log::warn(log::kLib, "runtime folder {}; using {}", refused.text(), found->string());
    return *found;
}

std::expected<std::unique_ptr<SingleInstance>, SingleInstance::Elsewhere> SingleInstance::claim(
    const std::string& key, const std::filesystem::path& folder, const std::vector<std::string>& args) {
    using Claim = std::expected<std::unique_ptr<SingleInstance>, Elsewhere>;
    const std::string name = instance_name(key, folder);
    std::vector<int> locks;
    if (int lock = open_folder_lock(folder / kLockName); lock >= 0) {
        locks.push_back(lock);
    } else {
        log::warn(log::kLib, "single-instance lock in the data folder unavailable: {}", std::strerror(errno));
    }
    auto runtime = runtime_folder();
    if (!runtime) {
        log::warn(log::kLib, "no runtime folder for the single-instance lock: {}", runtime.error().text());
    } else if (int lock = open_lock(*runtime / ("orvane-" + name + ".lock")); lock >= 0) {
        locks.push_back(lock);
    } else {
        log::warn(log::kLib, "single-instance lock in {} unavailable: {}", runtime->string(), std::strerror(errno));
    }
    if (locks.empty()) return Claim(std::unexpect, Elsewhere::no_lock);

    // The socket file first: it cannot be anyone else's. The abstract name serves a start that
    // looks in another runtime folder.
    std::vector<Endpoint> endpoints;
    if (runtime) {
        // Half the name (128 bits) keeps folders apart and leaves room in a socket's address
        // for a deep temporary folder.
        if (auto at = file_endpoint(*runtime / ("orvane-" + name.substr(0, 32) + ".sock"))) endpoints.push_back(std::move(*at));
    }
    endpoints.push_back(abstract_endpoint(socket_name(key, folder)));
    // An instance that is closing down lets go of its socket before its locks: a start that met
    // the one but not the other tries again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int taken = take_locks(locks);
        if (taken == 0) break;
        if (taken != EWOULDBLOCK) {
            log::warn(log::kLib, "single-instance lock unavailable: {}", std::strerror(taken));
            close_all(locks);
            return Claim(std::unexpect, Elsewhere::no_lock);
        }
        for (const auto& at : endpoints) {
            if (hand_over(at, args)) {
                close_all(locks);
                return Claim(std::unexpect, Elsewhere::handed_over);
            }
        }
        if (attempt == 2) {
            close_all(locks);
            return Claim(std::unexpect, Elsewhere::unreachable);
        }
    }

    std::vector<int> listeners;
    std::filesystem::path socket_file;
    for (const auto& at : endpoints) {
        std::string why;
        if (const int fd = listen_at(at, why); fd >= 0) {
            listeners.push_back(fd);
            if (!at.file.empty()) socket_file = at.file;
        } else {
            log::warn(log::kLib, "single-instance socket {} unavailable ({}): passed over", at.label, why);
        }
    }
    // With none at all, this instance still runs alone, but later starts cannot hand it their
    // command line.
    if (listeners.empty()) log::warn(log::kLib, "single-instance socket unavailable: later starts cannot reach this one");
    return Claim(std::unique_ptr<SingleInstance>(new SingleInstance(std::move(locks), std::move(listeners), std::move(socket_file))));
}

SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    close_all(listeners_);
    if (!socket_file_.empty()) ::unlink(socket_file_.c_str());
    close_all(locks_);  // the locks go last, after the sockets
}

void SingleInstance::listen(SecondStart on_second) {
    if (listeners_.empty() || thread_.joinable()) return;
    on_second_ = std::move(on_second);
    thread_ = spawn_named_thread("single-instance", [this](std::stop_token stop) { serve(stop); });
}

void SingleInstance::serve(std::stop_token stop) {
    // A second start being read: its bytes so far and the time it has to finish.
    struct Client {
        int fd = -1;
        Clock::time_point deadline;
        std::string message;
    };
    // Every connection is read side by side, each within its own short limit, so silent ones
    // hold back nobody but themselves. Asleep while none is open, until one connects or the
    // program ends.
    StopFd stopped(stop);
    std::vector<Client> clients;  // oldest first
    std::vector<pollfd> fds;
    bool stranger_logged = false;
    for (;;) {
        fds.assign({{stopped.fd(), POLLIN, 0}});
        for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
        const std::size_t first_client = fds.size();
        std::optional<Clock::time_point> first_deadline;
        for (const auto& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
            first_deadline = std::min(first_deadline.value_or(c.deadline), c.deadline);
        }
        int timeout = -1;
        if (first_deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*first_deadline - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            log::warn(log::kLib, "single-instance listener stopped: {}", std::strerror(errno));
            break;
        }
        if (fds[0].revents != 0) break;

        const auto now = Clock::now();
        std::vector<Client> open;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            bool ended = false;    // the second start has said all it will say
            bool failed = false;
            if (fds[first_client + i].revents != 0) {
                char buffer[4096];
                for (;;) {
                    ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                    if (n <= 0) {
                        ended = n == 0;
                        failed = n < 0;
                        break;
                    }
                    c.message.append(buffer, static_cast<std::size_t>(n));
                    if (c.message.size() > kMaxMessage) {
                        ended = true;
                        break;
                    }
                }
            }
            // A second start sends at least its program's name: a connection that ends having
            // sent nothing is no start.
            if (ended && c.message.find('\0') != std::string::npos) {
                const char ack = 1;
                write_all(c.fd, &ack, 1);
                ::close(c.fd);
                if (on_second_) on_second_(split_args(c.message));
            } else if (ended || failed || now >= c.deadline) {
                ::close(c.fd);  // gone, or silent past its time: nothing is acted on
            } else {
                open.push_back(std::move(c));
            }
        }
        clients = std::move(open);

        for (std::size_t l = 0; l < listeners_.size(); ++l) {
            if (fds[1 + l].revents == 0) continue;
            for (;;) {
                int client = ::accept4(listeners_[l], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    break;
                }
                // Only this user's own processes may hand over.
                if (const auto peer = peer_user(client); peer != ::getuid()) {
                    if (!stranger_logged) {
                        log::warn(log::kLib, "single-instance socket: a connection of {} refused",
                                  peer ? "user " + std::to_string(*peer) : std::string("an unknown user"));
                        stranger_logged = true;  // once: a stranger in a loop would fill the log
                    }
                    ::close(client);
                    continue;
                }
                clients.push_back({client, Clock::now() + std::chrono::seconds(kClientSeconds), {}});
                if (clients.size() > kMaxClients) {
                    ::close(clients.front().fd);
                    clients.erase(clients.begin());
                }
            }
        }
    }
    for (const auto& c : clients) ::close(c.fd);
}

}  // namespace orvane::platform
