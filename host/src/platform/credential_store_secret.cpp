// The credential store on the Secret Service (libsecret): one item per entry in the default
// collection, found by this program's schema and the attributes "service" and "username".
#include <libsecret/secret.h>

#include "core/log.hpp"
#include "platform/credential_store.hpp"
#include "platform/glib_handles.hpp"

namespace orvane::platform {

namespace {

// libsecret gets a pointer to the schema, so it is a static that outlives the calls. The null name
// ends the attribute list. The attribute names passed in the calls below have to match the ones
// here.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "vn.orvane.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &s;
}

// A secret as the Secret Service hands it out: its memory is wiped when released.
struct SecretFree {
    void operator()(gchar* secret) const { secret_password_free(secret); }
};
using SecretText = std::unique_ptr<gchar, SecretFree>;

// The player's text for a failed call; the library's own text goes to the log.
std::string take_error(GError* raw_error, std::string_view what, std::string_view shown) {
    // Takes ownership of `raw_error`, so the caller must not free it afterwards. It may be null,
    // as when a store fails without giving an error; the log then has the fallback text.
    GErrorPtr error(raw_error);
    log::warn(log::kLib, "the Secret Service could not {}: {}", what, error_text(error, "no reason given"));
    return std::string(shown);
}

bool addressable(const CredentialEntry& entry) { return !entry.service.empty() && !entry.user.empty(); }

// Holds no state of its own: the methods are single blocking libsecret calls, which find the item
// by the same two attributes.
class SecretServiceStore final : public CredentialStore {
public:
    std::expected<void, std::string> set_secret(const CredentialEntry& entry, std::string_view secret) override {
        if (!addressable(entry)) return std::unexpected(std::string(kUnnamedCredentialEntry));
        // libsecret takes the secret as a C string, which ends at the first zero byte: five bytes
        // "ab", zero, "cd" would be stored as "ab". Such a secret is refused instead of being cut
        // short.
        if (secret.find('\0') != std::string_view::npos)
            return std::unexpected(std::string("phiên có ký tự không hợp lệ"));
        // A `string_view` need not end in a zero byte, so the secret is copied into a string that
        // does.
        std::string value(secret);
        // The label is for people looking through their keyring, e.g. "app (anna)" for service
        // "app" and user "anna". Lookups go by the attributes, not by this text.
        std::string label = entry.service + " (" + entry.user + ")";
        GError* error = nullptr;
        // The attributes follow as name and value pairs, and the last null ends them; without it
        // the call would read past its arguments. The earlier null means no cancellable.
        gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                                 nullptr, &error, "service", entry.service.c_str(), "username",
                                                 entry.user.c_str(), nullptr);
        if (!ok || error) return std::unexpected(take_error(error, "store the secret", "kho mật khẩu của hệ thống không nhận phiên"));
        return {};
    }

    std::expected<std::optional<std::string>, std::string> get_secret(const CredentialEntry& entry) override {
        if (!addressable(entry)) return std::unexpected(std::string(kUnnamedCredentialEntry));
        GError* error = nullptr;
        SecretText found(secret_password_lookup_sync(schema(), nullptr, &error, "service", entry.service.c_str(),
                                                     "username", entry.user.c_str(), nullptr));
        // A null result stands for both a failure and a missing item, so the error is checked
        // first; null without an error then means there is no such entry.
        if (error) return std::unexpected(take_error(error, "read the secret", "không đọc được kho mật khẩu của hệ thống"));
        if (!found) return std::optional<std::string>();
        // The text is copied out before `found` releases its buffer.
        return std::optional<std::string>(std::in_place, found.get());
    }

    std::expected<void, std::string> delete_secret(const CredentialEntry& entry) override {
        if (!addressable(entry)) return std::unexpected(std::string(kUnnamedCredentialEntry));
        GError* error = nullptr;
        // The returned flag is left unused on purpose: it is false without an error when no item
        // matched, and deleting a missing entry counts as success.
        secret_password_clear_sync(schema(), nullptr, &error, "service", entry.service.c_str(), "username",
                                   entry.user.c_str(), nullptr);
        if (error) return std::unexpected(take_error(error, "delete the secret",
                                                       "không xóa được phiên khỏi kho mật khẩu của hệ thống"));
        return {};
    }
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace orvane::platform
