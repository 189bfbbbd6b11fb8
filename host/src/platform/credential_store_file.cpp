// The credential store for desktops without a Secret Service: one JSON file in the data folder,
// readable and writable only by the user, replaced atomically on every change.
#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/json.hpp"
#include "core/log.hpp"
#include "platform/credential_store.hpp"
#include "platform/files.hpp"

namespace orvane::platform {

namespace {

// `service` and `user` together are the key that `find` compares; `secret` is the value under it.
struct FileEntry {
    std::string service;
    std::string user;
    std::string secret;
    static constexpr auto json_fields() {
        return json::fields(json::field("service", &FileEntry::service).required(),
                            json::field("user", &FileEntry::user).required(),
                            json::field("secret", &FileEntry::secret).required());
    }
};

struct FileContent {
    std::vector<FileEntry> entries;
    static constexpr auto json_fields() { return json::fields(json::field("entries", &FileContent::entries).required()); }
};

// A few tokens; anything past this is not the program's file.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

constexpr std::string_view kReadFailed = "không đọc được tệp phiên đăng nhập";
// Also returned when removing the file fails, since a removal is how an empty list is saved.
constexpr std::string_view kWriteFailed = "không ghi được tệp phiên đăng nhập";

bool addressable(const CredentialEntry& entry) { return !entry.service.empty() && !entry.user.empty(); }

// Nothing is cached between calls: the public methods read the file anew, and a change writes the
// whole list back. They hold `lock_` from the read to the write, so two threads on one store
// cannot lose each other's entry. `load`, `save` and `remove_file` do not lock; they count on the
// caller holding `lock_`, and taking it again there would deadlock.
class FileStore final : public CredentialStore {
public:
    explicit FileStore(std::filesystem::path file) : file_(std::move(file)) {}

    std::expected<void, std::string> set_secret(const CredentialEntry& entry, std::string_view secret) override {
        // An entry without a name is turned away before the lock is taken or the file touched.
        if (!addressable(entry)) return std::unexpected(std::string(kUnnamedCredentialEntry));
        std::lock_guard g(lock_);
        // A damaged file holds nothing worth keeping: the new secret replaces it.
        FileContent content = load().value_or(FileContent{});
        // Replacing in place keeps one entry per key. From a list holding (a, u, "1"), setting (a,
        // u) to "2" leaves one entry, while setting (b, u) appends a second.
        auto found = find(content, entry);
        if (found != content.entries.end()) {
            found->secret = std::string(secret);
        } else {
            content.entries.push_back({entry.service, entry.user, std::string(secret)});
        }
        return save(content);
    }

    // Keeps two outcomes apart: an error when the file cannot be read or parsed, and an empty
    // optional when it can but has no such entry, or does not exist.
    std::expected<std::optional<std::string>, std::string> get_secret(const CredentialEntry& entry) override {
        if (!addressable(entry)) return std::unexpected(std::string(kUnnamedCredentialEntry));
        std::lock_guard g(lock_);
        auto content = load();
        if (!content) return std::unexpected(std::string(kReadFailed));
        auto found = find(*content, entry);
        if (found == content->entries.end()) return std::optional<std::string>();
        // Moving the secret out is harmless, as `content` is this call's own copy of the file.
        return std::optional<std::string>(std::move(found->secret));
    }

    std::expected<void, std::string> delete_secret(const CredentialEntry& entry) override {
        if (!addressable(entry)) return std::unexpected(std::string(kUnnamedCredentialEntry));
        std::lock_guard g(lock_);
        auto content = load();
        if (!content) {
            // A damaged file cannot hold the entry any more; removing it deletes whatever it held.
            return remove_file();
        }
        auto found = find(*content, entry);
        // Nothing changed, so the file is not rewritten.
        if (found == content->entries.end()) return {};
        content->entries.erase(found);
        return save(*content);
    }

private:
    // The iterator points into `content` and is void once an entry is appended or erased, so
    // callers use it before either.
    static std::vector<FileEntry>::iterator find(FileContent& content, const CredentialEntry& entry) {
        return std::find_if(content.entries.begin(), content.entries.end(), [&](const FileEntry& e) {
            return e.service == entry.service && e.user == entry.user;
        });
    }

    // The file's entries; none when there is no file; an error when it cannot be read or parsed.
    std::expected<FileContent, std::monostate> load() {
        auto bytes = read_regular_file(file_, kMaxFileBytes);
        if (!bytes) {
            // A missing file counts as an empty list, not a failure. That lets the first
            // `set_secret` start from nothing and lets a read or delete before it succeed.
            if (bytes.error().refusal == FileRefusal::missing) return FileContent{};
            log::warn(log::kLib, "cannot read the credential file {}: {}", file_.string(), describe(bytes.error()));
            return std::unexpected(std::monostate{});
        }
        auto content = json::decode<FileContent>(*bytes);
        if (!content) {
            log::warn(log::kLib, "the credential file {} is damaged", file_.string());
            return std::unexpected(std::monostate{});
        }
        return std::move(*content);
    }

    std::expected<void, std::string> save(const FileContent& content) {
        // Deleting the last of the entries ends here: with one entry left, `delete_secret` erases
        // it, the list is empty, and the file goes instead of being written with no entries.
        if (content.entries.empty()) return remove_file();
        auto written = write_file_atomically(file_, json::encode(content), AtomicWrite{.mode = 0600});
        if (!written) {
            log::warn(log::kLib, "cannot write the credential file: {}", written.error());
            return std::unexpected(std::string(kWriteFailed));
        }
        return {};
    }

    // The `error_code` overload reports failure without throwing. A file that is already gone sets
    // no error, so removing it twice succeeds.
    std::expected<void, std::string> remove_file() {
        std::error_code error;
        std::filesystem::remove(file_, error);
        if (error) {
            log::warn(log::kLib, "cannot remove the credential file {}: {}", file_.string(), error.message());
            return std::unexpected(std::string(kWriteFailed));
        }
        return {};
    }

    std::filesystem::path file_;
    std::mutex lock_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_file_store(std::filesystem::path file) {
    return std::make_unique<FileStore>(std::move(file));
}

}  // namespace orvane::platform
