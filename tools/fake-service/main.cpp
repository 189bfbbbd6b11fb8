// orvane-fake-service: the fake web service as a program, for end-to-end runs.
//   orvane-fake-service [--port N] [--session TOKEN]... [--demo] [--world] [--world-without TYPES]
//                       [--dino-assets DIR] [--sessions-file FILE]
// Prints its base URL ("http://127.0.0.1:<port>") on a line of its own once it listens, then
// serves until SIGINT or SIGTERM. --port 0 (the default) lets the system choose the port.
// --session makes TOKEN open a session of the default player from the start.
// --sessions-file keeps the sessions in FILE across runs (scripts/run's demo stays signed in).
// --port-file listens on the port FILE remembers when it is free, else on a fresh one, and
// writes the port in use there: the demo's sign-in belongs to the service's origin, so a demo
// started again serves at the same address.
// --demo also announces the player's friends on every new live connection, as the real service
// does; tests leave it off and push exactly the messages they want.
// --world runs the demo world (world.hpp) on the live socket: the default player moving, friends,
// party, clan and AI zones. Without it the live socket sends only what the control pushes.
// --world-without TYPES leaves the world's messages of those types (comma-separated, e.g.
// "aizone-open,card") unsent, to weigh what one kind costs the program over a long run.
//
// It serves the account endpoints (web_service), the public and proxied API (web_api), the
// player's notification list (notifications), the live socket "/api/ws" (live_socket), the voice
// relay "/api/voice" (voice_relay), the report
// endpoint (report_inbox, with its own controls under /__fake/reports) and, for tests and
// developers on this machine, the control endpoint POST /__fake/live (live_control).
// It also serves the demo world's friends, card, clan, level and quests (social_api), the garage,
// saved skins and player actions (garage_api), and a day of
// kills on a busy server.
// --dino-assets serves the dino files of DIR (laid out as tools/dino/stand-ins, the default).
// --hostile-live accept-close makes the live socket accept every upgrade and close it at once,
// and counts the attempts (GET /__fake/hostile/attempts, hostile.hpp).
// --hostile-assets stall holds every dino model and texture download (accepted, then nothing);
// --hostile-assets wrong-format answers them and the catalogue with an HTML page instead.
// --hostile-updates stall offers version 99.0.0 whose package download is held the same way.
// Held transfers are counted (GET /__fake/hostile/stalled, hostile.hpp).
// --hostile-answers 20mb makes the garage (GET /api/garage), the dino catalogue and the report
// upload answer a valid JSON array of 20 MB (ten million zeros), for the benchmark of what the
// program does with an answer far past what it needs.
// --misshapen NAME answers one endpoint in a shape the pages must not trust (misshapen.hpp).
#include <signal.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <vector>

#include "dino_stand_ins.hpp"
#include "clan_api.hpp"
#include "garage_api.hpp"
#include "fake_service.hpp"
#include "hostile.hpp"
#include "live_control.hpp"
#include "live_socket.hpp"
#include "misshapen.hpp"
#include "voice_relay.hpp"
#include "notifications.hpp"
#include "overlay_demo.hpp"
#include "social_api.hpp"
#include "report_inbox.hpp"
#include "web_api.hpp"
#include "web_service.hpp"
#include "world.hpp"

#include <nlohmann/json.hpp>

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

int usage() {
    std::cerr << "usage: orvane-fake-service [--port N] [--session TOKEN]... [--demo] [--world] [--world-without TYPES] [--dino-assets DIR] "
                 "[--hostile-live accept-close] [--hostile-answers 20mb] [--hostile-assets stall|wrong-format] "
                 "[--hostile-updates stall] [--misshapen clan] [--sessions-file FILE] [--port-file FILE]\n";
    return 2;
}

// Copies bytes from `from` to `to` until `from` ends, then ends the sending side of `to`.
void pump(tcp::socket& from, tcp::socket& to) {
    std::array<char, 16384> buffer;
    boost::system::error_code ec;
    for (;;) {
        std::size_t n = from.read_some(asio::buffer(buffer), ec);
        if (ec) break;
        asio::write(to, asio::buffer(buffer.data(), n), ec);
        if (ec) break;
    }
    to.shutdown(tcp::socket::shutdown_send, ec);
}

// The service itself always listens on a system-chosen port; a fixed port is served by relaying
// each connection to it byte for byte.
void relay(std::uint16_t listen_port, std::uint16_t service_port) {
    static asio::io_context io;
    static tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), listen_port));
    std::thread([service_port] {
        for (;;) {
            auto client = std::make_shared<tcp::socket>(io);
            boost::system::error_code ec;
            acceptor.accept(*client, ec);
            if (ec) continue;
            auto upstream = std::make_shared<tcp::socket>(io);
            upstream->connect(tcp::endpoint(asio::ip::address_v4::loopback(), service_port), ec);
            if (ec) continue;
            std::thread([client, upstream] { pump(*client, *upstream); }).detach();
            std::thread([client, upstream] { pump(*upstream, *client); }).detach();
        }
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 0;
    std::vector<std::string> sessions;
    bool demo = false;
    std::filesystem::path dino_assets = ORVANE_DINO_STAND_INS;
    bool world_on = false;
    std::set<std::string, std::less<>> world_without;
    bool hostile_live = false;
    bool big_answers = false;
    std::string hostile_assets;
    bool stall_updates = false;
    std::optional<std::filesystem::path> sessions_file;
    std::optional<std::filesystem::path> port_file;
    std::vector<std::string> misshapen;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            std::string_view value = argv[++i];
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc() || end != value.data() + value.size()) return usage();
        } else if (arg == "--session" && i + 1 < argc) {
            sessions.emplace_back(argv[++i]);
        } else if (arg == "--demo") {
            demo = true;
        } else if (arg == "--dino-assets" && i + 1 < argc) {
            dino_assets = argv[++i];
        } else if (arg == "--world") {
            world_on = true;
        } else if (arg == "--world-without" && i + 1 < argc) {
            std::string_view list = argv[++i];
            for (std::size_t at = 0; at <= list.size();) {
                std::size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at) world_without.emplace(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (arg == "--hostile-live" && i + 1 < argc && std::string_view(argv[i + 1]) == "accept-close") {
            hostile_live = true;
            ++i;
        } else if (arg == "--hostile-answers" && i + 1 < argc && std::string_view(argv[i + 1]) == "20mb") {
            big_answers = true;
            ++i;
        } else if (arg == "--hostile-assets" && i + 1 < argc &&
                   (std::string_view(argv[i + 1]) == "stall" || std::string_view(argv[i + 1]) == "wrong-format")) {
            hostile_assets = argv[++i];
        } else if (arg == "--hostile-updates" && i + 1 < argc && std::string_view(argv[i + 1]) == "stall") {
            stall_updates = true;
            ++i;
        } else if (arg == "--sessions-file" && i + 1 < argc) {
            sessions_file = argv[++i];
        } else if (arg == "--port-file" && i + 1 < argc) {
            port_file = argv[++i];
        } else if (arg == "--misshapen" && i + 1 < argc) {
            misshapen.emplace_back(argv[++i]);
        } else {
            return usage();
        }
    }

    // Block the stop signals before any thread starts, so that only sigwait receives them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    auto listening = port_file ? std::make_unique<orvane::fake::FakeService>(orvane::fake::FakeService::RememberedPort{*port_file})
                               : std::make_unique<orvane::fake::FakeService>();
    orvane::fake::FakeService& service = *listening;
    orvane::fake::WebService web(service);
    if (sessions_file) web.keep_sessions_in(*sessions_file);
    web.install_control(service);
    for (auto& token : sessions) web.add_session(token);
    orvane::fake::WebApi api(service, &web);
    orvane::fake::ReportInbox reports(service);
    reports.install_control(service);
    orvane::fake::Notifications notifications(service, web);
    // One wallet: quest rewards go in, founding a clan and deposits come out.
    auto wallet = std::make_shared<orvane::fake::Wallet>(orvane::fake::kDemoWalletCoins);
    // One level: the one quests raise is the one the clan lists show.
    auto level = std::make_shared<orvane::fake::PlayerLevel>(orvane::fake::kDemoPlayerLevel);
    orvane::fake::SocialApi social(service, web, wallet, orvane::fake::unix_ms_now, level);
    orvane::fake::install_overlay_demo_routes(service, web);
    api.set_kills(orvane::fake::demo_kills(orvane::fake::unix_ms_now()));
    api.set_server_status(orvane::fake::demo_server(orvane::fake::unix_ms_now()));
    orvane::fake::serve_dino_stand_ins(api, dino_assets);
    // Held by the control route too, which a connection may still be serving while this ends.
    auto live = std::make_shared<orvane::fake::LiveSocket>(service, web);
    orvane::fake::add_live_control(service, live, notifications);
    orvane::fake::VoiceRelay voice(service, web);
    // A friend request accepted shows in the friends list at once, as a real service announces it.
    social.on_new_friend([live](std::vector<std::string> messages) { live->push(messages); });
    // The clan world and the account settings, installed after the social routes so that its
    // "/api/me/clan" answers; the shared wallet pays for founding and deposits.
    orvane::fake::ClanApi clans(service, web, wallet, nullptr, level);
    orvane::fake::GarageApi garage(service, web);
    orvane::fake::HostileSockets hostile(service);
    if (hostile_live) {
        hostile.serve(std::string(orvane::fake::kLivePath), orvane::fake::HostileUpgrade::accept_then_close);
        hostile.install_control();
    }
    orvane::fake::HostileAnswers hostile_answers(service);
    if (!hostile_assets.empty() || stall_updates) hostile_answers.install_control();
    if (!hostile_assets.empty()) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(dino_assets, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            std::string relative = it->path().lexically_relative(dino_assets).generic_string();
            if (relative == "catalog.json") {
                if (hostile_assets == "wrong-format") hostile_answers.wrong_format("/assets/dino/catalog.json", 4096);
                continue;
            }
            const std::string path = "/api/assets/dino/" + relative;
            if (hostile_assets == "stall") {
                hostile_answers.stall(path);
            } else {
                hostile_answers.wrong_format(path, static_cast<std::size_t>(std::max<std::uintmax_t>(64, it->file_size(ec))));
            }
        }
    }
    if (stall_updates) {
        api.set_update_manifest(R"({"version":"99.0.0","notes":"Bản thử","url":")" + service.base_url() +
                                R"(/packages/orvane-99.0.0","signature":"c2lnbmF0dXJl"})");
        hostile_answers.stall("/packages/orvane-99.0.0");
    }
    if (big_answers) {
        // Installed after the garage's own routes, so these answer.
        std::string zeros = "[";
        for (int i = 0; i < 10'000'000; ++i) zeros += "0,";
        zeros.back() = ']';
        api.set_api_reply("GET", "/api/garage", orvane::fake::Reply::json(zeros));
        api.set_reply("GET", "/assets/dino/catalog.json", orvane::fake::Reply::json(zeros));
        api.set_reply("POST", "/api/client/report", orvane::fake::Reply::json(zeros, 201));
    }
    // Installed after the routes they answer over, as the big answers are.
    for (auto& which : misshapen) {
        if (!orvane::fake::serve_misshapen(api, which)) return usage();
    }

    // Destroyed before the objects it reads.
    std::jthread announcer;
    if (demo) {
        announcer = std::jthread([live, &social](std::stop_token stop) {
            std::size_t seen = 0;
            while (!stop.stop_requested()) {
                std::size_t open = live->open_count();
                if (open > seen) live->push(social.friend_messages());
                seen = open;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }

    // The demo world plays the default player; sign-ins sign in as that player.
    auto user = nlohmann::json::parse(orvane::fake::kDefaultUserJson);
    double epoch_ms = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Its friend list holds the friends endpoint's too, so a request accepted stays a friend.
    orvane::fake::World world({user["steamId"].get<std::string>(), user["name"].get<std::string>()}, epoch_ms,
                              [&social] { return social.friend_ids(); });
    // The world's notifications join the player's list, as those pushed by tests do.
    if (world_on) {
        world.start([live, &notifications, &world_without](std::span<const std::string> messages) {
            std::vector<std::string> kept;
            for (const auto& m : messages) {
                if (!world_without.empty()) {
                    auto j = nlohmann::json::parse(m, nullptr, false);
                    auto type = j.is_object() ? j.find("type") : j.end();
                    if (type != j.end() && type->is_string() && world_without.contains(type->get<std::string>())) continue;
                }
                notifications.remember(m);
                kept.push_back(m);
            }
            live->push(kept);
        });
    }

    std::string base = service.base_url();
    if (port != 0) {
        try {
            relay(port, service.port());
        } catch (const std::exception& e) {
            std::cerr << "cannot listen on port " << port << ": " << e.what() << "\n";
            return 1;
        }
        base = "http://127.0.0.1:" + std::to_string(port);
    }
    std::cout << base << std::endl;

    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
