// Sign-in from end to end with nobody at the screen: the login command opens the start page
// through a URL opener that fetches it and follows the web service's redirect to the loopback
// callback, as a browser would. Then a restart signs in with the stored token and rotates it.
// Run directly the token goes to the in-memory store; under tests/support/with-keyring (the ctest
// case credential_store_secret_service) it goes to gnome-keyring.
#include <gtest/gtest.h>

#include <future>

#include "kernel/commands.hpp"
#include "kernel/flags.hpp"
#include "auth/session.hpp"
#include "auth/session_upkeep.hpp"
#include "auth/sign_in.hpp"
#include "fake_service.hpp"
#include "platform/fetch_url_opener.hpp"
#include "support/account_support.hpp"
#include "support/test_app.hpp"
#include "web_service.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TestApp;

class SignInEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("ORVANE_PROFILE", "E2E");
        env.set("ORVANE_WEB", nullptr);
        LOGGED_IN.store(false);
        if (std::getenv("ORVANE_SECRET_SERVICE_TEST")) {
            real = platform::make_secret_service_store();
            store = real.get();
        }
    }
    void TearDown() override { (void)store->delete_secret(session_entry()); }

    ScopedEnv env;
    testing::LogCapture log;
    fake::FakeService service;
    fake::WebService web{service};
    testing::MemoryCredentialStore memory;
    std::unique_ptr<platform::CredentialStore> real;
    platform::CredentialStore* store = &memory;
};

TEST_F(SignInEndToEnd, BrowserSignInThenARestartRotatesTheStoredToken) {
    const std::string signed_in = R"({"loggedIn":true,"user":{"steamId":"76561198000000001","name":"Người chơi thử",)"
                                  R"("avatar":null,"admin":false,"ban":null}})";
    std::string first_token;
    {
        TestApp first{Settings::default_(), service.base_url()};
        platform::FetchingUrlOpener browser(first.state.http);
        App app = first.app_with(browser);
        app.credentials = store;
        ASSERT_TRUE(first.shell.create_window(platform::WindowOptions{.label = "main"}));

        std::promise<platform::CommandResult> answer;
        ASSERT_TRUE(invoke_handler(app, {"main", "login", "{}"},
                                   [&](platform::CommandResult r) { answer.set_value(std::move(r)); }));
        auto future = answer.get_future();
        ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(future.get(), signed_in);

        // What the browser ended on: the loopback callback, showing the success page.
        ASSERT_TRUE(browser.wait_for_pages(1));
        auto page = browser.pages().at(0);
        EXPECT_TRUE(page.url.starts_with(service.base_url() + "/api/auth/app/start?redirect=")) << page.url;
        EXPECT_TRUE(page.final_url.starts_with("http://127.0.0.1:")) << page.final_url;
        EXPECT_NE(page.final_url.find("/callback?code="), std::string::npos) << page.final_url;
        EXPECT_NE(page.body.find("<h2>Đã đăng nhập</h2>"), std::string::npos) << page.body;

        auto kept = store->get_secret(session_entry());
        ASSERT_TRUE(kept && *kept) << (kept ? "no entry" : kept.error());
        first_token = read_stored_credential(**kept).value_or(StoredCredential{}).token;
        EXPECT_TRUE(web.is_valid(first_token));
        EXPECT_EQ(first.state.token.get(), first_token);
        EXPECT_TRUE(LOGGED_IN.load());
        auto exchange = service.requests_to("/api/auth/app/exchange");
        ASSERT_EQ(exchange.size(), 1u);
        EXPECT_FALSE(exchange[0].has_header("authorization"));
        EXPECT_EQ(exchange[0].header("content-type"), "application/json");

        first.shell.run_pending();
        auto calls = first.shell.calls;
        EXPECT_NE(std::find(calls.begin(), calls.end(), "focus main"), calls.end());
        auto events = first.shell.take_events();
        EXPECT_NE(std::find(events.begin(), events.end(), testing::EmittedEvent{"*", "auth://changed", signed_in}),
                  events.end());
        EXPECT_NE(std::find(events.begin(), events.end(), testing::EmittedEvent{"main", "main://visible", "true"}),
                  events.end());
        first.runtime.stop();
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[INFO] logged in as 76561198000000001"});

    // The next start: the stored token is an older app token, so it is rotated first.
    LOGGED_IN.store(false);
    service.clear_requests();
    TestApp second{Settings::default_(), service.base_url()};
    App app = second.app_with(second.opener);
    app.credentials = store;
    testing::run_task(second.runtime, rotate_app_token(app));

    auto kept = store->get_secret(session_entry());
    ASSERT_TRUE(kept && *kept);
    const std::string rotated = read_stored_credential(**kept).value_or(StoredCredential{}).token;
    EXPECT_TRUE(rotated.starts_with("orv_")) << rotated;
    EXPECT_TRUE(web.is_valid(rotated));
    EXPECT_FALSE(web.is_valid(first_token));
    EXPECT_EQ(second.state.token.get(), rotated);
    EXPECT_TRUE(LOGGED_IN.load());
    EXPECT_EQ(auth_status_json(auth_snapshot(second.app)), signed_in);
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/auth/app/rotate");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + first_token);
    EXPECT_EQ(requests[1].path, "/api/session");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer " + rotated);
    EXPECT_TRUE(second.opener.opened.empty());
}

}  // namespace
}  // namespace orvane
