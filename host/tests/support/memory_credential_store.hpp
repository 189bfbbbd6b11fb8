/*
 * Keeps secrets in a map keyed by service and user, with one mutex guarding the map. The
 * overriding methods check their failure switch under that mutex before they touch the map, so a
 * call made to fail leaves the entries as they were. secret() and put() ignore the switches, so a
 * test can prepare and inspect entries while the store is failing.
 */
#pragma once
// A credential store in memory, with switches that make each operation fail.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/credential_store.hpp"

namespace orvane::testing {

class MemoryCredentialStore final : public platform::CredentialStore {
public:
    std::expected<void, std::string> set_secret(const platform::CredentialEntry& entry,
                                                std::string_view secret) override {
        std::lock_guard g(lock_);
        if (fail_set) return std::unexpected(std::string("the keyring is locked"));
        entries_[key(entry)] = std::string(secret);
        return {};
    }
    std::expected<std::optional<std::string>, std::string> get_secret(const platform::CredentialEntry& entry) override {
        std::lock_guard g(lock_);
        if (fail_get) return std::unexpected(std::string("no secret service"));
        auto it = entries_.find(key(entry));
        // A missing entry is a success holding an empty optional; the error side is kept for
        // fail_get.
        if (it == entries_.end()) return std::optional<std::string>();
        return std::optional<std::string>(it->second);
    }
    std::expected<void, std::string> delete_secret(const platform::CredentialEntry& entry) override {
        {
            std::lock_guard g(lock_);
            // Counted before the failure check, so one failed and one successful delete make 2.
            ++deletes;
            if (fail_delete) return std::unexpected(std::string("no secret service"));
            // Erasing an absent key does nothing, so deleting the same entry twice succeeds both
            // times.
            entries_.erase(key(entry));
        }
        // A slow store: the call returns a moment after the entry is gone.
        if (int us = delete_delay_us.load()) std::this_thread::sleep_for(std::chrono::microseconds(us));
        return {};
    }

    // The secret of service/user as it stands; none when there is no entry.
    std::optional<std::string> secret(const std::string& service, const std::string& user = "app-session") {
        std::lock_guard g(lock_);
        auto it = entries_.find({service, user});
        return it == entries_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void put(const std::string& service, const std::string& secret, const std::string& user = "app-session") {
        std::lock_guard g(lock_);
        entries_[{service, user}] = secret;
    }

    // Atomic, so a test can flip a switch without the lock while another thread is using the
    // store.
    std::atomic<bool> fail_set{false};
    std::atomic<bool> fail_get{false};
    std::atomic<bool> fail_delete{false};
    std::atomic<int> deletes{0};
    // In microseconds; 0 skips the sleep. It runs after the lock is released, so other threads can
    // already see the entry gone, and a failed delete returns without it.
    std::atomic<int> delete_delay_us{0};

private:
    static std::pair<std::string, std::string> key(const platform::CredentialEntry& e) { return {e.service, e.user}; }
    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
};

}  // namespace orvane::testing
