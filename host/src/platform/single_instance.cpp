#include "platform/single_instance.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/log.hpp"
#include "core/panic.hpp"
#include "platform/fd_wait.hpp"

namespace orvane::platform {

namespace {

constexpr std::size_t kMaxMessage = 64 * 1024;

// Abstract socket names are machine-wide: the user id keeps users apart.
sockaddr_un address_for(const std::string& key, socklen_t& length) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = "orvane-instance/" + std::to_string(::getuid()) + "/" + key;
    if (name.size() > sizeof(addr.sun_path) - 1) name.resize(sizeof(addr.sun_path) - 1);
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
// side; the instance answers one byte once it has taken them.
bool hand_over(const sockaddr_un& addr, socklen_t length, const std::vector<std::string>& args) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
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
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ok = ok && ::recv(fd, &ack, 1, 0) == 1;
    ::close(fd);
    return ok;
}

}  // namespace

std::optional<std::unique_ptr<SingleInstance>> SingleInstance::claim(const std::string& key,
                                                                      const std::vector<std::string>& args) {
    socklen_t length = 0;
    sockaddr_un addr = address_for(key, length);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0 && ::listen(fd, 8) == 0) {
            return std::unique_ptr<SingleInstance>(new SingleInstance(fd));
        }
        int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) break;
        if (hand_over(addr, length, args)) return std::nullopt;
        // The holder went away between our bind and connect: try to take its place.
    }
    log::warn(log::kLib, "single-instance guard unavailable: {}", std::strerror(errno));
    return std::unique_ptr<SingleInstance>(new SingleInstance(-1));
}

SingleInstance::~SingleInstance() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
}

void SingleInstance::listen(SecondStart on_second) {
    if (fd_ < 0 || thread_.joinable()) return;
    on_second_ = std::move(on_second);
    thread_ = spawn_named_thread("single-instance", [this](std::stop_token stop) { serve(stop); });
}

void SingleInstance::serve(std::stop_token stop) {
    // Asleep until a second start connects or the program ends.
    StopFd stopped(stop);
    while (stopped.wait_readable({fd_})) {
        int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Only this user's own processes may hand over.
        ucred peer{};
        socklen_t peer_len = sizeof peer;
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &peer_len) != 0 || peer.uid != ::getuid()) {
            ::close(client);
            continue;
        }
        timeval timeout{2, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string message;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            message.append(buffer, static_cast<std::size_t>(n));
            if (message.size() > kMaxMessage) break;
        }
        std::vector<std::string> args;
        std::size_t start = 0;
        for (std::size_t i = 0; i < message.size(); ++i) {
            if (message[i] == '\0') {
                args.push_back(message.substr(start, i - start));
                start = i + 1;
            }
        }
        const char ack = 1;
        write_all(client, &ack, 1);
        ::close(client);
        if (on_second_) on_second_(std::move(args));
    }
}

}  // namespace orvane::platform
