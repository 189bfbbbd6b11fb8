// The credential store on a real Secret Service. These cases run through the ctest case
// credential_store_secret_service, which starts a private D-Bus session with gnome-keyring
// (tests/support/with-keyring); run directly, they are skipped.
#include "platform/credential_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace orvane::platform {
namespace {

class SecretServiceStore : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("ORVANE_SECRET_SERVICE_TEST"))
            GTEST_SKIP() << "needs a Secret Service: run under tests/support/with-keyring";
    }
    // The secret, "(none)" without an entry, or the store's error.
    std::string secret(const CredentialEntry& entry) {
        auto got = store->get_secret(entry);
        if (!got) return "error: " + got.error();
        return got->value_or("(none)");
    }
    std::unique_ptr<CredentialStore> store = make_secret_service_store();
    std::string service = "Orvane-Test" + std::to_string(::getpid());
};

TEST_F(SecretServiceStore, StoresReplacesReadsAndDeletes) {
    CredentialEntry entry{service, "app-session"};
    CredentialEntry other_user{service, "someone-else"};
    CredentialEntry other_service{service + "x", "app-session"};

    EXPECT_EQ(secret(entry), "(none)");
    ASSERT_TRUE(store->set_secret(entry, "app-first"));
    ASSERT_TRUE(store->set_secret(other_user, "not mine"));
    EXPECT_EQ(secret(entry), "app-first");
    ASSERT_TRUE(store->set_secret(entry, "orv_second \xE2\x9C\x93"));
    EXPECT_EQ(secret(entry), "orv_second \xE2\x9C\x93");
    EXPECT_EQ(secret(other_service), "(none)");

    ASSERT_TRUE(store->delete_secret(entry));
    EXPECT_EQ(secret(entry), "(none)");
    EXPECT_TRUE(store->delete_secret(entry)) << "a missing entry deletes fine";
    EXPECT_EQ(secret(other_user), "not mine");
    ASSERT_TRUE(store->delete_secret(other_user));
}

TEST_F(SecretServiceStore, RefusesWhatItCannotHold) {
    EXPECT_FALSE(store->set_secret({service, "app-session"}, std::string_view("a\0b", 3)));
    EXPECT_FALSE(store->set_secret({"", "app-session"}, "x"));
    EXPECT_FALSE(store->get_secret({service, ""}));
}

}  // namespace
}  // namespace orvane::platform
