#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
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

#include "core/log.hpp"
#include "core/panic.hpp"
#include "platform/fd_wait.hpp"
#include "platform/files.hpp"

namespace orvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxMessage = 64 * 1024;

// The name is a hash of fixed length, well inside the address: nothing of it is ever cut.
sockaddr_un address_for(const std::string& name, socklen_t& length) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    static_assert(sizeof(addr.sun_path) > 1 + 16 + 10 + 1 + 64);
    addr.sun_path[0] = '\0';
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return addr;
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
// instance that does not answer (or a stranger on its socket) cannot hold this start.
bool hand_over(const sockaddr_un& addr, socklen_t length, const std::vector<std::string>& args) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const timeval limit{SingleInstance::kHandOverSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);  // also bounds the connect
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0;
    std::string message;
    for (const auto& a : args) {
        message += a;
        message += '\0';
    }
    if (message.size() > kMaxMessage) message.resize(kMaxMessage);
    ok = ok && write_all(fd, message.data(), message.size());
    ::shutdown(fd, SHUT_WR);
    char ack = 0;
    ok = ok && ::recv(fd, &ack, 1, 0) == 1;
    ::close(fd);
    return ok;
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

std::expected<std::filesystem::path, std::string> SingleInstance::runtime_folder() {
    // The runtime folder must be the user's alone; one that is not is passed over.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
            return std::filesystem::path(runtime);
    }
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    const std::filesystem::path own = temp / ("orvane-" + std::to_string(::getuid()));
    if (auto made = make_private_folder(own); !made) return std::unexpected(own.string() + ": " + describe(made.error()));
    return own;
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
        log::warn(log::kLib, "no runtime folder for the single-instance lock: {}", runtime.error());
    } else if (int lock = open_lock(*runtime / ("orvane-" + name + ".lock")); lock >= 0) {
        locks.push_back(lock);
    } else {
        log::warn(log::kLib, "single-instance lock in {} unavailable: {}", runtime->string(), std::strerror(errno));
    }
    if (locks.empty()) return Claim(std::unexpect, Elsewhere::no_lock);

    socklen_t length = 0;
    const sockaddr_un addr = address_for(socket_name(key, folder), length);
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
        if (hand_over(addr, length, args)) {
            close_all(locks);
            return Claim(std::unexpect, Elsewhere::handed_over);
        }
        if (attempt == 2) {
            close_all(locks);
            return Claim(std::unexpect, Elsewhere::unreachable);
        }
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(fd, 64) != 0)) {
        // Someone else sits on the socket's name: this instance still runs alone, but later
        // starts cannot hand it their command line.
        log::warn(log::kLib, "single-instance socket unavailable: {}", std::strerror(errno));
        ::close(fd);
        fd = -1;
    }
    return Claim(std::unique_ptr<SingleInstance>(new SingleInstance(std::move(locks), fd)));
}

SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    close_all(locks_);  // the locks go last, after the socket
}

void SingleInstance::listen(SecondStart on_second) {
    if (fd_ < 0 || thread_.joinable()) return;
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
    for (;;) {
        fds.assign({{stopped.fd(), POLLIN, 0}, {fd_, POLLIN, 0}});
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
            if (fds[i + 2].revents != 0) {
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

        if (fds[1].revents != 0) {
            for (;;) {
                int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    break;
                }
                // Only this user's own processes may hand over.
                ucred peer{};
                socklen_t peer_len = sizeof peer;
                if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &peer_len) != 0 || peer.uid != ::getuid()) {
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
