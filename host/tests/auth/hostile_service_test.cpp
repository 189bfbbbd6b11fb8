// The program against a broken or hostile web service: each row one way the service's HTTP side
// misbehaves, on real sockets on 127.0.0.1, with what the program must answer. Another origin
// (another port of the same host) stands ready with plausible answers for every endpoint; in
// every row nothing at all may reach it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "auth/dino_assets.hpp"
#include "auth/proxy.hpp"
#include "auth/session.hpp"
#include "auth/session_upkeep.hpp"
#include "auth/sign_in.hpp"
#include "core/json_writer.hpp"
#include "fake_service.hpp"
#include "hostile.hpp"
#include "support/asset_bytes.hpp"
#include "kernel/flags.hpp"
#include "report/upload.hpp"
#include "platform/fetch_url_opener.hpp"
#include "support/account_support.hpp"
#include "support/command_call.hpp"
#include "support/test_app.hpp"
#include "web_api.hpp"
#include "web_service.hpp"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using fake::Reply;
namespace fs = std::filesystem;

const std::string kCatalog(kDinoCatalogPath);
const std::string kCopy = R"({"Rex":{"glbModel":"/api/assets/dino/rex/rex.glb","patterns":{}}})";
const std::string kLate = R"({"Late":{"glbModel":"","patterns":{}}})";
const std::string kPlayer = R"({"steamId":"76561198000000001","name":"Lan","avatar":null,"admin":false,"ban":null})";
const std::string kOtherPlayer =
    R"({"steamId":"76561198000000666","name":"Kẻ lạ","avatar":null,"admin":true,"ban":null})";

// One program with its own fake service, and the other origin.
struct Rig {
    explicit Rig(std::chrono::milliseconds total_timeout)
        : t{Settings::default_(), service.base_url(), HttpClientOptions{.total_timeout = total_timeout}} {
        // What the other origin would answer, were it ever asked.
        for (const char* path : {"/api/auth/app/exchange", "/api/auth/app/rotate", "/api/auth/app/logout"})
            elsewhere.route("POST", path, [](const fake::Request&) { return Reply::json(R"({"token":"orv_elsewhere"})"); });
        elsewhere.route("GET", "/api/garage", [](const fake::Request&) { return Reply::json(R"({"stolen":true})"); });
        elsewhere.route("GET", "/api/server", [](const fake::Request&) {
            return Reply::json(R"({"type":"server","t":1.0,"name":"Giả","online":1,"maxPlayers":2,"map":"X","reachable":true})");
        });
        elsewhere.route("GET", kCatalog, [](const fake::Request&) { return Reply::json("{}"); });
        elsewhere.route("GET", "/api/assets/dino/rex/rex.glb", [](const fake::Request&) { return Reply::text("glTF"); });
    }
    std::string away(std::string_view path) const { return elsewhere.base_url() + std::string(path); }
    Reply redirect_away(std::string_view path, int status = 307) const { return Reply::redirect(away(path), status); }
    // Signed in as `user`; the service's own session for the token, when a row set one, stays.
    void sign_in_as(const std::string& token, const std::string& user) {
        if (!web.is_valid(token)) web.add_session(token, user);
        t.credentials.put("Orvane", token);
        apply_session(t.app, token);
        t.state.user.set(json::decode<User>(user).value());
    }

    testing::StepSleeper sleeper;  // outlives the program's tasks, which may wait in it
    fake::FakeService service;
    fake::FakeService elsewhere;
    fake::WebService web{service};
    fake::WebApi api{service, &web};
    fake::HostileAnswers hostile{service};
    testing::TestApp t;
    fs::path cache = t.dir / "dino-cache";
};

// ---- what a row does, and what it reads back ------------------------------------------------------

// The browser sign-in through the service's start page, as the sign-in button does: "đã đăng
// nhập" or the command's error, and whether a session fetch followed.
std::string browser_sign_in(Rig& r) {
    platform::FetchingUrlOpener browser(r.t.state.http);
    App app = r.t.app_with(browser);
    app.credentials = &r.t.credentials;
    auto result = testing::run_task(r.t.runtime, login(app, {}));
    std::string out = result ? "đã đăng nhập" : result.error();
    if (!r.service.requests_to("/api/session").empty()) out += " + session";
    return out;
}

std::string rotation(Rig& r) {
    r.web.add_session("app-old", kPlayer);
    auto outcome = testing::run_task(r.t.runtime, rotate_request(r.t.runtime, r.t.state.api_base, r.t.state.http, "app-old"));
    return outcome.kind == RotationOutcome::Skipped ? "skipped" : outcome.kind == RotationOutcome::Rejected ? "rejected" : outcome.token;
}

std::string sign_out(Rig& r) {
    r.sign_in_as("orv_s", kPlayer);
    auto answer = testing::run_task(r.t.runtime, logout(r.t.app));
    return answer + (r.t.state.token.get() ? " signed in" : " signed out");
}

std::string garage(Rig& r) {
    r.sign_in_as("orv_s", kPlayer);
    auto reply = testing::run_task(r.t.runtime, proxy_request(r.t.app, "GET", "/api/garage", std::nullopt));
    if (!reply) return reply.error();
    return std::to_string(reply->status) + " " + json::to_text(reply->body);
}

std::string server_status(Rig& r) {
    auto answer = testing::call_command(r.t, "server_status");
    return answer ? *answer : answer.error();
}

// The catalogue with a copy kept from an earlier run: the answer, then the copy afterwards.
std::string catalogue(Rig& r) {
    EXPECT_TRUE(write_cache_file(r.cache, r.cache / "catalog.json", kCopy));
    DinoAssetOptions options{.cache_dir = r.cache};
    auto answer = testing::run_task(r.t.runtime, dino_asset(r.t.app, kCatalog, options));
    std::ifstream in(r.cache / "catalog.json", std::ios::binary);
    std::string copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return (answer ? *answer : answer.error()) + " | copy " + copy;
}

std::string model(Rig& r) {
    DinoAssetOptions options{.cache_dir = r.cache};
    auto answer = testing::run_task(r.t.runtime, dino_asset(r.t.app, "/api/assets/dino/rex/rex.glb", options));
    return answer ? *answer : answer.error();
}

std::string texture_and_copy(Rig& r) {
    DinoAssetOptions options{.cache_dir = r.cache};
    auto answer = testing::run_task(r.t.runtime, dino_asset(r.t.app, "/api/assets/dino/rex/skin.png", options));
    return (answer ? *answer : answer.error()) + (fs::exists(r.cache / "rex" / "skin.png") ? " | kept" : " | not kept");
}

// The model's answer, then whether a copy was kept.
std::string model_and_copy(Rig& r) {
    std::string out = model(r);
    return out + (fs::exists(r.cache / "rex" / "rex.glb") ? " | kept" : " | not kept");
}

// A start with the session stored earlier: whether it signs in, and whether anything was sent.
std::string start_with_stored_session(Rig& r) {
    testing::run_task(r.t.runtime, rotate_app_token(r.t.app, {.sleep = r.sleeper.function()}));
    return std::string(r.t.state.token.get() ? "signed in" : "signed out") +
           (r.service.requests().empty() ? ", nothing sent" : ", sent");
}

// One report sent: how it went, and whether the report stays to be sent again.
std::string report_upload(Rig& r) {
    auto report = build_report("error", "boom", std::nullopt, std::nullopt, std::nullopt, "Linux", 9);
    auto outcome = testing::run_task(r.t.runtime, upload_report(r.t.app, report));
    const char* kind = outcome.kind == UploadOutcome::Kind::sent       ? "sent"
                       : outcome.kind == UploadOutcome::Kind::refused ? "refused"
                                                                      : "kept";
    return std::string(kind) + " " + outcome.text;
}

// One refresh of the signed-in player's session: who the program then holds, and whether the
// pages were told.
std::string refresh(Rig& r) {
    r.sign_in_as("orv_s", kPlayer);
    r.t.shell.take_events();
    r.t.runtime.spawn(session_refresh_loop(r.t.app, {.sleep = r.sleeper.function()}));
    EXPECT_TRUE(r.sleeper.await_started(1));
    r.sleeper.release(1);
    EXPECT_TRUE(r.sleeper.await_started(2));
    std::size_t told = 0;
    for (auto& e : r.t.shell.take_events()) told += e.event == "auth://changed";
    auto user = r.t.state.user.get();
    return (user ? user->steam_id + " " + user->name : std::string("none")) + (told ? " told" : " untold") +
           (r.t.state.token.get() ? ", signed in" : ", signed out");
}

// Signed in as one player, the player signs in again through the browser: who the program then
// holds.
std::string sign_in_again(Rig& r) {
    r.sign_in_as("orv_s", kPlayer);
    std::string out = browser_sign_in(r);
    auto user = r.t.state.user.get();
    return out + ", " + (user ? user->steam_id : std::string("none"));
}

struct Row {
    const char* name;
    std::function<void(Rig&)> arrange;
    std::function<std::string(Rig&)> act;
    std::string expected;
    // The shared client's total time-out, 10 s as the program's own.
    std::chrono::milliseconds total_timeout = 10s;
};

// Six model downloads and two update downloads that stall (accepted, then nothing) hold their
// own lanes only: the server status and a proxied page call still answer, while they stall.
TEST(HostileService, StalledDownloadsNeverHoldUpAPageCall) {
    testing::ScopedEnv env;
    env.set("ORVANE_PROFILE", "HOSTILE");
    Rig r(10s);
    r.sign_in_as("orv_s", kPlayer);
    r.api.set_api_reply("GET", "/api/garage", Reply::json(R"({"slots":[]})"));
    DinoAssetOptions options{.cache_dir = r.cache};
    for (int i = 0; i < 6; ++i) {
        const std::string path = "/api/assets/dino/rex/T_" + std::to_string(i) + ".png";
        r.hostile.stall(path);
        r.t.runtime.spawn(dino_asset(r.t.app, path, options), "dino_asset");
    }
    for (int i = 0; i < 2; ++i) {
        const std::string path = "/packages/orvane-" + std::to_string(i);
        r.hostile.stall(path);
        r.t.state.http->start({.url = r.service.base_url() + path, .lane = HttpLane::update}, [](HttpClient::Result) {});
    }
    ASSERT_TRUE(r.hostile.wait_held(6));  // the asset lane's four, both packages; two assets wait their turn
    EXPECT_EQ(r.t.state.http->lane_load(HttpLane::bulk).waiting, 2u);

    EXPECT_NE(server_status(r).find(R"("type":"server")"), std::string::npos);
    EXPECT_EQ(garage(r), R"(200 {"slots":[]})");
    EXPECT_EQ(r.hostile.held(), 6u);  // still stalled all along
    r.hostile.release();
}

TEST(HostileService, EachMisbehaviourIsRefusedAndNothingReachesAnotherOrigin) {
    testing::ScopedEnv env;
    env.set("ORVANE_PROFILE", "HOSTILE");
    env.set("ORVANE_WEB", nullptr);
    testing::LogCapture log;
    const std::string exchange = "/api/auth/app/exchange";
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const std::string longest = "orv_" + std::string(kMaxServiceTokenBytes - 4, 'a');
    const std::string dino_off = "Không tải được model";
    const std::string too_large = "Lỗi kết nối, hãy thử lại.";
    // A valid JSON answer of 20 MB: ten million small elements.
    std::string zeros = "[";
    for (int i = 0; i < 10'000'000; ++i) zeros += "0,";
    zeros.back() = ']';
    // Small in bytes, past the element budget of any answer.
    std::string many = "[";
    for (int i = 0; i < 60'000; ++i) many += "0,";
    many.back() = ']';
    const std::string glb = testing::tiny_glb(500);
    const std::string cut_model = glb.substr(0, 526);  // 526 bytes of a longer file
    const std::string trike = R"({"Trike":{"glbModel":"/api/assets/dino/trike/T.glb","patterns":{"1":"/api/assets/dino/trike/P.png"}}})";

    const Row rows[] = {
        // The sign-in secrets (the one-time code and the verifier, the tokens) follow no redirect:
        // a redirected exchange did not take the code.
        {"exchange redirected (307) to another origin",
         [&](Rig& r) { r.web.override_reply(exchange, r.redirect_away(exchange)); }, browser_sign_in,
         "Mã đăng nhập không hợp lệ hoặc đã hết hạn"},
        {"exchange redirected (308) within the origin",
         [&](Rig& r) { r.web.override_reply(exchange, Reply::redirect("/api/auth/app/exchange2", 308)); },
         browser_sign_in, "Mã đăng nhập không hợp lệ hoặc đã hết hạn"},
        {"rotation redirected to another origin",
         [](Rig& r) { r.web.override_reply("/api/auth/app/rotate", r.redirect_away("/api/auth/app/rotate")); }, rotation,
         "skipped"},
        {"sign-out redirected to another origin",
         [](Rig& r) { r.web.override_reply("/api/auth/app/logout", r.redirect_away("/api/auth/app/logout")); }, sign_out,
         "null signed out"},
        // Every status outside 2xx is one answer: the code was not taken.
        {"exchange 500", [&](Rig& r) { r.web.override_reply(exchange, Reply::json("{}", 500)); }, browser_sign_in,
         "Mã đăng nhập không hợp lệ hoặc đã hết hạn"},
        {"exchange 503", [&](Rig& r) { r.web.override_reply(exchange, Reply::text("<html>busy</html>", 503)); },
         browser_sign_in, "Mã đăng nhập không hợp lệ hoặc đã hết hạn"},
        {"exchange 429", [&](Rig& r) { r.web.override_reply(exchange, Reply::json("{}", 429)); }, browser_sign_in,
         "Mã đăng nhập không hợp lệ hoặc đã hết hạn"},
        {"exchange 400", [&](Rig& r) { r.web.override_reply(exchange, Reply::json("{}", 400)); }, browser_sign_in,
         "Mã đăng nhập không hợp lệ hoặc đã hết hạn"},
        // The exchange's token is taken as it comes, whatever its length; an answer of 10 MB is
        // not even read, and reads as a body that is not an Exchange.
        {"exchange token of 10 MB",
         [&](Rig& r) { r.web.override_reply(exchange, Reply::json(R"({"token":"orv_)" + std::string(10'000'000, 'x') + "\"}")); },
         browser_sign_in, "Web trả dữ liệu lạ"},
        {"exchange 400 of 10 MB",
         [&](Rig& r) { r.web.override_reply(exchange, Reply::json(R"({"error":")" + std::string(10'000'000, 'x') + "\"}", 400)); },
         browser_sign_in, "Mã đăng nhập không hợp lệ hoặc đã hết hạn"},
        {"exchange token longer than a rotated one may be",
         [&](Rig& r) {
             r.web.add_session(longest + "a", kPlayer);
             r.web.override_reply(exchange, Reply::json(R"({"token":")" + longest + "a\"}"));
         },
         browser_sign_in, "đã đăng nhập + session"},
        {"exchange token as long as a rotated one may be",
         [&](Rig& r) {
             r.web.add_session(longest, kPlayer);
             r.web.override_reply(exchange, Reply::json(R"({"token":")" + longest + "\"}"));
         },
         browser_sign_in, "đã đăng nhập + session"},
        // Every other request takes an answer only from the origin it asked.
        {"proxied API redirected to another origin",
         [](Rig& r) { r.api.set_api_reply("GET", "/api/garage", r.redirect_away("/api/garage", 302)); }, garage,
         "Lỗi kết nối, hãy thử lại."},
        {"proxied API redirected within the origin",
         [](Rig& r) {
             r.api.set_api_reply("GET", "/api/garage", Reply::redirect("/api/friends", 302));
             r.api.set_api_reply("GET", "/api/friends", Reply::json("[1]"));
         },
         garage, "200 [1]"},
        {"server status redirected to another origin",
         [](Rig& r) { r.api.set_reply("GET", "/api/server", r.redirect_away("/api/server", 301)); }, server_status,
         "Lỗi kết nối, hãy thử lại."},
        {"dino model redirected to another origin",
         [](Rig& r) { r.api.set_reply("GET", "/api/assets/dino/rex/rex.glb", r.redirect_away("/api/assets/dino/rex/rex.glb")); },
         model, dino_off},
        // The catalogue is kept only from the service's origin and once it reads as a catalogue.
        {"dino catalogue redirected to another origin",
         [](Rig& r) { r.api.set_reply("GET", kCatalog, r.redirect_away(kCatalog, 302)); }, catalogue,
         kCopy + " | copy " + kCopy},
        {"dino catalogue 100,000 levels deep", [&](Rig& r) { r.api.set_dino_asset(kCatalog, deep); }, catalogue,
         kCopy + " | copy " + kCopy},
        {"dino catalogue not JSON", [](Rig& r) { r.api.set_dino_asset(kCatalog, "<html>"); }, catalogue,
         kCopy + " | copy " + kCopy},
        {"dino catalogue an array", [](Rig& r) { r.api.set_dino_asset(kCatalog, "[{}]"); }, catalogue,
         kCopy + " | copy " + kCopy},
        {"dino catalogue with trailing text", [](Rig& r) { r.api.set_dino_asset(kCatalog, "{} {}"); }, catalogue,
         kCopy + " | copy " + kCopy},
        {"dino catalogue that reads", [&](Rig& r) { r.api.set_dino_asset(kCatalog, trike); }, catalogue,
         trike + " | copy " + trike},
        // A catalogue that reads as JSON but is none: the good copy stays.
        {"dino catalogue an empty object", [](Rig& r) { r.api.set_dino_asset(kCatalog, "{}"); }, catalogue,
         kCopy + " | copy " + kCopy},
        {"dino catalogue an empty array", [](Rig& r) { r.api.set_dino_asset(kCatalog, "[]"); }, catalogue,
         kCopy + " | copy " + kCopy},
        {"dino catalogue whose species lack their model",
         [](Rig& r) { r.api.set_dino_asset(kCatalog, R"({"Trike":{"patterns":{}}})"); }, catalogue, kCopy + " | copy " + kCopy},
        {"dino catalogue whose species lack their patterns",
         [](Rig& r) { r.api.set_dino_asset(kCatalog, R"({"Trike":{"glbModel":"/api/assets/dino/t/T.glb"}})"); },
         catalogue, kCopy + " | copy " + kCopy},
        {"dino catalogue answered with an HTML page",
         [](Rig& r) { r.hostile.wrong_format(kCatalog, kCopy.size()); }, catalogue, kCopy + " | copy " + kCopy},
        // The catalogue's download has its own 120 s in place of the shared client's time-out
        // (here 300 ms), like a model's.
        {"dino catalogue that drips",
         [](Rig& r) { r.api.set_reply("GET", kCatalog, Reply{200, {}, kLate, 1500ms}); }, catalogue,
         kLate + " | copy " + kLate, 300ms},
        // Every answer within what its kind needs, refused before it is read.
        {"proxied API answer of 20 MB", [&](Rig& r) { r.api.set_api_reply("GET", "/api/garage", Reply::json(zeros)); },
         garage, too_large},
        {"proxied API answer of 60,000 elements in 120 kB",
         [&](Rig& r) { r.api.set_api_reply("GET", "/api/garage", Reply::json(many)); }, garage, too_large},
        {"proxied API answer without end",
         [](Rig& r) { r.api.set_api_reply("GET", "/api/garage", Reply::stream_without_end("[0,")); }, garage,
         too_large},
        {"proxied API answer of a 100 kB string",
         [](Rig& r) { r.api.set_api_reply("GET", "/api/garage", Reply::json('"' + std::string(100'000, 'x') + '"')); },
         garage, too_large},
        {"proxied API answer at home in its limits",
         [&](Rig& r) { r.api.set_api_reply("GET", "/api/garage", Reply::json("[[1,2],{\"a\":\"b\"}]")); }, garage,
         "200 [[1,2],{\"a\":\"b\"}]"},
        {"dino catalogue of 20 MB", [&](Rig& r) { r.api.set_dino_asset(kCatalog, zeros); }, catalogue,
         kCopy + " | copy " + kCopy},
        {"dino model of 20 MB", [&](Rig& r) { r.api.set_dino_asset("/api/assets/dino/rex/rex.glb", zeros); },
         model_and_copy, dino_off + " | not kept"},
        {"report answer of 20 MB",
         [&](Rig& r) { r.api.set_reply("POST", "/api/client/report", Reply::json(zeros, 201)); }, report_upload,
         "sent "},
        // Only what is whole and sound is kept.
        {"dino catalogue whose species are not entries",
         [](Rig& r) { r.api.set_dino_asset(kCatalog, R"({"Rex":1})"); }, catalogue, kCopy + " | copy " + kCopy},
        {"dino model cut short (HTTP/1.0, no length)",
         [&](Rig& r) {
             r.api.set_reply("GET", "/api/assets/dino/rex/rex.glb",
                             Reply::raw_answer("HTTP/1.0 200 OK\r\nContent-Type: model/gltf-binary\r\n\r\n" + cut_model));
         },
         model_and_copy, dino_off + " | not kept"},
        {"dino model with its length",
         [&](Rig& r) { r.api.set_dino_asset("/api/assets/dino/rex/rex.glb", glb); }, model_and_copy, glb + " | kept"},
        // An answer of the right length that is not the file it names is neither kept nor served.
        {"dino model answered with an HTML page of its length",
         [&](Rig& r) { r.hostile.wrong_format("/api/assets/dino/rex/rex.glb", glb.size()); }, model_and_copy,
         dino_off + " | not kept"},
        {"dino texture answered with an HTML page",
         [&](Rig& r) { r.hostile.wrong_format("/api/assets/dino/rex/skin.png", 4096); }, texture_and_copy,
         dino_off + " | not kept"},
        // An answer whose length lies is no answer.
        {"proxied API answer longer than its Content-Length",
         [](Rig& r) {
             r.api.set_api_reply("GET", "/api/garage",
                                 Reply::raw_answer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                   "Content-Length: 5\r\n\r\n{\"a\":[1,2,3]}"));
         },
         garage, "Lỗi kết nối, hãy thử lại."},
        {"proxied API answer shorter than its Content-Length",
         [](Rig& r) {
             r.api.set_api_reply("GET", "/api/garage",
                                 Reply::raw_answer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                   "Content-Length: 50\r\n\r\n{\"a\":[1,2,3]}"));
         },
         garage, "Lỗi kết nối, hãy thử lại."},
        // A token goes only to the service that issued it.
        {"a session stored for another service",
         [](Rig& r) {
             r.web.add_session("orv_s", kPlayer);
             r.t.credentials.put(session_entry().service, stored_credential_text("orv_s", service_origin(r.elsewhere.base_url())));
         },
         start_with_stored_session, "signed out, nothing sent"},
        {"a session stored for this service",
         [](Rig& r) {
             r.web.add_session("orv_s", kPlayer);
             r.t.credentials.put(session_entry().service, stored_credential_text("orv_s", service_origin(r.t.app.service.api_base)));
         },
         start_with_stored_session, "signed in, sent"},
        // A 2xx delivered the report, whatever its body says.
        {"report answered 200 with a page",
         [](Rig& r) { r.api.set_reply("POST", "/api/client/report", Reply{200, {{"Content-Type", "text/html"}}, "<html>Đăng nhập Wi-Fi</html>", {}}); },
         report_upload, "sent "},
        {"report answered with its id", [](Rig& r) { r.api.set_reply("POST", "/api/client/report", Reply::json(R"({"id":"rep-9"})", 201)); },
         report_upload, "sent rep-9"},
        // The pages hear of a changed ban, not of a new name.
        {"session answer with a new name", [](Rig& r) {
             r.web.add_session("orv_s", R"({"steamId":"76561198000000001","name":"Lan Anh","avatar":null,"admin":false,"ban":null})");
         },
         refresh, "76561198000000001 Lan Anh untold, signed in"},
        {"the player signs in again as another", [](Rig& r) { r.web.set_sign_in_user(kOtherPlayer); }, sign_in_again,
         "đã đăng nhập + session, 76561198000000666"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LOGGED_IN.store(false);
        Rig rig(row.total_timeout);
        row.arrange(rig);
        EXPECT_EQ(row.act(rig), row.expected);
        EXPECT_TRUE(rig.elsewhere.requests().empty()) << rig.elsewhere.requests().at(0).path;
    }
    auto lines = log.lines();
    // A wrong answer is said in the log, with what it was.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("[WARN] dino asset /api/assets/dino/rex/rex.glb: the service answered not a GLB model") &&
               line.ends_with("the last good copy stays");
    }));
}

}  // namespace
}  // namespace orvane
