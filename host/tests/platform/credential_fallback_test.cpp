// The token store for desktops without a Secret Service (a private file) and the choice between
// the two, with an in-memory store standing in for the Secret Service.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "platform/credential_store.hpp"
#include "support/hostile_files.hpp"
#include "support/log_capture.hpp"
#include "support/memory_credential_store.hpp"
#include "support/scoped_env.hpp"
#include "support/small_disk.hpp"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

// Each instance owns a folder named from the process id and a counter, so test programs running
// side by side, and several folders within one test, do not collide. In process 4321 the first is
// orvane-cred-4321-0 and the next orvane-cred-4321-1.
class TempFolder {
public:
    TempFolder() : path_(fs::temp_directory_path() / ("orvane-cred-" + std::to_string(::getpid()) + "-" + std::to_string(n_++))) {
        // Process ids are reused, so a run that died before its destructor may have left a folder
        // of this very name. Clearing it first makes the test start empty.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    // Shared by all instances and not atomic, so the folders have to be built on one thread at a
    // time.
    static inline int n_ = 0;
    fs::path path_;
};

// A file that cannot be opened reads as an empty string, so an empty result does not tell a
// missing file from an empty one.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, std::string_view text) {
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the next line of the caller looks at it.
    std::ofstream(file, std::ios::binary) << text;
}

// The secret, "(none)" without an entry, or "error: " and the store's error.
std::string secret(CredentialStore& store, const CredentialEntry& entry) {
    auto got = store.get_secret(entry);
    if (!got) return "error: " + got.error();
    return got->value_or("(none)");
}

// The in-memory service is asked for this entry below by the literal "Orvane", so the service name
// here and those lookups have to change together.
const CredentialEntry kEntry{"Orvane", "app-session"};

TEST(FileCredentialStore, KeepsEntriesApartInAPrivateFileAndRemovesItWhenEmpty) {
    TempFolder dir;
    const fs::path file = dir.path() / "credentials.json";
    auto store = make_file_store(file);
    // Same user as kEntry under another service. Together with "someone-else" below, which keeps
    // the service and changes the user, it shows that both halves make up the key.
    const CredentialEntry profile{"Orvane-beta", "app-session"};

    EXPECT_EQ(secret(*store, kEntry), "(none)");
    EXPECT_FALSE(fs::exists(file)) << "reading creates nothing";
    ASSERT_TRUE(store->set_secret(kEntry, "orv_first"));
    // The quotes have to be escaped in the JSON and the three-byte UTF-8 character has to come
    // back unchanged. Writing this entry between the two saves of kEntry also shows that replacing
    // one entry leaves its neighbour alone.
    ASSERT_TRUE(store->set_secret(profile, "orv_beta \"quoted\" \xE2\x9C\x93"));
    ASSERT_TRUE(store->set_secret(kEntry, "orv_second"));

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits too, so the mode must be exactly
    // 0600, whatever the umask of the test run.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    int files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file left beside it";

    // A fresh store reads what an earlier run wrote.
    auto again = make_file_store(file);
    EXPECT_EQ(secret(*again, kEntry), "orv_second");
    EXPECT_EQ(secret(*again, profile), "orv_beta \"quoted\" \xE2\x9C\x93");
    EXPECT_EQ(secret(*again, {"Orvane", "someone-else"}), "(none)");

    // Deleting kEntry twice must neither fail nor touch the other entry. The file goes only with
    // the last entry, which is the profile's.
    ASSERT_TRUE(again->delete_secret(kEntry));
    EXPECT_TRUE(again->delete_secret(kEntry)) << "a missing entry deletes fine";
    EXPECT_EQ(secret(*again, profile), "orv_beta \"quoted\" \xE2\x9C\x93");
    ASSERT_TRUE(again->delete_secret(profile));
    EXPECT_FALSE(fs::exists(file)) << "the last entry takes the file with it";

    EXPECT_FALSE(store->set_secret({"", "app-session"}, "x"));
    // The result has two layers, an expected around an optional. This checks the outer one: an
    // empty user name is an error, not a missing entry.
    EXPECT_FALSE(store->get_secret({"Orvane", ""}));
}

TEST(FileCredentialStore, ADamagedFileOrAPlantedLinkIsNeverReadAndNeverWrittenThrough) {
    struct Case {
        const char* name;
        std::string_view content;  // written as the file, or as the link's target
        bool link;
    };
    // The first three have bad content: no JSON at all, an entry without its secret, and text
    // after a complete object. The last is valid and holds a secret for kEntry, so a store that
    // followed the link would answer "planted" instead of the error.
    const Case cases[] = {
        {"not JSON", "orv_plain", false},
        {"wrong shape", R"({"entries":[{"service":"Orvane","user":"app-session"}]})", false},
        {"trailing text", R"({"entries":[]} x)", false},
        {"a link to a valid file", R"({"entries":[{"service":"Orvane","user":"app-session","secret":"planted"}]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        TempFolder dir;
        const fs::path file = dir.path() / "credentials.json";
        const fs::path target = dir.path() / "elsewhere.json";
        if (c.link) {
            write(target, c.content);
            fs::create_symlink(target, file);
        } else {
            write(file, c.content);
        }
        auto store = make_file_store(file);
        // The message is compared word for word, here and in the next test, so a change to the
        // store's wording has to be made in both.
        EXPECT_EQ(secret(*store, kEntry), "error: không đọc được tệp phiên đăng nhập");

        // A new sign-in replaces whatever stood there; a link is replaced, its target kept.
        ASSERT_TRUE(store->set_secret(kEntry, "orv_new"));
        // The same store object refused the file a moment ago, so this also shows that a failed
        // read does not stick.
        EXPECT_EQ(secret(*store, kEntry), "orv_new");
        EXPECT_FALSE(fs::is_symlink(file));
        if (c.link) EXPECT_EQ(read_all(target), c.content);
    }
}

TEST(FileCredentialStore, APlantedFileIsRefusedAtOnceAndReplacedNeverWrittenThrough) {
    const std::string planted = R"({"entries":[{"service":"Orvane","user":"app-session","secret":"planted"}]})";
    for (const auto& c : testing::hostile_entries(64 * 1024 + 1)) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        testing::Scratch dir;
        // What lies outside is a well-formed file with a secret for kEntry. A store that reached
        // it would return "planted", and one that wrote to it would fail the unchanged() check at
        // the end.
        testing::Outside outside(planted);
        const fs::path file = dir / "credentials.json";
        c.plant(file, outside);
        auto store = make_file_store(file);
        EXPECT_EQ(secret(*store, kEntry), "error: không đọc được tệp phiên đăng nhập");
        // A new sign-in replaces what stands there (a folder cannot be replaced), never writes through it.
        auto stored = store->set_secret(kEntry, "orv_new");
        // The folder case is picked out by its name in the shared list. If it were renamed there,
        // it would take the other branch and fail, since the save is refused.
        if (std::string(c.name) == "a folder") {
            EXPECT_FALSE(stored);
        } else {
            ASSERT_TRUE(stored) << stored.error();
            EXPECT_EQ(secret(*store, kEntry), "orv_new");
        }
        EXPECT_TRUE(outside.unchanged());
    }
}

TEST(FileCredentialStore, TheTemporaryNameCannotBeForeseen) {
    // Entries planted under every name an earlier build would have used never stop a sign-in.
    TempFolder dir;
    const fs::path file = dir.path() / "credentials.json";
    testing::Outside outside("precious");
    // The store runs in this same process, so the planted names carry the process id it would see,
    // with the counters 0 to 63.
    for (int n = 0; n < 64; ++n) {
        fs::create_symlink(outside.target(), dir.path() / (".credentials.json.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(n)));
    }
    // A folder under the plain .tmp name cannot be opened for writing, so a store that used that
    // name would fail the save below. One that used a linked name would change the outside file
    // instead.
    fs::create_directory(dir.path() / "credentials.json.tmp");
    auto store = make_file_store(file);
    ASSERT_TRUE(store->set_secret(kEntry, "orv_new"));
    EXPECT_EQ(secret(*store, kEntry), "orv_new");
    EXPECT_TRUE(outside.unchanged());
}

// A full disk: a longer token cannot be written, the save says so, and the file keeps the token it
// held byte for byte (the player stays signed in at the next start).
TEST(FileCredentialStore, AFullDiskKeepsTheStoredTokenByteForByte) {
    testing::SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const fs::path file = disk.path() / "credentials.json";
    auto store = make_file_store(file);
    ASSERT_TRUE(store->set_secret(kEntry, "orv_first"));
    // Taken before the disk is filled, so the later comparison is with the bytes of the last good
    // save and not only with the token read from them.
    const std::string on_disk = read_all(file);
    disk.fill();
    EXPECT_EQ(store->set_secret(kEntry, "orv_" + std::string(20000, 'l')),
              std::unexpected(std::string("không ghi được tệp phiên đăng nhập")));
    EXPECT_EQ(read_all(file), on_disk);
    // A newly made store has only the file to go by, as the program has at its next start.
    EXPECT_EQ(secret(*make_file_store(file), kEntry), "orv_first");
}

// The Secret Service's stand-in, the real file store, and a switch for whether the service answers.
class PreferringStore : public ::testing::Test {
protected:
    PreferringStore() {
        auto memory = std::make_unique<testing::MemoryCredentialStore>();
        // The pointer is taken before the move, which leaves `memory` null. The preferring store
        // owns the object from then on, so `service` may be used only while `store` lives.
        service = memory.get();
        // The lambda reads the flag each time it is called, so a test can make the service appear
        // or vanish between two calls on the same store.
        store = make_preferring_store(std::move(memory), make_file_store(file), [this] { return answers.load(); });
    }
    // Reads through a separate file store on the same path, so the answer shows what is on disk
    // and does not set off a move into the service.
    std::string in_file() { return secret(*make_file_store(file), kEntry); }

    // The order of the members matters: `file` is built from `dir`, and since destruction runs
    // backwards, `store` is gone before the flag it reads and the folder it writes to.
    TempFolder dir;
    fs::path file = dir.path() / "credentials.json";
    std::atomic<bool> answers{false};
    testing::MemoryCredentialStore* service = nullptr;
    std::unique_ptr<CredentialStore> store;
};

TEST_F(PreferringStore, WithoutASecretServiceTheFileHoldsTheToken) {
    ASSERT_TRUE(store->set_secret(kEntry, "orv_file"));
    EXPECT_EQ(in_file(), "orv_file");
    EXPECT_EQ(service->secret("Orvane"), std::nullopt);
    EXPECT_EQ(secret(*store, kEntry), "orv_file");
    ASSERT_TRUE(store->delete_secret(kEntry));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(PreferringStore, ATokenInTheFileMovesIntoTheSecretServiceOnceOneAnswers) {
    ASSERT_TRUE(store->set_secret(kEntry, "orv_kept"));
    answers = true;
    // The read itself carries out the move: it returns the token from the file, and by the time it
    // returns the service holds the token and the file is gone.
    EXPECT_EQ(secret(*store, kEntry), "orv_kept");
    EXPECT_EQ(service->secret("Orvane"), "orv_kept");
    EXPECT_FALSE(fs::exists(file)) << "the moved token leaves no copy in the file";
    EXPECT_EQ(secret(*store, kEntry), "orv_kept");
}

TEST_F(PreferringStore, TheFileCopyStaysWhenTheSecretServiceRefusesTheMove) {
    ASSERT_TRUE(store->set_secret(kEntry, "orv_kept"));
    answers = true;
    service->fail_set = true;
    // The service still refuses to store, so the move fails, yet the caller gets its token as if
    // nothing had happened.
    EXPECT_EQ(secret(*store, kEntry), "orv_kept");
    EXPECT_EQ(in_file(), "orv_kept") << "a refused move loses nothing";
}

TEST_F(PreferringStore, WritesAndDeletesThroughTheSecretServiceClearTheFile) {
    ASSERT_TRUE(store->set_secret(kEntry, "orv_old"));
    answers = true;
    // No read comes before this write, so nothing has moved the old token yet. The write itself
    // has to clear the file, or "orv_old" would stay there beside its successor.
    ASSERT_TRUE(store->set_secret(kEntry, "orv_rotated"));
    EXPECT_EQ(service->secret("Orvane"), "orv_rotated");
    EXPECT_FALSE(fs::exists(file)) << "no stale token left behind";

    answers = false;
    // This leaves a token on each side, "orv_rotated" in the service and "orv_offline" in the
    // file. The delete has to clear both, or the one left would sign the player in again.
    ASSERT_TRUE(store->set_secret(kEntry, "orv_offline"));
    answers = true;
    ASSERT_TRUE(store->delete_secret(kEntry));
    EXPECT_EQ(service->secret("Orvane"), std::nullopt);
    EXPECT_FALSE(fs::exists(file)) << "signing out clears both stores";

}

TEST_F(PreferringStore, AKeyringThatCannotStoreOrReadLeavesTheTokenInTheFile) {
    answers = true;
    service->fail_set = true;
    // The service answers but refuses the write, so the save still succeeds by falling back to the
    // file.
    ASSERT_TRUE(store->set_secret(kEntry, "orv_kept"));
    EXPECT_EQ(in_file(), "orv_kept");
    EXPECT_EQ(service->secret("Orvane"), std::nullopt);
    service->fail_get = true;
    EXPECT_EQ(secret(*store, kEntry), "orv_kept");

    // Once the keyring works, the token moves there.
    service->fail_set = false;
    service->fail_get = false;
    EXPECT_EQ(secret(*store, kEntry), "orv_kept");
    EXPECT_EQ(service->secret("Orvane"), "orv_kept");
    EXPECT_FALSE(fs::exists(file));

    // With both refusing, the caller hears of it.
    service->fail_set = true;
    ASSERT_TRUE(store->delete_secret(kEntry));
    // With the folder gone the file store has nowhere to write, and fail_set is still on, so
    // neither store can take the token.
    fs::remove_all(dir.path());
    EXPECT_FALSE(store->set_secret(kEntry, "orv_lost"));
}

TEST_F(PreferringStore, LogsTheStoreInUseOnceAndAgainWhenItChanges) {
    testing::LogCapture log;
    (void)store->get_secret(kEntry);
    (void)store->get_secret(kEntry);
    // Two reads on the file should give one line. The switch gives the second line, and the write
    // after it none, which makes two in all.
    answers = true;
    (void)store->get_secret(kEntry);
    (void)store->set_secret(kEntry, "x");
    std::vector<std::string> choices;
    for (auto& line : log.lines()) {
        if (line.find("kept in") != std::string::npos) choices.push_back(line);
    }
    // Fatal on purpose, because the next two lines index the vector.
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_NE(choices[0].find("private file"), std::string::npos);
    EXPECT_NE(choices[1].find("Secret Service"), std::string::npos);
}

TEST(SecretServiceProbe, WithoutASessionBusAddressNothingAnswersAndNoBusIsLaunched) {
    TempFolder runtime;
    testing::ScopedEnv env;
    env.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // D-Bus clients may look for a socket named "bus" in this folder when no address is set. An
    // empty folder has none, and the second half of the test takes the folder away as well.
    env.set("XDG_RUNTIME_DIR", runtime.path().c_str());
    EXPECT_FALSE(secret_service_answers());
    env.set("XDG_RUNTIME_DIR", nullptr);
    EXPECT_FALSE(secret_service_answers());
}

// Run by the ctest cases that give a real session bus: with gnome-keyring (with-keyring), or a bus
// that knows no Secret Service (with-bare-bus); run directly, skipped.
TEST(SecretServiceProbe, ASessionBusAnswersAsItIs) {
    const char* keyring = std::getenv("ORVANE_SECRET_SERVICE_TEST");
    const char* bare = std::getenv("ORVANE_BARE_BUS_TEST");
    if (!keyring && !bare) GTEST_SKIP() << "needs a session bus: run under with-keyring or with-bare-bus";
    // With both variables set, the keyring decides and an answer is expected.
    EXPECT_EQ(secret_service_answers(), keyring != nullptr);

    // The program's own store on that bus: the keyring holds the token, else the private file.
    TempFolder dir;
    // The process id keeps the entry apart from those of other runs on the same keyring.
    const CredentialEntry entry{"Orvane-Probe" + std::to_string(::getpid()), "app-session"};
    auto store = make_credential_store(dir.path());
    ASSERT_TRUE(store->set_secret(entry, "orv_on_the_bus"));
    EXPECT_EQ(fs::exists(dir.path() / "credentials.json"), keyring == nullptr);
    EXPECT_EQ(secret(*store, entry), "orv_on_the_bus");
    ASSERT_TRUE(store->delete_secret(entry));
    EXPECT_EQ(secret(*store, entry), "(none)");
    EXPECT_FALSE(fs::exists(dir.path() / "credentials.json"));
}

}  // namespace
}  // namespace orvane::platform
