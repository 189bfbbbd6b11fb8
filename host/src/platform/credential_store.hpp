#pragma once
// The operating system's credential store: secrets addressed by a service name and a user name.
// On Linux it is the Secret Service (libsecret over D-Bus, e.g. gnome-keyring); on a desktop where
// none answers, a file only the user can read. Tests use an in-memory store. Every call blocks on
// the store, so async code runs it on the blocking pool. Error texts are Vietnamese, for the
// player; the library's own detail goes to the log.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

struct CredentialEntry {
    std::string service;
    std::string user;
    bool operator==(const CredentialEntry&) const = default;
};

// The error of every store for an entry without a service or user name.
inline constexpr std::string_view kUnnamedCredentialEntry = "mục lưu phiên không có tên";

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Stores `secret` as the entry's secret, replacing an earlier one.
    virtual std::expected<void, std::string> set_secret(const CredentialEntry& entry, std::string_view secret) = 0;
    // The entry's secret; none when there is no such entry.
    virtual std::expected<std::optional<std::string>, std::string> get_secret(const CredentialEntry& entry) = 0;
    // Removes the entry; removing a missing entry succeeds.
    virtual std::expected<void, std::string> delete_secret(const CredentialEntry& entry) = 0;
};

// The Secret Service of the user's session bus, default collection.
std::unique_ptr<CredentialStore> make_secret_service_store();

// Secrets in one JSON file with mode 0600, replaced atomically on every change and removed when
// its last entry goes. The file is read without following links.
std::unique_ptr<CredentialStore> make_file_store(std::filesystem::path file);

// Whether a Secret Service answers on the session bus now: its name has an owner, or the bus can
// start it. Without a session bus address (neither DBUS_SESSION_BUS_ADDRESS nor the runtime
// folder's bus socket) there is none, and no bus is launched to find out.
bool secret_service_answers();

// The Secret Service whenever `secret_service_answers` says so, else `file`. Each call asks again,
// so a keyring that starts later is used from then on; an entry left in the file is moved into the
// Secret Service the first time it is read or replaced there. A Secret Service that answers but
// cannot store or read (a locked keyring with nobody to unlock it) leaves the entry in the file.
// The store in use is logged when it is first chosen and when it changes.
std::unique_ptr<CredentialStore> make_preferring_store(std::unique_ptr<CredentialStore> secret_service,
                                                       std::unique_ptr<CredentialStore> file,
                                                       std::function<bool()> secret_service_answers);

// The program's store: the Secret Service, or `credentials.json` in the data folder.
std::unique_ptr<CredentialStore> make_credential_store(const std::filesystem::path& data_dir);

}  // namespace orvane::platform
