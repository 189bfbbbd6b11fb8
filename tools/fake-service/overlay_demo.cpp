/*
 * Computes the demo's live messages from the tick number, the start time and the player's id
 * alone, keeping no state: the same arguments give the same messages. Each kind has its own period
 * and is due at a fixed remainder of the tick, so one tick can yield none or several. Battles go
 * through two helpers, one deciding whether a tick sends anything and one building the message.
 * Apart from that, three routes give signed-in callers fixed answers to what they do with a card
 * or a route.
 */
#include "overlay_demo.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>

#include "fake_service.hpp"
#include "web_service.hpp"

namespace orvane::fake {

namespace {

using nlohmann::json;

// Length of one tick in milliseconds: four ticks make a second, and tick 120 is 30,000 ms after
// the start.
constexpr double kTickMs = 250;

constexpr const char* kNames[] = {"Lan Anh", "Quốc Bảo", "Thảo Vy", "Đức Huy", "Gia Hân", "Tuấn Kiệt", "Bảo Ngọc"};
// Each one's level, the same on every card they share (and, for the friends, in the clan invite
// search).
constexpr int kLevels[] = {12, 9, 6, 11, 16, 21, 8};
// A name and its level are picked with the same index, so lists of different length would wrap
// apart and give a person changing levels.
static_assert(std::size(kNames) == std::size(kLevels));
constexpr const char* kClasses[] = {"Carnotaurus", "Tenontosaurus", "Deinosuchus", "Pachycephalosaurus",
                                    "Herrerasaurus", "Stegosaurus", "Omniraptor"};
// The repeats set the mix: three kills in eight are by a player.
constexpr const char* kCauses[] = {"player", "player", "ai", "fall", "bleed", "player", "drown", "starve"};

// Wraps `k` around the list, whose length comes from its type: k = 9 in a list of seven gives
// entry 2.
template <typename T, std::size_t N>
const T& pick(const T (&list)[N], std::uint64_t k) {
    return list[k % N];
}

// The battle's steps, in ticks from its start.
constexpr std::uint64_t kBattleOffset = 120;  // the first one 30 s after the world starts
// These must stay in ascending order, because the phase is found by comparing against them in
// turn. In seconds the steps begin at 0, 10, 20, 35, 45, 105 and 115.
constexpr std::uint64_t kSummon = 0, kPrepare = 40, kMutation = 80, kCountdown = 140, kFight = 180, kEnding = 420,
                        kBack = 460;

// `off` is the tick within battle `cycle`, and `start_ms` the time of its tick 0. The player's
// side wins the even cycles and loses the odd ones.
std::string battle_message(std::uint64_t cycle, std::uint64_t off, double start_ms, double t) {
    auto at = [&](std::uint64_t ticks) { return start_ms + static_cast<double>(ticks) * kTickMs; };
    if (off >= kBack) return json{{"type", "battle"}, {"t", t}, {"id", nullptr}, {"phase", "idle"}}.dump();
    const bool win = cycle % 2 == 0;
    // Health falls during the fight, the losing side's faster.
    double fought = off > kFight ? static_cast<double>(std::min(off, kEnding) - kFight) / static_cast<double>(kEnding - kFight) : 0;
    // `loss` is the share of health gone by the end of the fight. At off = 300 `fought` is (300 -
    // 180) / 240 = 0.5, so a loss of 0.9 leaves 55. Only a loss of 1.0 reaches zero, and so
    // `alive` false, exactly at kEnding.
    auto player = [&](const char* name, const char* cls, double loss) {
        double hp = std::max(0.0, 100 - loss * fought * 100);
        return json{{"name", name}, {"class", cls}, {"alive", hp > 0}, {"hpPct", hp}};
    };
    json own = {{"players", json::array({player("Mẫu", "Tenontosaurus", win ? 0.3 : 0.9), player("Lan Anh", "Carnotaurus", win ? 0.5 : 1.0)})}};
    json other = {{"players", json::array({player("Quốc Bảo", "Deinosuchus", win ? 1.0 : 0.4), player("Thảo Vy", "Stegosaurus", win ? 1.0 : 0.6)})}};
    std::string phase = off < kPrepare ? "summon" : off < kMutation ? "preparing" : off < kCountdown ? "mutation"
                        : off < kFight ? "countdown" : off < kEnding ? "fight" : "ending";
    json m = {{"type", "battle"},
              {"t", t},
              {"id", "demo-battle-" + std::to_string(cycle)},
              {"phase", phase},
              {"summonAt", at(kPrepare)},
              {"returnAt", nullptr},
              {"fightAt", at(kFight)},
              {"endAt", at(kFight + 480)},
              {"myTeam", 0},
              {"teams", json::array({own, other})},
              {"winner", nullptr},
              {"reason", nullptr},
              {"error", nullptr}};
    // The result and the return time stay null until this phase. `winner` is an index into
    // "teams", where 0 is the player's own side.
    if (phase == "ending") {
        m["winner"] = win ? 0 : 1;
        m["reason"] = win ? "elimination" : "timeout";
        m["returnAt"] = at(kBack);
    }
    return m.dump();
}

bool battle_tick(std::uint64_t off) {
    // Every step's start, then once a second so that health and clocks move.
    for (auto step : {kSummon, kPrepare, kMutation, kCountdown, kFight, kEnding, kBack}) {
        // The present steps are all multiples of four, so this loop matters for kBack, which the
        // last line leaves out and which sends the single idle message. It also catches a step
        // moved off that grid.
        if (off == step) return true;
    }
    return off < kBack && off % 4 == 0;
}

}  // namespace

// Call it for each tick in turn with the same `epoch_ms`: the conditions match exact ticks, so a
// skipped one loses its messages for good.
std::vector<std::string> overlay_demo_messages(std::uint64_t n, double epoch_ms, std::string_view me) {
    const double t = epoch_ms + static_cast<double>(n) * kTickMs;
    std::vector<std::string> out;

    // A fight with a Dryosaurus of the game's AI: four bites by the player, one of each kind the
    // numbers draw apart, and two answers, the second a bleeding wound.
    if (std::uint64_t off = n % kDemoFightEvery; off >= 20 && off < 34 && off % 2 == 0) {
        std::uint64_t fight = n / kDemoFightEvery;
        // Offsets 20, 22 and so on to 32 give seven hits, half a second apart. Hits 2 and 5 are
        // taken by the player, the other five dealt.
        std::uint64_t hit = (off - 20) / 2;  // 0..6
        json player = {{"kind", "player"}, {"steamId", me}, {"class", "Tenontosaurus"}};
        json ai = {{"kind", "ai"}, {"class", "Dryosaurus"}};
        const bool taken = hit == 2 || hit == 5;
        // The player's amounts run from 18 to 32 in steps of 3.5: hit 4 of fight 0 does 18 + 4 *
        // 3.5 = 32. Hits 3 to 6 each carry one different flag.
        json damage = {{"type", "damage"},
                       {"id", "hit-" + std::to_string(fight) + "-" + std::to_string(hit)},
                       {"t", t},
                       {"source", taken ? ai : player},
                       {"target", taken ? player : ai},
                       {"amount", taken ? (hit == 5 ? 2.5 : 14.0) : 18.0 + static_cast<double>((fight + hit) % 5) * 3.5},
                       {"fracture", hit == 6},
                       {"bone", hit == 4},
                       {"crit", hit == 3},
                       {"bleed", hit == 5}};
        out.push_back(damage.dump());
    }

    if (n % kDemoKillEvery == 30) {
        std::uint64_t k = n / kDemoKillEvery;
        std::string cause = pick(kCauses, k);
        // Stays null for causes without an attacker, such as a fall.
        json killer = nullptr;
        // The shifts of 3 and 1 are not multiples of the lists' length of seven, so the killer
        // never has the victim's name or class.
        if (cause == "player") killer = {{"kind", "player"}, {"name", pick(kNames, k + 3)}, {"class", pick(kClasses, k + 1)}};
        if (cause == "ai") killer = {{"kind", "ai"}, {"class", "Troodon"}};
        json kill = {{"type", "kill"},
                     {"id", "live-k" + std::to_string(k)},
                     {"t", t},
                     {"cause", cause},
                     {"killer", killer},
                     {"victim", {{"kind", "player"}, {"name", pick(kNames, k)}, {"class", pick(kClasses, k)}}}};
        if (k % 4 == 3) kill["battle"] = "demo-battle";
        out.push_back(kill.dump());
    }

    if (n >= kBattleOffset) {
        // The check above keeps these unsigned subtractions from wrapping below zero.
        std::uint64_t cycle = (n - kBattleOffset) / kDemoBattleEvery;
        std::uint64_t off = (n - kBattleOffset) % kDemoBattleEvery;
        // Taken from the battle's first tick, so its announced times stay the same in every
        // message. In cycle 0, n = 300 gives off = 180 and a start of epoch_ms + 30,000.
        double start = epoch_ms + static_cast<double>(n - off) * kTickMs;
        if (battle_tick(off)) out.push_back(battle_message(cycle, off, start, t));
    }

    if (n % kDemoCardEvery == 40) {
        std::uint64_t k = n / kDemoCardEvery;
        // Every other card shows its dino's head, of a species the stand-in dino files have; the
        // others their sharer's Steam photo, which the demo's players lack: the name's initial.
        const bool head = k % 2 == 0;
        const char* cls = head ? (k % 4 ? "Stegosaurus" : "Tenontosaurus") : pick(kClasses, k + 2);
        // Name and level both use k + 1, which keeps them the same person's. Growth cycles through
        // 0.55, 0.65, 0.75 and 0.85.
        json from = {{"name", pick(kNames, k + 1)}, {"avatar", nullptr}, {"class", cls},
                     {"sex", k % 2 ? "M" : "F"}, {"growth", 0.55 + static_cast<double>(k % 4) / 10}, {"prime", k % 3 == 0},
                     {"level", pick(kLevels, k + 1)}};
        json card = {{"birth", "Mùa khô, 02/03"}, {"team", "Bầy Sông Cạn"}, {"motto", "Gặp nhau ở hồ nước"}, {"avatar", head ? "dino" : "steam"}};
        // The "share-" prefix is what the card/friend route below checks for, so the two must
        // change together. The card expires a minute after it is sent.
        out.push_back(json{{"type", "card"}, {"t", t}, {"shareId", "share-" + std::to_string(k)}, {"expiresAt", t + 60000},
                           {"distanceM", 12.0 + static_cast<double>(k % 25)}, {"from", from}, {"card", card}}
                          .dump());
    }

    // The two requests the service lists, so that answering them from the overlay works.
    if (n == 80) {
        // Ticks 80 and 720 are 20 seconds and three minutes in. They are tested for equality, not
        // by remainder, so each request comes once.
        out.push_back(json{{"type", "friend-request"}, {"t", t}, {"id", "fr-101"}, {"from", {{"name", "Minh Châu"}, {"avatar", nullptr}}}, {"via", "code"}}.dump());
    } else if (n == 720) {
        out.push_back(json{{"type", "friend-request"}, {"t", t}, {"id", "fr-102"}, {"from", {{"name", "Hoàng Nam"}, {"avatar", nullptr}}}, {"via", "card"}}.dump());
    }

    // The service's notifications, one kind after the other: an admin's message, maintenance
    // announced for half an hour later, a dino refunded into the garage. Each joins the player's
    // notification list as well (the service keeps what it announces).
    if (n % kDemoNotifyEvery == 120) {
        std::uint64_t k = n / kDemoNotifyEvery;
        // A new id for each note matters because the notification list replaces an entry whose id
        // it already has.
        json note = {{"type", "notify"}, {"t", t}, {"id", 9000 + static_cast<std::int64_t>(k)}};
        switch (k % 3) {
        case 0:
            note.update({{"kind", "admin"},
                         {"title", "Sự kiện săn mồi tối nay"},
                         {"body", "20:00 ở Đầm Lầy Bắc: ba con mồi lớn, phần thưởng cho bầy săn được nhiều nhất."},
                         {"meta", {{"by", "Admin Rừng Già"}}}});
            break;
        case 1:
            note.update({{"kind", "update"},
                         {"title", "Bảo trì máy chủ"},
                         {"body", "Máy chủ tạm dừng khoảng 15 phút để cập nhật bản đồ."},
                         {"meta", {{"at", t + 30 * 60000.0}, {"by", "Admin Rừng Già"}}}});
            break;
        default:
            // Title and "species" are picked with the same k and so agree: k = 2 gives Deinosuchus
            // in both.
            note.update({{"kind", "refund"},
                         {"title", "Đã hoàn " + std::string(pick(kClasses, k))},
                         {"body", "Khủng long mất do lỗi máy chủ đã được trả vào Garage."},
                         {"meta", {{"species", pick(kClasses, k)}, {"sex", k % 2 ? "M" : "F"}, {"growth", 0.72},
                                   {"reason", "Rơi qua bản đồ sau khi máy chủ khởi động lại"}, {"by", "Admin Rừng Già"}}}});
            break;
        }
        out.push_back(note.dump());
    }

    // A restart announced six minutes ahead, then the server back without one.
    if (n % kDemoRestartEvery == 200 || n % kDemoRestartEvery == 200 + 1440) {
        // 1440 ticks are 360 seconds, so the second message falls on the very time the first
        // announced. That needs kDemoRestartEvery to be above 1640, the larger remainder.
        json server = {{"type", "server"}, {"t", t}, {"name", "Orvane #1 · Gateway"}, {"online", 87}, {"maxPlayers", 120},
                       {"map", "Gateway"}, {"reachable", true}};
        if (n % kDemoRestartEvery == 200) {
            // Even periods announce a scheduled restart, odd ones an admin's. The later message
            // has no "restart" key at all.
            server["restart"] = {{"at", t + 6 * 60000.0}, {"kind", (n / kDemoRestartEvery) % 2 ? "admin" : "schedule"}};
        }
        out.push_back(server.dump());
    }
    return out;
}

void install_overlay_demo_routes(FakeService& service, const WebService& accounts) {
    // The handlers keep this pointer, so `accounts` must outlive the service's use of these
    // routes.
    const WebService* web = &accounts;
    auto signed_in = [web](const Request& r) {
        std::string auth = r.header("authorization");
        return auth.starts_with("Bearer ") && web->is_valid(auth.substr(7));
    };
    service.route("POST", "/api/me/card/share", [signed_in](const Request& r) {
        if (!signed_in(r)) return Reply::json("{}", 401);
        return Reply::json(json{{"sent", 2}}.dump());
    });
    service.route("POST", "/api/me/card/friend", [signed_in](const Request& r) {
        if (!signed_in(r)) return Reply::json("{}", 401);
        json body = json::parse(r.body, nullptr, false);
        // A body that does not parse becomes a discarded value, not an exception, and is no object
        // either, so it gets the 404 below. {"shareId":"share-4"} is answered as pending, whether
        // or not that card was ever sent.
        auto id = body.is_object() ? body.find("shareId") : body.end();
        if (!body.is_object() || id == body.end() || !id->is_string() || !id->get<std::string>().starts_with("share-")) {
            return Reply::json(json{{"error", "Thẻ đã hết hạn"}}.dump(), 404);
        }
        return Reply::json(json{{"state", "pending"}}.dump());
    });
    // The body is not read: any route from a signed-in caller gets an empty object.
    service.route("PUT", "/api/me/route", [signed_in](const Request& r) {
        if (!signed_in(r)) return Reply::json("{}", 401);
        return Reply::json("{}");
    });
}

}  // namespace orvane::fake
