// The fake web service's sessions kept in a file, as scripts/run's demo keeps them: a session
// opened, rotated or ended in one run of the service is so in the next, and the file never holds
// a token itself; the service comes back at the address its sessions belong to.
#include "web_service.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <fstream>
#include <sstream>

#include "fake_service.hpp"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using fake::FakeService;
using fake::WebService;

// Runs one web service after another over the same file and checks what the later one still knows.
// Each test has a directory of its own, emptied before and removed after, which holds the session
// file and, for the last test, the remembered port. A run of the service is a block: leaving it
// destroys the service, and the next block starts from what is on disk. Sessions are read and
// written only once keep_sessions_in has named the file, so each run calls it before checking
// tokens.
class KeptSessions : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("orvane-kept-sessions-" + std::to_string(::getpid()));
        // A run that was cut short may have left files under the same process id.
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "sessions.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string text_of(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string text() const { return text_of(file); }

    fs::path dir;
    fs::path file;
};

TEST_F(KeptSessions, SessionsOutliveTheServiceWithoutTheirTokensOnDisk) {
    const std::string kept = WebService::new_app_token();
    const std::string ended = WebService::new_app_token();
    {
        FakeService service;
        WebService web(service);
        web.add_session(ended);  // opened before the file was named: kept as well
        web.keep_sessions_in(file);
        web.add_session(kept);
        EXPECT_TRUE(web.is_valid(kept));
    }
    std::string written = text();
    // Neither token may appear in the file as text, whether it was opened before or after the file
    // was named.
    EXPECT_EQ(written.find(kept), std::string::npos);
    EXPECT_EQ(written.find(ended), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: only the owner may read or
    // write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    {
        FakeService service;
        WebService web(service);
        EXPECT_FALSE(web.is_valid(kept)) << "sessions are kept only where asked";
        web.keep_sessions_in(file);
        EXPECT_TRUE(web.is_valid(kept));
        EXPECT_TRUE(web.is_valid(ended));
        // The file is already named here, so the ending has to reach the disk for the third run to
        // see it.
        web.revoke(ended);
        // A token that no run opened stays invalid although sessions were loaded.
        EXPECT_FALSE(web.is_valid("app-" + std::string(48, '0')));
    }
    FakeService service;
    WebService web(service);
    web.keep_sessions_in(file);
    // Ending one session left the other in the file.
    EXPECT_TRUE(web.is_valid(kept));
    EXPECT_FALSE(web.is_valid(ended)) << "a session ended in one run stays ended in the next";
}

TEST_F(KeptSessions, AnUnreadableFileCountsAsNoSessions) {
    // An empty file, text that is not JSON, JSON that is not an object, and an object with an
    // entry that is no session.
    for (const char* content : {"", "not json", "[1,2]", R"({"short":{}})"}) {
        SCOPED_TRACE(content);
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // disk before the service reads it.
        std::ofstream(file) << content;
        FakeService service;
        WebService web(service);
        web.keep_sessions_in(file);
        const std::string token = WebService::new_app_token();
        EXPECT_FALSE(web.is_valid(token));
        web.add_session(token);
        // The first service is still running, so the new session must have been written when it
        // was added, not at shutdown.
        FakeService again;
        WebService next(again);
        next.keep_sessions_in(file);
        EXPECT_TRUE(next.is_valid(token)) << "the file is written afresh";
    }
}

TEST_F(KeptSessions, TheServiceComesBackOnItsRememberedPortOrAFreshOneWhenItIsTaken) {
    const fs::path port_file = dir / "port";
    // Reads the file again at each call, as the port in it changes during the test.
    auto remembered = [&] { return std::stoi(text_of(port_file)); };
    std::uint16_t first = 0;
    {
        // There is no port file yet, so the service picks a port and writes it down. The end of
        // the block frees the port for the next run.
        FakeService service(FakeService::RememberedPort{port_file});
        first = service.port();
        EXPECT_EQ(remembered(), first);
    }
    {
        FakeService again(FakeService::RememberedPort{port_file});
        EXPECT_EQ(again.port(), first) << "the sign-in of the last run belongs to this address";
    }

    // Another program holds the port: a fresh one, remembered from then on.
    boost::asio::io_context io;
    // Binds and listens at once, and holds the port until the test ends.
    boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::make_address("127.0.0.1"), first});
    FakeService moved(FakeService::RememberedPort{port_file});
    EXPECT_NE(moved.port(), first);
    EXPECT_EQ(remembered(), moved.port());

    // Contents that give no usable port: nothing, words, a number above the highest port 65535,
    // and digits with more after them. Each time the service must still start, and replace the
    // content with the port it got.
    for (const char* content : {"", "not a port", "70000", "12 34"}) {
        SCOPED_TRACE(content);
        std::ofstream(port_file) << content;
        FakeService fresh(FakeService::RememberedPort{port_file});
        EXPECT_NE(fresh.port(), 0);
        EXPECT_EQ(remembered(), fresh.port());
    }
}

}  // namespace
}  // namespace orvane
