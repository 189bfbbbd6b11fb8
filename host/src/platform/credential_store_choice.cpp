// Which credential store holds the app token: the Secret Service whenever one answers, else a
// private file in the data folder. A token left in the file moves into the Secret Service.
#include <gio/gio.h>

#include <atomic>
#include <mutex>

#include "core/log.hpp"
#include "platform/credential_store.hpp"
#include "platform/glib_handles.hpp"
#include "platform/session_bus.hpp"

namespace orvane::platform {

namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr int kBusTimeoutMs = 5000;

// Calls a method of the bus itself; the reply, or null on failure.
GVariantPtr call_bus(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply) {
    GError* raw_error = nullptr;
    GVariantPtr result(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", method, parameters, reply,
                                                   G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!result) log::debug(log::kLib, "the session bus refused {}: {}", method, error_text(error, "no reason given"));
    return result;
}

bool bool_reply(const GVariantPtr& reply) {
    if (!reply) return false;
    gboolean value = FALSE;
    g_variant_get(reply.get(), "(b)", &value);
    return value;
}

class PreferringStore final : public CredentialStore {
public:
    PreferringStore(std::unique_ptr<CredentialStore> secret_service, std::unique_ptr<CredentialStore> file,
                    std::function<bool()> answers)
        : secret_service_(std::move(secret_service)), file_(std::move(file)), answers_(std::move(answers)) {}

    std::expected<void, std::string> set_secret(const CredentialEntry& entry, std::string_view secret) override {
        if (!use_secret_service()) return file_->set_secret(entry, secret);
        auto stored = secret_service_->set_secret(entry, secret);
        if (stored) {
            // The Secret Service holds the entry now: an older copy in the file would only linger.
            drop_file_copy(entry);
            return stored;
        }
        // A keyring that answers but cannot store (locked, with nobody to unlock it) is no better
        // than none: the token is kept in the file, and moves once the keyring takes it.
        log::warn(log::kLib, "the Secret Service did not take the session: kept in the private file instead");
        if (file_->set_secret(entry, secret)) return {};
        return stored;
    }

    std::expected<std::optional<std::string>, std::string> get_secret(const CredentialEntry& entry) override {
        if (!use_secret_service()) return file_->get_secret(entry);
        auto found = secret_service_->get_secret(entry);
        if (!found) return file_->get_secret(entry);
        if (*found) return found;
        // Nothing in the Secret Service: a token kept in the file before one answered moves there.
        auto kept = file_->get_secret(entry);
        if (!kept || !*kept) return std::optional<std::string>();
        if (secret_service_->set_secret(entry, **kept)) {
            drop_file_copy(entry);
            log::info(log::kLib, "the saved session moved from the private file into the Secret Service");
        }
        return kept;
    }

    std::expected<void, std::string> delete_secret(const CredentialEntry& entry) override {
        if (!use_secret_service()) return file_->delete_secret(entry);
        auto deleted = secret_service_->delete_secret(entry);
        drop_file_copy(entry);
        return deleted;
    }

private:
    bool use_secret_service() {
        const bool answers = answers_();
        const int now = answers ? 1 : 0;
        if (chosen_.exchange(now) != now) {
            if (answers) {
                log::info(log::kLib, "the session is kept in the Secret Service");
            } else {
                log::info(log::kLib, "no Secret Service answers: the session is kept in a private file in the data folder");
            }
        }
        return answers;
    }

    void drop_file_copy(const CredentialEntry& entry) {
        if (!file_->delete_secret(entry)) log::warn(log::kLib, "the private session file could not be cleared");
    }

    std::unique_ptr<CredentialStore> secret_service_;
    std::unique_ptr<CredentialStore> file_;
    std::function<bool()> answers_;
    // -1 until the first call, then 1 for the Secret Service and 0 for the file.
    std::atomic<int> chosen_{-1};
};

}  // namespace

bool secret_service_answers() {
    auto bus = session_bus_if_any();
    if (!bus) return false;
    bool answers = bool_reply(call_bus(bus.get(), "NameHasOwner", g_variant_new("(s)", kSecretsName), G_VARIANT_TYPE("(b)")));
    if (!answers) {
        // Not running: the bus may still start it on demand (a keyring installed as a D-Bus service).
        answers = call_bus(bus.get(), "StartServiceByName", g_variant_new("(su)", kSecretsName, 0u),
                           G_VARIANT_TYPE("(u)")) != nullptr;
    }
    return answers;
}

std::unique_ptr<CredentialStore> make_preferring_store(std::unique_ptr<CredentialStore> secret_service,
                                                       std::unique_ptr<CredentialStore> file,
                                                       std::function<bool()> answers) {
    return std::make_unique<PreferringStore>(std::move(secret_service), std::move(file), std::move(answers));
}

std::unique_ptr<CredentialStore> make_credential_store(const std::filesystem::path& data_dir) {
    return make_preferring_store(make_secret_service_store(), make_file_store(data_dir / "credentials.json"),
                                 [] { return secret_service_answers(); });
}

}  // namespace orvane::platform
