// One instance per data folder, with real sockets and a real lock: who runs is decided by the
// lock in the data folder, and nothing on the hand-over socket can hold a second start or let it
// run alongside.
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "support/hostile_files.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Folder {
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
    fs::path path = fs::temp_directory_path() / ("orvane-instance-test-" + std::to_string(::getpid()));
    std::string key = "test-" + std::to_string(::getpid());
};

// A socket of the same user at the instance's abstract name: connected (or only bound) and
// silent for as long as the test holds it.
int stranger(const std::string& key, const fs::path& folder, bool connect) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = SingleInstance::socket_name(key, folder);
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

// A process of another user at the instance's abstract name, bound before the player's first
// start. It answers as a running instance would (taking what is sent and acknowledging it), or
// accepts and says nothing; at the end it tells how many bytes anyone sent it.
class Squatter {
public:
    enum class Mode { acknowledges, silent };

    Squatter(const std::string& name, Mode mode) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        int control[2], report[2];
        if (::pipe2(control, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(control[1]);
            ::close(report[0]);
            serve(addr, length, mode, control[0], report[1]);
        }
        ::close(control[0]);
        ::close(report[1]);
        control_ = control[1];
        report_ = report[0];
        char ready = 0;
        ready_ = ::read(report_, &ready, 1) == 1 && ready == 'r';
    }
    ~Squatter() {
        if (control_ >= 0) ::close(control_);
        if (report_ >= 0) ::close(report_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }

    // Ends the squatter; the bytes it was sent.
    long long finish() {
        ::close(control_);
        control_ = -1;
        long long bytes = -1;
        if (::read(report_, &bytes, sizeof bytes) != sizeof bytes) return -1;
        return bytes;
    }

private:
    // The child: system calls only (the test process has threads).
    [[noreturn]] static void serve(const sockaddr_un& addr, socklen_t length, Mode mode, int control, int report) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(testing::kOtherUser) != 0 || ::setuid(testing::kOtherUser) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(fd, 16) != 0)
            ::_exit(3);
        if (::write(report, "r", 1) != 1) ::_exit(4);
        int held[64];
        int count = 0;
        long long bytes = 0;
        char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{control, POLLIN, 0}, {fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[0].revents != 0) break;
            const int client = ::accept(fd, nullptr, nullptr);
            if (client < 0) continue;
            if (mode == Mode::acknowledges) {
                for (ssize_t n; (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;) bytes += n;
                ::send(client, "\1", 1, MSG_NOSIGNAL);
            }
            if (count < 64) held[count++] = client;
        }
        for (int i = 0; i < count; ++i) {
            for (ssize_t n; (n = ::recv(held[i], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) bytes += n;
        }
        if (::write(report, &bytes, sizeof bytes) != sizeof bytes) ::_exit(5);
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int control_ = -1;
    int report_ = -1;
    bool ready_ = false;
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
    for (int i = 0; i < 10; ++i) silent.push_back(stranger(folder.key, folder.path, true));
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
    int squatter = stranger(folder.key, folder.path, false);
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
    auto elsewhere = SingleInstance::claim(folder.key, other.path, {});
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

// Two profiles under a long base path: their names differ however long the path, each runs, and
// each later start reaches its own. One folder reached through a link is one instance.
TEST(SingleInstance, EachFolderHasItsOwnNameWhateverItsPath) {
    testing::Scratch scratch;
    const fs::path base = scratch / std::string(64, 'b') / std::string(64, 'c');
    const fs::path alt = base / "Orvane-alt", dev = base / "Orvane-dev";
    fs::create_directories(alt);
    fs::create_directories(dev);
    const std::string key = "test-" + std::to_string(::getpid());
    EXPECT_NE(SingleInstance::socket_name(key, alt), SingleInstance::socket_name(key, dev));
    EXPECT_LE(SingleInstance::socket_name(key, alt).size(), sizeof(sockaddr_un::sun_path) - 1);
    EXPECT_NE(SingleInstance::socket_name(key, alt), SingleInstance::socket_name(key + "-other", alt));

    auto first_alt = SingleInstance::claim(key, alt, {});
    auto first_dev = SingleInstance::claim(key, dev, {});
    ASSERT_TRUE(first_alt.has_value());
    ASSERT_TRUE(first_dev.has_value());
    Received at_alt, at_dev;
    (*first_alt)->listen(at_alt.handler());
    (*first_dev)->listen(at_dev.handler());
    EXPECT_EQ(SingleInstance::claim(key, dev, {"/usr/bin/orvane", "dev"}),
              std::unexpected(SingleInstance::Elsewhere::handed_over));
    fs::create_directory_symlink(alt, scratch / "linked");
    EXPECT_EQ(SingleInstance::claim(key, scratch / "linked", {"/usr/bin/orvane", "alt"}),
              std::unexpected(SingleInstance::Elsewhere::handed_over));
    ASSERT_TRUE(at_dev.wait_for(1));
    ASSERT_TRUE(at_alt.wait_for(1));
    std::lock_guard g_dev(at_dev.lock), g_alt(at_alt.lock);
    EXPECT_EQ(at_dev.starts, (std::vector<std::vector<std::string>>{{"/usr/bin/orvane", "dev"}}));
    EXPECT_EQ(at_alt.starts, (std::vector<std::vector<std::string>>{{"/usr/bin/orvane", "alt"}}));
}

// Another user who took the abstract name before the player's first start gets nothing: the
// first start listens on its socket file all the same, the second start reaches it and the
// squatter is never sent a byte. A start that looks in another runtime folder, and so finds only
// the squatter, passes it over at once and says the instance is unreachable.
TEST(SingleInstance, AnotherUsersSocketIsPassedOverNotHandedTheCommandLine) {
    if (!testing::can_plant_other_users_files()) GTEST_SKIP() << "a squatter of another user needs root to start";
    for (const auto mode : {Squatter::Mode::acknowledges, Squatter::Mode::silent}) {
        SCOPED_TRACE(mode == Squatter::Mode::silent ? "silent squatter" : "acknowledging squatter");
        testing::Scratch scratch;
        const fs::path data = scratch / "Orvane", runtime = scratch / "run", other_runtime = scratch / "run-other";
        fs::create_directories(data);
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(other_runtime.c_str(), 0700), 0);
        testing::ScopedEnv env;
        env.set("XDG_RUNTIME_DIR", runtime.c_str());
        const std::string key = "test-" + std::to_string(::getpid());
        Squatter squatter(SingleInstance::socket_name(key, data), mode);
        ASSERT_TRUE(squatter.ready());
        testing::LogCapture log(true);

        auto first = SingleInstance::claim(key, data, {});
        ASSERT_TRUE(first.has_value());
        Received received;
        (*first)->listen(received.handler());
        EXPECT_EQ(SingleInstance::claim(key, data, {"/usr/bin/orvane", "--minimized"}),
                  std::unexpected(SingleInstance::Elsewhere::handed_over));
        ASSERT_TRUE(received.wait_for(1));

        env.set("XDG_RUNTIME_DIR", other_runtime.c_str());
        EXPECT_EQ(SingleInstance::claim(key, data, {"/usr/bin/orvane", "lost"}),
                  std::unexpected(SingleInstance::Elsewhere::unreachable));
        EXPECT_EQ(squatter.finish(), 0) << "nothing was sent to the other user";
        {
            std::lock_guard g(received.lock);
            EXPECT_EQ(received.starts, (std::vector<std::vector<std::string>>{{"/usr/bin/orvane", "--minimized"}}));
        }
        const auto lines = log.lines();
        const auto names = [&](std::string_view part) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
        };
        EXPECT_TRUE(names("(held by user 65534): passed over")) << "the first start says who holds the name";
        EXPECT_TRUE(names("is held by user 65534: passed over")) << "the lost start says whom it passed over";
    }
}

// The running instance takes a command line only from its own user: another user's connection
// to the abstract name is closed unanswered, and the player's next start is still served.
TEST(SingleInstance, AnotherUsersConnectionIsRefused) {
    if (!testing::can_plant_other_users_files()) GTEST_SKIP() << "a caller of another user needs root to start";
    Folder folder;
    auto first = SingleInstance::claim(folder.key, folder.path, {});
    ASSERT_TRUE(first.has_value());
    Received received;
    (*first)->listen(received.handler());

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = SingleInstance::socket_name(folder.key, folder.path);
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        // Exit 0: the instance closed the connection without an answer.
        if (::setgroups(0, nullptr) != 0 || ::setgid(testing::kOtherUser) != 0 || ::setuid(testing::kOtherUser) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) ::_exit(3);
        static const char kArgs[] = "/usr/bin/orvane\0intruder\0";
        ::send(fd, kArgs, sizeof kArgs - 1, MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char ack = 0;
        ::_exit(::recv(fd, &ack, 1, 0) == 1 ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: acknowledged; 2, 3: the caller could not connect";

    EXPECT_EQ(SingleInstance::claim(folder.key, folder.path, {"/usr/bin/orvane"}),
              std::unexpected(SingleInstance::Elsewhere::handed_over));
    ASSERT_TRUE(received.wait_for(1));
    std::lock_guard g(received.lock);
    EXPECT_EQ(received.starts, (std::vector<std::vector<std::string>>{{"/usr/bin/orvane"}}));
}

// Runs `work` on a thread of its own without root's power to write where a folder's mode forbids
// it (capabilities belong to each thread), so a folder of mode 0500 is read-only to it, as it is
// to any user.
template <class Work>
auto as_plain_user(Work work) {
    std::optional<decltype(work())> result;
    std::thread([&] {
        if (::geteuid() == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[2]{};
            if (::syscall(SYS_capget, &header, data) != 0) throw std::runtime_error("capget failed");
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) data[cap / 32].effective &= ~(1u << (cap % 32));
            if (::syscall(SYS_capset, &header, data) != 0) throw std::runtime_error("capset failed");
        }
        result.emplace(work());
    }).join();
    return std::move(*result);
}

// A read-only data folder still runs one copy: the lock is in the runtime folder (XDG_RUNTIME_DIR,
// else a private folder of the user's in the temporary folder), and a lock file made while the
// folder was writable still locks once it is not.
TEST(SingleInstance, AReadOnlyFolderStillRunsOneCopy) {
    const struct {
        const char* name;
        bool runtime_dir;      // XDG_RUNTIME_DIR set to a private folder, else unset
        bool old_lock_file;    // a lock file left from when the folder was writable
    } cases[] = {
        {"lock in XDG_RUNTIME_DIR", true, false},
        {"lock in the temporary folder", false, false},
        {"the folder's own lock file, read-only", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Scratch scratch;
        const fs::path data = scratch / "Orvane", runtime = scratch / "runtime", temp = scratch / "tmp";
        fs::create_directories(data);
        fs::create_directory(temp);
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        if (c.old_lock_file) testing::put_file(data / SingleInstance::kLockName, "");
        ASSERT_EQ(::chmod(data.c_str(), 0500), 0);
        testing::ScopedEnv env;
        env.set("XDG_RUNTIME_DIR", c.runtime_dir ? runtime.c_str() : nullptr);
        env.set("TMPDIR", temp.c_str());
        const std::string key = "test-" + std::to_string(::getpid());

        auto first = as_plain_user([&] { return SingleInstance::claim(key, data, {}); });
        ASSERT_TRUE(first.has_value());
        Received received;
        (*first)->listen(received.handler());
        auto second = as_plain_user([&] { return SingleInstance::claim(key, data, {"/usr/bin/orvane"}); });
        EXPECT_EQ(second, std::unexpected(SingleInstance::Elsewhere::handed_over));
        ASSERT_TRUE(received.wait_for(1));
        EXPECT_EQ(fs::exists(data / SingleInstance::kLockName), c.old_lock_file);
        const fs::path runtime_lock = (c.runtime_dir ? runtime : temp / ("orvane-" + std::to_string(::getuid()))) /
                                      ("orvane-" + SingleInstance::instance_name(key, data) + ".lock");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(runtime_lock))) << runtime_lock;
        first->reset();
        ::chmod(data.c_str(), 0700);
    }
}

// Where no lock can be made at all (a read-only folder, and no runtime folder of the user's), the
// start does not run unguarded.
TEST(SingleInstance, NoLockAnywhereIsNoStart) {
    testing::Scratch scratch;
    const fs::path data = scratch / "Orvane", temp = scratch / "tmp";
    fs::create_directories(data);
    // The private folder's name taken by a file: the temporary folder offers none.
    // The private folder's name taken by a file, and a temporary folder where no other can be
    // made: the temporary folder offers none, and says which folder failed.
    const fs::path own = temp / ("orvane-" + std::to_string(::getuid()));
    testing::put_file(own, "in the way");
    // Another user's, where the test may give it away: the refusal names them.
    const bool theirs = testing::can_plant_other_users_files();
    if (theirs) ASSERT_EQ(::chown(own.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0500), 0);
    ASSERT_EQ(::chmod(temp.c_str(), 0500), 0);
    testing::ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", nullptr);
    env.set("TMPDIR", temp.c_str());
    auto claim = as_plain_user([&] { return SingleInstance::claim("test", data, {}); });
    EXPECT_EQ(claim, std::unexpected(SingleInstance::Elsewhere::no_lock));
    auto runtime = as_plain_user([] { return SingleInstance::runtime_folder(); });
    ASSERT_FALSE(runtime);
    EXPECT_EQ(runtime.error().folder, own);
    EXPECT_NE(runtime.error().text().find(own.string()), std::string::npos) << runtime.error().text();
    if (theirs) {
        EXPECT_EQ(runtime.error().owner, testing::kOtherUser);
        EXPECT_NE(runtime.error().text().find("belongs to user 65534"), std::string::npos) << runtime.error().text();
    } else {
        EXPECT_EQ(runtime.error().owner, std::nullopt);
    }
    ::chmod(temp.c_str(), 0700);
    ::chmod(data.c_str(), 0700);
}

// The runtime folder must be the user's alone; anything else is passed over for a private folder
// of the user's own in the temporary folder. Where someone has taken that name (a link, a folder
// of another user), a fresh private folder beside it serves, the same one at every start, and
// what stands at the name is left as it is.
TEST(SingleInstance, TheRuntimeFolderIsTheUsersAlone) {
    const bool root = testing::can_plant_other_users_files();
    const struct {
        const char* name;
        bool needs_root;
        std::function<std::optional<std::string>(const fs::path& scratch)> runtime;  // XDG_RUNTIME_DIR
        // What stands at the private folder's name, planted before the start.
        std::function<void(const fs::path& own, const fs::path& elsewhere)> taken = nullptr;
        bool uses_runtime = false;
    } cases[] = {
        {"private", false, [](const fs::path& s) { ::mkdir((s / "run").c_str(), 0700); return (s / "run").string(); }, nullptr, true},
        {"unset", false, [](const fs::path&) { return std::nullopt; }},
        {"relative", false, [](const fs::path&) { return std::string("run"); }},
        {"open to others", false, [](const fs::path& s) { ::mkdir((s / "run").c_str(), 0700); ::chmod((s / "run").c_str(), 0777); return (s / "run").string(); }},
        {"a file", false, [](const fs::path& s) { testing::put_file(s / "run", ""); return (s / "run").string(); }},
        {"another user's", true,
         [](const fs::path& s) {
             ::mkdir((s / "run").c_str(), 0700);
             if (::chown((s / "run").c_str(), testing::kOtherUser, testing::kOtherUser) != 0) throw std::runtime_error("chown");
             return (s / "run").string();
         }},
        {"unset, a link at the private folder's name", false, [](const fs::path&) { return std::nullopt; },
         [](const fs::path& own, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, own); }},
        {"unset, another user's folder at the private folder's name", true, [](const fs::path&) { return std::nullopt; },
         [](const fs::path& own, const fs::path&) {
             ::mkdir(own.c_str(), 0777);
             ::chmod(own.c_str(), 0777);
             if (::chown(own.c_str(), testing::kOtherUser, testing::kOtherUser) != 0) throw std::runtime_error("chown");
         }},
    };
    for (const auto& c : cases) {
        if (c.needs_root && !root) continue;
        SCOPED_TRACE(c.name);
        testing::Scratch scratch;
        fs::create_directory(scratch / "tmp");
        fs::create_directory(scratch / "elsewhere");
        const fs::path own = scratch / "tmp" / ("orvane-" + std::to_string(::getuid()));
        if (c.taken) c.taken(own, scratch / "elsewhere");
        const auto runtime = c.runtime(scratch.path());
        testing::ScopedEnv env;
        env.set("XDG_RUNTIME_DIR", runtime ? runtime->c_str() : nullptr);
        env.set("TMPDIR", (scratch / "tmp").c_str());
        auto folder = SingleInstance::runtime_folder();
        ASSERT_TRUE(folder) << folder.error().text();
        if (c.taken) {
            EXPECT_EQ(folder->parent_path(), scratch / "tmp");
            EXPECT_TRUE(folder->filename().string().starts_with(own.filename().string() + "-")) << *folder;
            EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
            EXPECT_EQ(SingleInstance::runtime_folder().value_or(fs::path()), *folder) << "a later start finds the same one";
        } else {
            EXPECT_EQ(*folder, c.uses_runtime ? fs::path(*runtime) : own);
        }
        struct stat st {};
        ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
        EXPECT_EQ(st.st_uid, ::getuid());
    }
}

}  // namespace
}  // namespace orvane::platform
