#pragma once
// The operating system's credential store: secrets addressed by a service name and a user name.
// On Linux it is the Secret Service (libsecret over D-Bus, e.g. gnome-keyring); tests use an
// in-memory store. Every call blocks on the store, so async code runs it on the blocking pool.
#include <expected>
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

}  // namespace orvane::platform
