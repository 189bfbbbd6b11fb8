// Browser sign-in: the helpers, the loopback listener as a browser meets it, and every way the
// attempt can end, against the fake web service.
#include "auth/sign_in.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include <condition_variable>
#include <future>
#include <set>

#include "kernel/flags.hpp"
#include "auth/session.hpp"
#include "fake_service.hpp"
#include "platform/fetch_url_opener.hpp"
#include "support/account_support.hpp"
#include "support/test_app.hpp"
#include "web_service.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using tcp = asio::ip::tcp;
using testing::LogCapture;
using testing::ScopedEnv;
using testing::TestApp;

// ---- helpers -----------------------------------------------------------------------------------

TEST(SignInHelpers, Base64UrlWithoutPadding) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"}, {std::string_view("\0\0", 2), "AAA"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(base64url(in), out) << out;
}

TEST(SignInHelpers, PkceChallengeIsTheS256OfTheVerifierText) {
    // RFC 7636, appendix B.
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(SignInHelpers, RandomTokensHaveTheirLengthAndAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        std::string state = random_url_token(24);
        std::string verifier = random_url_token(32);
        EXPECT_EQ(state.size(), 32u);
        EXPECT_EQ(verifier.size(), 43u);
        EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_TRUE(seen.insert(state).second);
        EXPECT_EQ(pkce_challenge(verifier).size(), 43u);
    }
}

TEST(SignInHelpers, QueryParamTakesTheFirstDecodedPair) {
    auto url = *parse_url("http://127.0.0.1/callback?a=1&state=x+y%2Bz&state=second&code=%C3%A9&bad=%FF&empty=&flag");
    EXPECT_EQ(query_param(url, "state"), "x y+z");
    EXPECT_EQ(query_param(url, "code"), "\xC3\xA9");
    EXPECT_EQ(query_param(url, "bad"), "\xEF\xBF\xBD");  // invalid UTF-8 after decoding is replaced
    EXPECT_EQ(query_param(url, "empty"), "");
    EXPECT_EQ(query_param(url, "flag"), "");
    EXPECT_EQ(query_param(url, "missing"), std::nullopt);
    EXPECT_EQ(query_param(*parse_url("http://127.0.0.1/callback"), "state"), std::nullopt);
}

TEST(SignInHelpers, LoginPageIsExact) {
    std::string body =
        "<!doctype html><meta charset=utf-8><title>Orvane</title><body style=\"background:#0f1d18;color:#efe6c6;"
        "font-family:Segoe UI,sans-serif;display:grid;place-items:center;height:100vh;margin:0\"><div "
        "style=\"text-align:center\"><h2>Đã đăng nhập</h2><p style=\"color:#a7ae96\">Bạn có thể đóng tab này và "
        "quay lại Orvane.</p></div>";
    EXPECT_EQ(write_login_page("Đã đăng nhập", "Bạn có thể đóng tab này và quay lại Orvane."),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    EXPECT_EQ(kNotFoundReply.size(), 64u);
}

// ---- the listener ------------------------------------------------------------------------------

// A browser that only remembers where it was sent; the test plays its part.
class ScriptedBrowser final : public platform::UrlOpener {
public:
    std::expected<void, std::string> open(const std::string& url) override {
        std::lock_guard g(lock_);
        urls_.push_back(url);
        changed_.notify_all();
        if (fail) return std::unexpected(std::string("no browser"));
        return {};
    }
    // The n-th URL opened (from 1), waiting for it.
    std::string opened(std::size_t n = 1) {
        std::unique_lock g(lock_);
        if (!changed_.wait_for(g, 10s, [&] { return urls_.size() >= n; })) return "";
        return urls_[n - 1];
    }
    bool fail = false;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> urls_;
};

// Sends `bytes` to 127.0.0.1:`port` and reads until the other side closes.
std::string send_raw(std::uint16_t port, std::string_view bytes) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::address_v4::loopback(), port});
    timeval limit{10, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    asio::write(socket, asio::buffer(bytes));
    std::string reply;
    std::array<char, 4096> buffer;
    // Read directly, so the receive limit holds (Asio would wait on past it): a reply held back
    // for more than ten seconds ends the read with what came so far.
    for (;;) {
        ssize_t n = ::recv(socket.native_handle(), buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        reply.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return reply;
}

std::string get(std::string_view target) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

struct Attempt {
    std::future<std::expected<std::string, std::string>> result;
    std::uint16_t port = 0;
    std::string state;
    std::string start_url;
};

class SignIn : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("ORVANE_PROFILE", nullptr);
        env.set("ORVANE_WEB", nullptr);
        LOGGED_IN.store(false);
        app.credentials = &t.credentials;
    }
    void TearDown() override { t.runtime.stop(); }

    // Starts a login and waits until it has sent the browser to the start page.
    Attempt begin(LoginOptions options = {.wait_limit = 20s, .read_limit = 5s}) {
        Attempt a;
        a.result = asio::co_spawn(t.runtime.executor(), login(app, options), asio::use_future);
        a.start_url = browser.opened(++attempts);
        auto url = parse_url(a.start_url);
        if (!url) return a;
        auto redirect = parse_url(query_param(*url, "redirect").value_or(""));
        if (redirect && redirect->port) a.port = *redirect->port;
        a.state = query_param(*url, "state").value_or("");
        return a;
    }

    // What the web service's start page redirects the browser to: "/callback?code=…&state=…".
    std::string callback_target(const std::string& start_url) {
        auto url = parse_url(start_url);
        std::string reply = send_raw(service.port(), get(url->pathname() + "?" + *url->query));
        auto at = reply.find("Location: ");
        auto end = reply.find("\r\n", at);
        auto location = parse_url(reply.substr(at + 10, end - at - 10));
        return location->pathname() + "?" + *location->query;
    }

    static std::expected<std::string, std::string> finish(Attempt& a) {
        if (a.result.wait_for(20s) != std::future_status::ready) return std::unexpected(std::string("(still waiting)"));
        return a.result.get();
    }

    ScopedEnv env;
    fake::FakeService service;
    fake::WebService web{service};
    TestApp t{Settings::default_(), service.base_url()};
    ScriptedBrowser browser;
    App app = t.app_with(browser);
    LogCapture log;
    std::size_t attempts = 0;
};

std::string failure_page(std::string_view message) { return write_login_page("Đăng nhập thất bại", message); }

TEST_F(SignIn, StartUrlCarriesRedirectStateAndChallengeInThatOrder) {
    Attempt a = begin({.wait_limit = 300ms, .read_limit = 5s});
    ASSERT_NE(a.port, 0);
    std::string expected_prefix = service.base_url() + "/api/auth/app/start?redirect=http%3A%2F%2F127.0.0.1%3A" +
                                  std::to_string(a.port) + "%2Fcallback&state=" + a.state + "&code_challenge=";
    ASSERT_TRUE(a.start_url.starts_with(expected_prefix)) << a.start_url;
    std::string challenge = a.start_url.substr(expected_prefix.size());
    EXPECT_EQ(a.state.size(), 32u);
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(challenge.find_first_of("&=%"), std::string::npos);
    EXPECT_EQ(finish(a), std::unexpected(std::string("Hết thời gian chờ đăng nhập")));
}

TEST_F(SignIn, WebBaseComesFromTheEnvironmentAndDerivesFromTheApiHost) {
    env.set("ORVANE_WEB", "https://www.example.com/signin/");
    Attempt a = begin({.wait_limit = 100ms, .read_limit = 5s});
    EXPECT_TRUE(a.start_url.starts_with("https://www.example.com/signin/api/auth/app/start?redirect=")) << a.start_url;
    finish(a);
}

TEST_F(SignIn, OnlyTheCallbackIsAnsweredAndTheWaitGoesOn) {
    Attempt a = begin({.wait_limit = 20s, .read_limit = 1s});
    const std::string callback = callback_target(a.start_url);
    const std::string query = callback.substr(callback.find('?'));
    for (const std::string& request : {get("/favicon.ico"), get("/callback/" + query), get("/CALLBACK" + query),
                                       "get /callback" + query + " HTTP/1.1\r\n\r\n",
                                       "POST /callback" + query + " HTTP/1.1\r\n\r\n", std::string("GET\r\n\r\n"),
                                       std::string("\r\n"), get("//evil.example/callback" + query)}) {
        EXPECT_EQ(send_raw(a.port, request), kNotFoundReply) << request;
    }
    // A connection that says nothing is closed without a word once its read time is up.
    EXPECT_EQ(send_raw(a.port, ""), "");

    // The HTTP version field is not looked at, and a callback may arrive without a line end.
    EXPECT_EQ(send_raw(a.port, "GET " + callback + " HTTP/9.9 whatever"),
              write_login_page("Đã đăng nhập", "Bạn có thể đóng tab này và quay lại Orvane."));
    auto result = finish(a);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, R"({"loggedIn":true,"user":{"steamId":"76561198000000001","name":"Người chơi thử",)"
                       R"("avatar":null,"admin":false,"ban":null}})");
}

// A callback without the attempt's state is anybody's on this machine: it gets the failure page and
// the listening goes on, so the player's own callback after it still signs in. With the state,
// the callback decides: its code is exchanged, or the attempt ends without one.
TEST_F(SignIn, CallbackIsJudgedStateFirstThenCode) {
    const std::string mismatch = "Phiên đăng nhập không khớp, thử lại";
    const std::string no_code = "Web không trả mã đăng nhập";
    const std::string refused = "Mã đăng nhập không hợp lệ hoặc đã hết hạn";
    const std::string signed_in = "signed in";
    const std::string code128(128, 'c');
    std::string code129_escaped;
    for (int i = 0; i < 129; ++i) code129_escaped += "%41";
    const struct {
        std::string name;
        std::string query;  // "{state}" stands for the attempt's state
        std::string page;   // the failure page's message
        std::string outcome;
        std::size_t exchanges;
    } cases[] = {
        // Somebody else's request: the player's callback after it signs in.
        {"wrong state", "?state=nope&code=abc", mismatch, signed_in, 1},
        {"no state", "?code=abc", mismatch, signed_in, 1},
        {"state one character short", "?state={state}&code=abc", mismatch, signed_in, 1},
        {"state given twice, right one second", "?state=nope&state={state}&code=abc", mismatch, signed_in, 1},
        {"an OAuth error without the state", "?error=access_denied", mismatch, signed_in, 1},
        // The player's own callback.
        {"no code", "?state={state}", no_code, no_code, 0},
        {"empty code", "?state={state}&code=", no_code, no_code, 0},
        {"code of 129 bytes after decoding", "?state={state}&code=" + code129_escaped, no_code, no_code, 0},
        {"code of 128 bytes", "?state={state}&code=" + code128, refused, refused, 1},
        {"state given twice, right one first", "?state={state}&state=nope&code=" + code128, refused, refused, 1},
        // An OAuth error is no code; beside a code it changes nothing.
        {"the player turned it down", "?state={state}&error=access_denied", no_code, no_code, 0},
        {"the service refused", "?state={state}&error=server_error&error_description=%3Cb%3Ex", no_code, no_code, 0},
        {"an error beside a code", "?state={state}&code=" + code128 + "&error=access_denied", refused, refused, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clear_requests();
        LOGGED_IN.store(false);
        Attempt a = begin();
        std::string query = c.query;
        if (c.name == "state one character short") {
            query.replace(query.find("{state}"), 7, a.state.substr(1));
        } else if (auto at = query.find("{state}"); at != std::string::npos) {
            query.replace(at, 7, a.state);
        }
        EXPECT_EQ(send_raw(a.port, get("/callback" + query)), failure_page(c.page));
        if (c.outcome == signed_in) {
            EXPECT_EQ(send_raw(a.port, get(callback_target(a.start_url))),
                      write_login_page("Đã đăng nhập", "Bạn có thể đóng tab này và quay lại Orvane."));
            auto result = finish(a);
            EXPECT_TRUE(result) << result.error();
            EXPECT_TRUE(LOGGED_IN.load());
        } else {
            EXPECT_EQ(finish(a), std::unexpected(c.outcome));
            EXPECT_FALSE(LOGGED_IN.load());
        }
        auto exchanges = service.requests_to("/api/auth/app/exchange");
        EXPECT_EQ(exchanges.size(), c.exchanges);
        if (c.outcome == refused && !exchanges.empty()) {
            auto body = json::parse(exchanges[0].body);
            ASSERT_TRUE(body && body->if_object());
            EXPECT_EQ(*body->find("code")->if_string(), code128);
        }
    }
    // Nothing is logged on any of these paths but the sign-ins themselves.
    for (const std::string& line : log.lines()) EXPECT_TRUE(line.starts_with("[INFO] logged in as ")) << line;
}

TEST_F(SignIn, NoCallbackInTimeEndsTheAttempt) {
    Attempt a = begin({.wait_limit = 200ms, .read_limit = 5s});
    EXPECT_EQ(finish(a), std::unexpected(std::string("Hết thời gian chờ đăng nhập")));
}

// Connections that open and then say nothing, held open until the test ends.
struct SilentConnections {
    asio::io_context io;
    std::vector<tcp::socket> sockets;
    void open(std::uint16_t port, int count) {
        for (int i = 0; i < count; ++i) {
            sockets.emplace_back(io).connect({asio::ip::address_v4::loopback(), port});
        }
    }
};

// A connection opened in time whose callback comes after the deadline: the attempt has ended,
// and the late callback neither gets a page nor signs in.
TEST_F(SignIn, TheDeadlineWinsOverConnectionsOpenedInTime) {
    Attempt a = begin({.wait_limit = 500ms, .read_limit = 60s});
    const std::string callback = callback_target(a.start_url);
    SilentConnections silent;
    silent.open(a.port, 4);
    EXPECT_EQ(finish(a), std::unexpected(std::string("Hết thời gian chờ đăng nhập")));
    tcp::socket& late = silent.sockets.back();
    boost::system::error_code ec;
    asio::write(late, asio::buffer(get(callback)), ec);
    std::array<char, 64> buffer;
    late.read_some(asio::buffer(buffer), ec);
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    EXPECT_TRUE(service.requests_to("/api/auth/app/exchange").empty());
    EXPECT_FALSE(LOGGED_IN.load());
}

// Connections are served side by side: silent ones, each allowed a minute, do not hold the
// callback back. Past the limit of connections kept waiting, the oldest silent ones are closed.
TEST_F(SignIn, SilentConnectionsDoNotHoldTheCallbackBack) {
    for (int count : {70, 300}) {
        SCOPED_TRACE(count);
        LOGGED_IN.store(false);
        Attempt a = begin({.wait_limit = 120s, .read_limit = 60s});
        const std::string callback = callback_target(a.start_url);
        SilentConnections silent;
        silent.open(a.port, count);
        if (count > 128) {
            // The first one goes once the 129th is taken, long before its own minute is up.
            timeval limit{10, 0};
            ::setsockopt(silent.sockets.front().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            std::array<char, 8> buffer;
            boost::system::error_code ec;
            silent.sockets.front().read_some(asio::buffer(buffer), ec);
            EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
        }
        EXPECT_EQ(send_raw(a.port, get(callback)),
                  write_login_page("Đã đăng nhập", "Bạn có thể đóng tab này và quay lại Orvane."));
        auto result = finish(a);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(LOGGED_IN.load());
    }
}

TEST_F(SignIn, BrowserThatCannotOpen) {
    browser.fail = true;
    Attempt a = begin();
    EXPECT_EQ(finish(a), std::unexpected(std::string("Không mở được trình duyệt")));
}

// The first attempt's callback sent to the second's listener is not the second's: it is turned
// away, and the second goes on waiting to its own deadline.
TEST_F(SignIn, TwoAttemptsHaveTheirOwnListeners) {
    Attempt first = begin({.wait_limit = 2s, .read_limit = 5s});
    Attempt second = begin({.wait_limit = 2s, .read_limit = 5s});
    ASSERT_NE(first.port, second.port);
    ASSERT_NE(first.state, second.state);
    EXPECT_EQ(send_raw(second.port, get(callback_target(first.start_url))),
              failure_page("Phiên đăng nhập không khớp, thử lại"));
    EXPECT_EQ(finish(second), std::unexpected(std::string("Hết thời gian chờ đăng nhập")));
    EXPECT_EQ(finish(first), std::unexpected(std::string("Hết thời gian chờ đăng nhập")));
    EXPECT_TRUE(service.requests_to("/api/auth/app/exchange").empty());
}

// The browser shows that the sign-in worked only once it has: a failure after the callback shows
// the failure page with the command's own error.
TEST_F(SignIn, FailuresAfterTheCallbackShowTheFailurePage) {
    const struct {
        std::string name;
        std::string path;
        fake::Reply reply;
        std::string error;
    } cases[] = {
        {"exchange refused", "/api/auth/app/exchange", fake::Reply::json(R"({"error":"x"})", 400),
         "Mã đăng nhập không hợp lệ hoặc đã hết hạn"},
        {"exchange not an Exchange", "/api/auth/app/exchange", fake::Reply::json(R"({"tok":"a"})"), "Web trả dữ liệu lạ"},
        {"exchange token with a line break", "/api/auth/app/exchange", fake::Reply::json(R"({"token":"a\r\nX: 1"})"),
         "Web trả dữ liệu lạ"},
        {"no session", "/api/session", fake::Reply::json("{}", 401), "Web không xác nhận phiên đăng nhập"},
        {"session unreadable", "/api/session", fake::Reply::text("oops", 502), "Web không xác nhận phiên đăng nhập"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        web.override_reply(c.path, c.reply);
        Attempt a = begin();
        EXPECT_EQ(send_raw(a.port, get(callback_target(a.start_url))), failure_page(c.error));
        EXPECT_EQ(finish(a), std::unexpected(c.error));
        web.clear_override(c.path);
    }
    EXPECT_EQ(t.credentials.secret("Orvane"), std::nullopt);
    EXPECT_EQ(t.state.token.get(), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SignIn, TokenThatCannotBeStoredLeavesTheProgramAsItWas) {
    t.credentials.fail_set = true;
    Attempt a = begin();
    const std::string error = "Không lưu được phiên đăng nhập: the keyring is locked";
    EXPECT_EQ(send_raw(a.port, get(callback_target(a.start_url))), failure_page(error));
    EXPECT_EQ(finish(a), std::unexpected(error));
    EXPECT_EQ(t.state.token.get(), std::nullopt);
    EXPECT_EQ(t.state.user.get(), std::nullopt);
    EXPECT_FALSE(LOGGED_IN.load());
    EXPECT_TRUE(t.shell.take_events().empty());
}

// The later of a sign-in and a sign-out wins. A sign-out while the browser is still open ends the
// wait at once; one that comes while the code is being exchanged keeps the sign-in from storing
// its token afterwards, and the token the web service issued is given back.
TEST_F(SignIn, ASignOutAfterTheSignInBeganWins) {
    const std::string superseded(kSignInSuperseded);
    {
        SCOPED_TRACE("while the browser is open");
        Attempt a = begin();
        sign_out(app);
        EXPECT_EQ(finish(a), std::unexpected(superseded));
        // The listener is gone with the attempt.
        asio::io_context io;
        tcp::socket socket(io);
        boost::system::error_code refused;
        socket.connect({asio::ip::address_v4::loopback(), a.port}, refused);
        EXPECT_TRUE(refused);
    }
    {
        SCOPED_TRACE("while the session is fetched");
        std::promise<void> fetching;
        std::promise<void> go_on;
        std::shared_future<void> resumed = go_on.get_future().share();
        service.route("GET", "/api/session", [&fetching, resumed](const fake::Request&) {
            fetching.set_value();
            resumed.wait();
            return fake::Reply::json(R"({"session":{"steamId":"7","name":"Ann","admin":false}})");
        });
        Attempt a = begin();
        auto page = std::async(std::launch::async, [&] { return send_raw(a.port, get(callback_target(a.start_url))); });
        fetching.get_future().wait();
        const std::string issued = service.requests_to("/api/session").front().header("authorization");
        sign_out(app);
        go_on.set_value();
        EXPECT_EQ(page.get(), failure_page(superseded));
        EXPECT_EQ(finish(a), std::unexpected(superseded));
        EXPECT_EQ(t.state.token.get(), std::nullopt);
        EXPECT_EQ(t.credentials.secret("Orvane"), std::nullopt);
        EXPECT_FALSE(LOGGED_IN.load());
        auto revoked = service.requests_to("/api/auth/app/logout");
        ASSERT_EQ(revoked.size(), 1u);
        EXPECT_EQ(revoked[0].header("authorization"), issued);
    }
}

TEST_F(SignIn, ExchangeWithoutAConnection) {
    TestApp offline{Settings::default_(), "http://127.0.0.1:" + std::to_string([] {
        asio::io_context io;
        tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
        return acceptor.local_endpoint().port();
    }())};
    env.set("ORVANE_WEB", service.base_url().c_str());
    App offline_app = offline.app_with(browser);
    offline_app.credentials = &offline.credentials;
    Attempt a;
    a.result = asio::co_spawn(offline.runtime.executor(), login(offline_app, {}), asio::use_future);
    a.start_url = browser.opened();
    auto redirect = parse_url(*query_param(*parse_url(a.start_url), "redirect"));
    EXPECT_EQ(send_raw(*redirect->port, get(callback_target(a.start_url))), failure_page("Không kết nối được tới web"));
    EXPECT_EQ(finish(a), std::unexpected(std::string("Không kết nối được tới web")));
}

}  // namespace
}  // namespace orvane
