// One instance per data folder, with real sockets and a real lock: who runs is decided by the
// lock in the data folder, and nothing on the hand-over socket can hold a second start or let it
// run alongside.
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Folder {
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
    fs::path path = fs::temp_directory_path() / ("orvane-instance-test-" + std::to_string(::getpid()));
    std::string key = "test-" + std::to_string(::getpid()) + "/" + path.string();
};

// A socket of the same user at the instance's abstract name: connected (or only bound) and
// silent for as long as the test holds it.
int stranger(const std::string& key, bool connect) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = SingleInstance::socket_name(key);
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto* at = reinterpret_cast<const sockaddr*>(&addr);
    if (fd >= 0 && (connect ? ::connect(fd, at, length) : ::bind(fd, at, length)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the running instance was handed, as its listener thread reports it.
struct Received {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> starts;
    SingleInstance::SecondStart handler() {
        return [this](std::vector<std::string> args) {
            std::lock_guard g(lock);
            starts.push_back(std::move(args));
            cv.notify_all();
        };
    }
    bool wait_for(std::size_t n) {
        std::unique_lock g(lock);
        return cv.wait_for(g, 10s, [&] { return starts.size() >= n; });
    }
};

// Ten connections that never say a word stand before the second start: it is still served at
// once, the silent ones are never taken for a start, and the second start never runs alongside.
TEST(SingleInstance, SilentClientsDoNotHoldTheHandOver) {
    Folder folder;
    auto first = SingleInstance::claim(folder.key, folder.path, {});
    ASSERT_TRUE(first.has_value());
    Received received;
    (*first)->listen(received.handler());
    std::vector<int> silent;
    for (int i = 0; i < 10; ++i) silent.push_back(stranger(folder.key, true));
    for (int fd : silent) ASSERT_GE(fd, 0);

    auto second = SingleInstance::claim(folder.key, folder.path, {"/usr/bin/orvane", "--minimized"});
    EXPECT_EQ(second, std::unexpected(SingleInstance::Elsewhere::handed_over));
    ASSERT_TRUE(received.wait_for(1));
    // Connections that end having said nothing are no start either; the next real one still is.
    for (int fd : silent) ::close(fd);
    auto third = SingleInstance::claim(folder.key, folder.path, {"/usr/bin/orvane"});
    EXPECT_EQ(third, std::unexpected(SingleInstance::Elsewhere::handed_over));
    ASSERT_TRUE(received.wait_for(2));
    std::lock_guard g(received.lock);
    EXPECT_EQ(received.starts,
              (std::vector<std::vector<std::string>>{{"/usr/bin/orvane", "--minimized"}, {"/usr/bin/orvane"}}));
}

// Whoever holds the socket's name, the lock decides: the first start runs though it cannot
// listen, and a second start, unable to reach it, still does not run.
TEST(SingleInstance, TheLockDecidesWhoRunsNotTheSocket) {
    Folder folder;
    int squatter = stranger(folder.key, false);
    ASSERT_GE(squatter, 0);
    auto first = SingleInstance::claim(folder.key, folder.path, {});
    ASSERT_TRUE(first.has_value());
    auto second = SingleInstance::claim(folder.key, folder.path, {});
    EXPECT_EQ(second, std::unexpected(SingleInstance::Elsewhere::unreachable));
    ::close(squatter);

    // Another data folder is another instance.
    Folder other;
    other.path += "-other";
    fs::create_directories(other.path);
    auto elsewhere = SingleInstance::claim(folder.key + "-other", other.path, {});
    EXPECT_TRUE(elsewhere.has_value());
}

// Something planted under the lock's name is taken away, never followed or waited on: the file
// a link points to is left as it was, and the lock is a file of the user's own.
TEST(SingleInstance, PlantedLockNamesAreReplacedNotFollowed) {
    const struct {
        const char* name;
        void (*plant)(const fs::path& lock, const fs::path& target);
    } cases[] = {
        {"link to a file", [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); }},
        {"dangling link", [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target.string() + "-none", lock); }},
        {"fifo", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path target = folder.path.string() + "-target";
        std::ofstream(target) << "the player's own file";
        const fs::path lock = folder.path / SingleInstance::kLockName;
        c.plant(lock, target);
        {
            auto first = SingleInstance::claim(folder.key, folder.path, {});
            ASSERT_TRUE(first.has_value());
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
            Received received;
            (*first)->listen(received.handler());
            auto second = SingleInstance::claim(folder.key, folder.path, {"/usr/bin/orvane"});
            EXPECT_EQ(second, std::unexpected(SingleInstance::Elsewhere::handed_over));
        }
        std::ifstream in(target);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "the player's own file");
        fs::remove(target);
    }
}

}  // namespace
}  // namespace orvane::platform
