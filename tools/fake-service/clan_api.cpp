/*
 * Plays the clan part of the web service in memory, on behalf of one player, the user in
 * kDefaultUserJson. ClanApi creates a World, which registers exact-path routes on the FakeService
 * and fills itself with demo clans, join requests and invitations. A call passes the bearer token
 * check, takes the World's mutex, and reaches a handler that first checks, then changes the state
 * and answers with JSON. Handlers therefore run one at a time and must not lock the mutex again.
 * Coins leave the shared Wallet when a clan is founded or its fund gets a deposit, and the fund
 * pays for upgrades.
 */
#include "clan_api.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace orvane::fake {

namespace {

using nlohmann::json;

// Times are in milliseconds, the unit of the default clock set in ClanApi's constructor.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kFoundingCost = 20'000;
// The refusal text in set_role spells this number out, so the two change together.
constexpr int kMaxVices = 2;
constexpr std::size_t kSearchPageSize = 8;
constexpr std::size_t kLedgerPageSize = 5;

// A person as the clan rows show them, also used for people outside any clan. Values are built by
// position, so the order of the fields matters to each initializer below. For the player the
// stored level is not used: level_of reads the live one.
struct Member {
    std::string steam_id;
    std::string name;
    std::string role;  // leader, vice, member
    bool online = false;
    int level = 1;
    std::string dino_class;  // empty: none known
    double growth = 0;
    bool hidden = false;
};

// One line of a clan's history. The amount is signed: positive for a deposit, negative for an
// upgrade, and 0 for the founding, whose cost came from the wallet and not from the fund.
struct LedgerRow {
    std::string kind;  // deposit, upgrade, found
    std::string name;
    std::int64_t at = 0;
    std::int64_t amount = 0;
};

// Whoever changes the fund also appends a ledger row, which keeps the two in step: the first
// seeded clan has 30,000 - 15,000 + 12,000 + 4,500 + 5,000 = 36,500. Exactly one member holds the
// role "leader"; kick, leave and set_role refuse to touch that member, and transfer swaps the
// role.
struct Clan {
    std::string id;
    std::string name;
    std::string tag;
    std::string color;
    std::string description;
    int level = 1;
    int into = 0;
    int need = 500;
    int capacity = 5;
    std::int64_t fund = 0;
    std::vector<Member> members;
    std::vector<LedgerRow> ledger;  // oldest first
};

// The person is stored as a full Member because approval appends this very value to the clan, so
// its role must already be "member".
struct JoinRequest {
    std::string id;
    std::string clan_id;
    Member who;
    std::int64_t at = 0;
};

struct Invite {
    std::string id;
    std::string clan_id;
    std::string steam_id;  // whom it invites
};

Reply ok(json body = json::object()) { return Reply::json(body.dump()); }
// Errors are a JSON object with one "error" text, in Vietnamese like the rest of what the player
// reads.
Reply refuse(int status, const std::string& error) { return Reply::json(json{{"error", error}}.dump(), status); }

// Counts code points by skipping UTF-8 continuation bytes, those of the form 10xxxxxx. "Cát" is
// four bytes but counts as 3, so length limits treat accented names fairly.
std::size_t utf8_length(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Touches only A to Z, so the bytes of multi-byte UTF-8 letters stay intact. Accented capitals
// keep their case and are compared as they are.
std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Text made only of whitespace gives an empty string. Past that check a last non-blank character
// must exist, so the length below is at least 1.
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The value of `key` in a query, percent-decoded with "+" as a space.
std::string query_value(const std::string& query, const std::string& key) {
    std::size_t from = 0;
    while (from <= query.size()) {
        std::size_t amp = query.find('&', from);
        std::string pair = query.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
        // The "=" is part of the match, so looking for "page" does not stop at "pages=3". The
        // first matching pair wins.
        if (pair.starts_with(key + "=")) {
            std::string raw = pair.substr(key.size() + 1), out;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
                if (raw[i] == '+') {
                    out += ' ';
                } else if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) && hex(raw[i + 2])) {
                    // Two hex digits become one byte, so "%C3%A1" gives the two UTF-8 bytes of
                    // "á". A "%" without two hex digits after it is kept as it stands.
                    out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    out += raw[i];
                }
            }
            return out;
        }
        if (amp == std::string::npos) break;
        from = amp + 1;
    }
    // A missing key looks the same as an empty value to the callers.
    return "";
}

// Pages count from 1. A missing, non-numeric or out-of-range value makes stol throw and gives page
// 1, as do zero and negative numbers. There is no upper limit here; search applies its own.
std::size_t page_of(const std::string& query) {
    try {
        long n = std::stol(query_value(query, "page"));
        return n < 1 ? 1 : static_cast<std::size_t>(n);
    } catch (...) {
        return 1;
    }
}

std::optional<json> body_object(const Request& r) {
    // With exceptions turned off, broken JSON yields a discarded value, which is not an object
    // either, so one test covers both bad syntax and a body such as "[]".
    json value = json::parse(r.body, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

// The price of the next five places, by present capacity. A clan founded with 5 places reaches 20
// after three upgrades, costing 95,000 in all; 20 has no case, so nullopt means there is nothing
// more to buy.
std::optional<std::int64_t> upgrade_cost(int capacity) {
    switch (capacity) {
        case 5: return 15'000;
        case 10: return 30'000;
        case 15: return 50'000;
        default: return std::nullopt;
    }
}

// Accepts "#" and six hex digits of either case; patch_clan lowers the case before storing.
bool is_hex_color(const std::string& s) {
    return s.size() == 7 && s[0] == '#' &&
           std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

// The state and the route handlers behind ClanApi. It must be owned by a shared_ptr before install
// runs, because route calls shared_from_this, which fails inside a constructor. A person belongs
// to at most one clan: founding, joining and both kinds of acceptance check clan_of first.
struct ClanApi::World : std::enable_shared_from_this<ClanApi::World> {
    FakeService& service;
    const WebService& accounts;
    std::shared_ptr<Wallet> wallet;
    std::function<std::int64_t()> now;
    std::shared_ptr<PlayerLevel> player_level;
    Member player;

    // Guards the containers, the settings and the id counter below. The route wrapper takes it
    // around each handler, and ClanApi's constructor holds it while the demo world is built.
    std::mutex lock;
    std::map<std::string, Clan> clans;
    std::vector<JoinRequest> requests;
    std::vector<Invite> invites;
    std::vector<Member> strangers;  // players outside any clan, who may be invited
    json settings = json::object();
    // Shared by all prefixes and never turned back. Seeding takes req1 and inv2, so the first clan
    // founded after it is clan3. An id is thus not reused, and a route left from something deleted
    // cannot reach something newer.
    int next_id = 1;
    // Keys of clans whose routes are registered, so that serve_clan registers each clan once.
    std::set<std::string> served;

    World(FakeService& s, const WebService& a, std::shared_ptr<Wallet> w, std::function<std::int64_t()> n,
          std::shared_ptr<PlayerLevel> l)
        : service(s), accounts(a), wallet(std::move(w)), now(std::move(n)), player_level(std::move(l)) {
        json user = json::parse(kDefaultUserJson);
        // The player plays the Tenontosaurus of the live world and the garage; the level in the
        // player's rows is read from the level endpoint's at each answer.
        player = Member{user["steamId"], user["name"], "leader", true, 0, "Tenontosaurus", 0.62, false};
    }

    // The player is recognised by steam id, so copies of them in member lists and join requests
    // also show the present level instead of the stored 0.
    int level_of(const Member& m) const { return m.steam_id == player.steam_id ? player_level->get().level : m.level; }

    std::string new_id(const std::string& prefix) { return prefix + std::to_string(next_id++); }

    // The demo world: the player leads one clan; another clan has invited them.
    void seed() {
        // All seeded times count back from one reading of the clock, so their order and distances
        // are the same in each run.
        std::int64_t t = now();
        Clan rng{"rng", "Răng Nanh", "RNG", "#7cc6fe", "Săn đêm quanh Gateway, tập trung ở hồ lớn.", 3, 420, 1000, 10, 36'500, {}, {}};
        rng.members = {
            player,
            Member{"76561198000000102", "Bạch Long", "vice", true, 31, "Utahraptor", 1.0, false},
            Member{"76561198000000103", "Cát Vàng", "member", false, 12, "Stegosaurus", 0.6, false},
            Member{"76561198000000104", "Đá Xám", "member", true, 18, "Tenontosaurus", 0.9, true},
            Member{"76561198000000105", "Mưa Rừng", "member", false, 7, "", 0, false},
        };
        rng.ledger = {
            {"found", player.name, t - 6 * kDay, 0},
            {"deposit", player.name, t - 5 * kDay, 30'000},
            {"upgrade", player.name, t - 4 * kDay, -15'000},
            {"deposit", "Bạch Long", t - 2 * kDay, 12'000},
            {"deposit", "Cát Vàng", t - 7 * kHour, 4'500},
            {"deposit", "Bạch Long", t - 25 * kMinute, 5'000},
        };
        Clan dam{"dam", "Đầm Lầy", "DAM", "#9aa7ff", "Hội săn mồi vùng đầm lầy phía nam.", 2, 150, 600, 10, 8'000, {}, {}};
        dam.members = {
            Member{"76561198000000201", "Lưỡi Rìu", "leader", true, 27, "Ceratosaurus", 0.95, false},
            Member{"76561198000000202", "Nanh Trắng", "vice", false, 15, "Dilophosaurus", 0.5, false},
            Member{"76561198000000203", "Vảy Bạc", "member", true, 9, "Pachycephalosaurus", 0.3, false},
        };
        dam.ledger = {{"found", "Lưỡi Rìu", t - 9 * kDay, 0}, {"deposit", "Nanh Trắng", t - 1 * kDay, 8'000}};
        // The id is used for the routes and as the map key before the assignment moves the clan's
        // strings away.
        for (Clan* c : {&rng, &dam}) {
            serve_clan(c->id);
            clans[c->id] = std::move(*c);
        }
        requests.push_back({new_id("req"), "rng",
                            Member{"76561198000000301", "Sói Đêm", "member", false, 12, "Carnotaurus", 0.4, false},
                            t - 20 * kMinute});
        invites.push_back({new_id("inv"), "dam", player.steam_id});
        // The player's friends (as the friends list shows them) are outside any clan too, so an
        // invite by a name the launcher lists finds them.
        strangers = {Member{"76561198000000401", "Bạn Mới", "member", true, 5, "Hypsilophodon", 0.2, false},
                     Member{"76561198000000402", "Đuôi Gai", "member", false, 14, "Kentrosaurus", 0.7, false},
                     Member{"76561198000000011", "Lan Anh", "member", true, 12, "Tenontosaurus", 0.82, false},
                     Member{"76561198000000012", "Quốc Bảo", "member", true, 9, "Carnotaurus", 0.47, false},
                     Member{"76561198000000013", "Thảo Vy", "member", false, 6, "", 0.0, false},
                     Member{"76561198000000014", "Đức Huy", "member", false, 11, "", 0.0, false}};
        // Routes are registered once the lists are filled; the handlers find their entry by id at
        // each call, not through a pointer into the vectors.
        for (auto& r : requests) serve_request(r.id);
        for (auto& i : invites) serve_invite(i.id);
    }

    // --- lookups (lock held) ---

    Clan* clan_of(const std::string& steam_id) {
        for (auto& [id, c] : clans) {
            for (auto& m : c.members) {
                if (m.steam_id == steam_id) return &c;
            }
        }
        return nullptr;
    }
    // The pointer leads into the members vector, so adding or removing a member can leave it
    // dangling. Read what is needed before such a change.
    static Member* member_in(Clan& c, const std::string& steam_id) {
        for (auto& m : c.members) {
            if (m.steam_id == steam_id) return &m;
        }
        return nullptr;
    }
    // An empty string means that the player is not a member, so handlers can compare roles without
    // a separate membership test.
    std::string role_of_player(Clan& c) {
        Member* m = member_in(c, player.steam_id);
        return m ? m->role : "";
    }
    static int count_role(const Clan& c, const std::string& role) {
        return static_cast<int>(std::count_if(c.members.begin(), c.members.end(), [&](const Member& m) { return m.role == role; }));
    }
    static bool full(const Clan& c) { return static_cast<int>(c.members.size()) >= c.capacity; }

    // --- JSON forms ---

    json member_json(const Member& m) const {
        json j{{"steamId", m.steam_id}, {"name", m.name},          {"role", m.role},
               {"online", m.online},    {"level", level_of(m)}, {"hidden", m.hidden}};
        // An unknown class makes growth null as well, since the stored 0 would otherwise read as a
        // real value.
        j["class"] = m.dino_class.empty() ? json(nullptr) : json(m.dino_class);
        j["growth"] = m.dino_class.empty() ? json(nullptr) : json(m.growth);
        return j;
    }
    json clan_json(const Clan& c) const {
        json members = json::array();
        for (auto& m : c.members) members.push_back(member_json(m));
        return json{{"id", c.id},     {"name", c.name},         {"tag", c.tag},     {"color", c.color},
                    {"description", c.description},             {"level", c.level}, {"into", c.into},
                    {"need", c.need}, {"capacity", c.capacity}, {"fund", c.fund},   {"members", members}};
    }
    static json summary_json(const Clan& c) {
        return json{{"id", c.id},       {"name", c.name},   {"tag", c.tag},
                    {"color", c.color}, {"level", c.level}, {"members", c.members.size()},
                    {"capacity", c.capacity}};
    }

    // The answer for the player's own clan page. Without a clan, "clan" and "role" are null, while
    // invitations are still listed. Join requests appear only for a leader or a vice, the same
    // roles that answer_request accepts.
    json own_clan() {
        json out;
        Clan* c = clan_of(player.steam_id);
        out["clan"] = c ? clan_json(*c) : json(nullptr);
        std::string role = c ? role_of_player(*c) : "";
        out["role"] = c ? json(role) : json(nullptr);
        json inv = json::array();
        for (auto& i : invites) {
            auto it = clans.find(i.clan_id);
            if (i.steam_id == player.steam_id && it != clans.end()) inv.push_back({{"id", i.id}, {"clan", summary_json(it->second)}});
        }
        out["invites"] = inv;
        json req = json::array();
        if (c && (role == "leader" || role == "vice")) {
            for (auto& r : requests) {
                if (r.clan_id == c->id) req.push_back({{"id", r.id}, {"name", r.who.name}, {"level", level_of(r.who)}, {"at", r.at}});
            }
        }
        out["requests"] = req;
        return out;
    }

    // --- routes ---

    using ClanHandler = Reply (World::*)(Clan&, const Request&);

    void route(const std::string& method, const std::string& path, std::function<Reply(const Request&)> handler) {
        // The service keeps the world alive for as long as it may call a route.
        service.route(method, path, [self = shared_from_this(), handler = std::move(handler)](const Request& r) {
            std::string auth = r.header("authorization");
            // The scheme and its space take 7 characters, and the rest is the token. Callers
            // without a valid one get 401 before the lock is taken.
            if (!auth.starts_with("Bearer ") || !self->accounts.is_valid(auth.substr(7))) return Reply::json("{}", 401);
            std::lock_guard g(self->lock);
            return handler(r);
        });
    }

    void clan_route(const std::string& method, const std::string& path, const std::string& id, ClanHandler handler) {
        route(method, path, [this, id, handler](const Request& r) {
            // The clan is looked up by id at each call, because its routes stay registered after
            // it is disbanded. Such a call then gets 404. The raw this is kept alive by the shared
            // pointer that route adds around the handler.
            auto it = clans.find(id);
            if (it == clans.end()) return refuse(404, "Clan không còn tồn tại.");
            return (this->*handler)(it->second, r);
        });
    }

    // Routes are exact paths, so each clan, request and invitation gets its own once it exists.
    void serve_clan(const std::string& id) {
        if (!served.insert("clan:" + id).second) return;
        std::string base = "/api/clans/" + id;
        clan_route("GET", base, id, &World::get_clan);
        clan_route("PATCH", base, id, &World::patch_clan);
        clan_route("DELETE", base, id, &World::disband);
        clan_route("GET", base + "/ledger", id, &World::ledger);
        clan_route("GET", base + "/card", id, &World::card);
        clan_route("POST", base + "/join", id, &World::join);
        clan_route("POST", base + "/leave", id, &World::leave);
        clan_route("POST", base + "/kick", id, &World::kick);
        clan_route("POST", base + "/role", id, &World::set_role);
        clan_route("POST", base + "/invite", id, &World::invite);
        clan_route("POST", base + "/deposit", id, &World::deposit);
        clan_route("POST", base + "/upgrade", id, &World::upgrade);
        clan_route("POST", base + "/transfer", id, &World::transfer);
    }
    void serve_request(const std::string& id) {
        for (std::string verb : {"approve", "reject"}) {
            // The verb is captured by value, as the loop variable is gone by the time the route is
            // called. Once a request is answered the route remains and gives 404.
            route("POST", "/api/clan-requests/" + id + "/" + verb, [this, id, verb](const Request&) { return answer_request(id, verb == "approve"); });
        }
    }
    void serve_invite(const std::string& id) {
        for (std::string verb : {"accept", "decline"}) {
            route("POST", "/api/clan-invites/" + id + "/" + verb, [this, id, verb](const Request&) { return answer_invite(id, verb == "accept"); });
        }
    }

    void install() {
        route("GET", "/api/me/clan", [this](const Request&) { return ok(own_clan()); });
        route("GET", "/api/clans", [this](const Request& r) { return search(r); });
        route("POST", "/api/clans", [this](const Request& r) { return found(r); });
        route("GET", "/api/me/settings", [this](const Request&) { return ok(json{{"settings", settings}}); });
        route("PUT", "/api/me/settings", [this](const Request& r) {
            auto body = body_object(r);
            if (!body) return refuse(400, "Cài đặt không hợp lệ.");
            // The new document replaces the old one whole; keys left out of the body are gone
            // afterwards.
            settings = *body;
            return ok(json{{"ok", true}, {"settings", settings}});
        });
        seed();
    }

    Reply search(const Request& r) {
        std::string q = ascii_lower(trim(query_value(r.query, "q")));
        std::vector<const Clan*> found;
        for (auto& [id, c] : clans) {
            // An empty query lists every clan. Otherwise the text may appear anywhere in the name
            // or the tag, so "rn" finds the tag "RNG".
            if (q.empty() || ascii_lower(c.name).find(q) != std::string::npos || ascii_lower(c.tag).find(q) != std::string::npos) {
                found.push_back(&c);
            }
        }
        // Rounds up, with at least one page: 0 clans give 7 / 8 = 0, raised to 1, and 9 clans give
        // 16 / 8 = 2. Asking past the end shows the last page, and the page in the answer says
        // which one it was.
        std::size_t pages = std::max<std::size_t>(1, (found.size() + kSearchPageSize - 1) / kSearchPageSize);
        std::size_t page = std::min(page_of(r.query), pages);
        json list = json::array();
        for (std::size_t i = (page - 1) * kSearchPageSize; i < found.size() && i < page * kSearchPageSize; ++i) {
            list.push_back(summary_json(*found[i]));
        }
        json requested = json::array();
        for (auto& req : requests) {
            if (req.who.steam_id == player.steam_id) requested.push_back(req.clan_id);
        }
        return ok(json{{"clans", list}, {"page", page}, {"pages", pages}, {"requested", requested}});
    }

    Reply found(const Request& r) {
        auto body = body_object(r);
        // A missing key reads as null through the non-const operator[], so it fails is_string like
        // a value of the wrong type.
        if (!body || !(*body)["name"].is_string() || !(*body)["tag"].is_string()) return refuse(400, "Thiếu tên hoặc tag.");
        std::string name = trim((*body)["name"].get<std::string>());
        std::string tag = (*body)["tag"].get<std::string>();
        std::size_t len = utf8_length(name);
        if (len < 3 || len > 24) return refuse(400, "Tên clan cần 3–24 ký tự.");
        // The tag is not trimmed or raised to capitals: "rng" and "RNG " are both refused.
        bool tag_ok = tag.size() >= 2 && tag.size() <= 5 &&
                      std::all_of(tag.begin(), tag.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
        if (!tag_ok) return refuse(400, "Tag cần 2–5 chữ hoặc số.");
        if (clan_of(player.steam_id)) return refuse(409, "Bạn đã ở trong một clan.");
        for (auto& [id, c] : clans) {
            if (c.tag == tag) return refuse(409, "Tag này đã có clan dùng.");
            if (c.name == name) return refuse(409, "Tên này đã có clan dùng.");
        }
        // Paying comes after every other check, so a refused founding costs nothing.
        if (!wallet->spend(kFoundingCost)) return refuse(402, "Ví không đủ coin để lập clan.");
        // By position: level 1, into 0, need 500, capacity 5 and an empty fund. The capacity has
        // to be one that upgrade_cost knows, or the clan could never grow.
        Clan c{new_id("clan"), name, tag, "#b9a2f5", "", 1, 0, 500, 5, 0, {}, {}};
        Member leader = player;
        leader.role = "leader";
        c.members.push_back(leader);
        c.ledger.push_back({"found", player.name, now(), 0});
        // The player now has a clan, so their open requests to others are withdrawn.
        std::erase_if(requests, [&](const JoinRequest& q) { return q.who.steam_id == player.steam_id; });
        std::string id = c.id;
        clans[id] = std::move(c);
        // Routes are exact paths, so without this the id in the answer would lead nowhere.
        serve_clan(id);
        return ok(json{{"id", id}});
    }

    Reply get_clan(Clan& c, const Request&) { return ok(json{{"clan", clan_json(c)}}); }

    Reply patch_clan(Clan& c, const Request& r) {
        auto body = body_object(r);
        if (!body) return refuse(400, "Yêu cầu không hợp lệ.");
        std::string role = role_of_player(c);
        if (body->contains("color")) {
            // The colour is the leader's alone, while a vice may also edit the description. Each
            // key is checked only when the body has it.
            if (role != "leader") return refuse(403, "Chỉ chủ clan mới đổi màu.");
            if (!(*body)["color"].is_string() || !is_hex_color((*body)["color"])) return refuse(400, "Màu không hợp lệ.");
            c.color = ascii_lower((*body)["color"].get<std::string>());
        }
        if (body->contains("description")) {
            if (role != "leader" && role != "vice") return refuse(403, "Chủ hoặc phó clan mới sửa được mô tả.");
            if (!(*body)["description"].is_string()) return refuse(400, "Mô tả không hợp lệ.");
            std::string text = trim((*body)["description"].get<std::string>());
            if (utf8_length(text) > 200) return refuse(400, "Mô tả tối đa 200 ký tự.");
            c.description = text;
        }
        return ok(json{{"clan", clan_json(c)}});
    }

    Reply disband(Clan& c, const Request&) {
        if (role_of_player(c) != "leader") return refuse(403, "Chỉ chủ clan mới giải tán được.");
        // A copy, because c is destroyed by the erase below. Requests and invitations go first so
        // that none is left pointing at a clan that no longer exists.
        std::string id = c.id;
        std::erase_if(requests, [&](const JoinRequest& q) { return q.clan_id == id; });
        std::erase_if(invites, [&](const Invite& i) { return i.clan_id == id; });
        clans.erase(id);
        return ok();
    }

    Reply ledger(Clan& c, const Request& r) {
        std::size_t pages = std::max<std::size_t>(1, (c.ledger.size() + kLedgerPageSize - 1) / kLedgerPageSize);
        // Unlike in search, the page is not limited here. Six rows make (6 + 4) / 5 = 2 pages, and
        // page 3 gives an empty list.
        std::size_t page = page_of(r.query);
        json rows = json::array();
        // Newest first.
        for (std::size_t i = (page - 1) * kLedgerPageSize; i < c.ledger.size() && i < page * kLedgerPageSize; ++i) {
            // Rows are stored oldest first, so the index counts back from the end. With six rows,
            // page 2 starts at i = 5, which is row 0, the founding.
            const LedgerRow& row = c.ledger[c.ledger.size() - 1 - i];
            rows.push_back({{"kind", row.kind}, {"name", row.name}, {"at", row.at}, {"amount", row.amount}});
        }
        return ok(json{{"rows", rows}, {"pages", pages}});
    }

    Reply card(Clan& c, const Request& r) {
        if (!member_in(c, player.steam_id)) return refuse(403, "Chỉ thành viên clan mới xem được thẻ.");
        Member* m = member_in(c, query_value(r.query, "steamId"));
        if (!m) return refuse(404, "Người này không còn trong clan.");
        // Class and growth are shown only for someone online, not hidden and with a known class;
        // otherwise both are null. Name and level are given either way. The member list from
        // clan_json does not apply this, it passes "hidden" along instead.
        bool shown = m->online && !m->hidden && !m->dino_class.empty();
        json from{{"name", m->name}, {"level", level_of(*m)}, {"clan", c.tag}, {"avatar", nullptr}, {"sex", nullptr}};
        from["class"] = shown ? json(m->dino_class) : json(nullptr);
        from["growth"] = shown ? json(m->growth) : json(nullptr);
        return ok(json{{"from", from}, {"card", {{"avatar", "steam"}, {"motto", ""}, {"team", c.name}}}});
    }

    Reply join(Clan& c, const Request&) {
        if (clan_of(player.steam_id)) return refuse(409, "Bạn đã ở trong một clan.");
        if (full(c)) return refuse(409, "Clan đã đầy.");
        for (auto& q : requests) {
            if (q.clan_id == c.id && q.who.steam_id == player.steam_id) return refuse(409, "Bạn đã gửi đơn vào clan này.");
        }
        JoinRequest q{new_id("req"), c.id, player, now()};
        // The player's own Member says "leader", and approval would carry that role into the clan.
        q.who.role = "member";
        requests.push_back(q);
        serve_request(q.id);
        return ok();
    }

    Reply leave(Clan& c, const Request&) {
        std::string role = role_of_player(c);
        if (role.empty()) return refuse(409, "Bạn không ở trong clan này.");
        // Leaving would take the only leader away. The way out is transfer first, which turns the
        // player into a plain member, or disband.
        if (role == "leader") return refuse(409, "Chủ clan cần chuyển chủ trước khi rời clan.");
        std::erase_if(c.members, [&](const Member& m) { return m.steam_id == player.steam_id; });
        return ok();
    }

    // The member a body's `steamId` names, or a refusal.
    std::variant<Member*, Reply> target(Clan& c, const json& body) {
        // The body is const here, and the const operator[] may not be used with a missing key, so
        // contains has to come first.
        if (!body.contains("steamId") || !body["steamId"].is_string()) return refuse(400, "Thiếu người chơi.");
        Member* m = member_in(c, body["steamId"].get<std::string>());
        if (!m) return refuse(404, "Người này không ở trong clan.");
        return m;
    }

    Reply kick(Clan& c, const Request& r) {
        auto body = body_object(r);
        if (!body) return refuse(400, "Yêu cầu không hợp lệ.");
        auto t = target(c, *body);
        if (auto* refusal = std::get_if<Reply>(&t)) return *refusal;
        Member* m = std::get<Member*>(t);
        std::string role = role_of_player(c);
        // A leader may remove anyone but the leader, which rules out removing themselves. A vice
        // may remove plain members only, not the other vice.
        bool allowed = (role == "leader" && m->role != "leader") || (role == "vice" && m->role == "member");
        if (!allowed) return refuse(403, "Bạn không đủ quyền đuổi người này.");
        // Copied because m points into the vector that erase_if shifts while it runs.
        std::string id = m->steam_id;
        std::erase_if(c.members, [&](const Member& x) { return x.steam_id == id; });
        return ok();
    }

    Reply set_role(Clan& c, const Request& r) {
        auto body = body_object(r);
        if (!body) return refuse(400, "Yêu cầu không hợp lệ.");
        if (role_of_player(c) != "leader") return refuse(403, "Chỉ chủ clan mới đổi vai trò.");
        auto t = target(c, *body);
        if (auto* refusal = std::get_if<Reply>(&t)) return *refusal;
        Member* m = std::get<Member*>(t);
        std::string role = (*body).value("role", "");
        if (role != "vice" && role != "member") return refuse(400, "Vai trò không hợp lệ.");
        if (m->role == "leader") return refuse(409, "Không đổi được vai trò của chủ clan.");
        // The limit counts only for someone who is not a vice yet, so setting a vice to "vice"
        // again succeeds even when both places are taken.
        if (role == "vice" && m->role != "vice" && count_role(c, "vice") >= kMaxVices) return refuse(409, "Clan đã đủ 2 phó.");
        m->role = role;
        return ok();
    }

    Reply invite(Clan& c, const Request& r) {
        auto body = body_object(r);
        std::string role = role_of_player(c);
        if (role != "leader" && role != "vice") return refuse(403, "Chủ hoặc phó clan mới mời được.");
        if (!body || !(*body)["code"].is_string()) return refuse(400, "Thiếu tên hoặc mã kết bạn.");
        if (full(c)) return refuse(409, "Clan đã đầy.");
        std::string code = ascii_lower(trim((*body)["code"].get<std::string>()));
        for (auto& s : strangers) {
            // The code matches a whole name, ignoring ASCII case, or a steam id. Only people
            // outside any clan are searched, so a member of another clan gets the same 404 as an
            // unknown name.
            if (ascii_lower(s.name) == code || s.steam_id == code) {
                for (auto& i : invites) {
                    if (i.clan_id == c.id && i.steam_id == s.steam_id) return refuse(409, "Người này đã được mời.");
                }
                invites.push_back({new_id("inv"), c.id, s.steam_id});
                // The invitation gets its routes, but answer_invite accepts only those addressed
                // to the player, so this one stays open.
                serve_invite(invites.back().id);
                return ok();
            }
        }
        return refuse(404, "Không tìm thấy người chơi.");
    }

    Reply deposit(Clan& c, const Request& r) {
        auto body = body_object(r);
        if (role_of_player(c).empty()) return refuse(403, "Bạn không ở trong clan này.");
        // The order matters: get is reached only for an integer. A fraction such as 1.5 is
        // refused, as are zero and negative amounts, which would otherwise take coins out of the
        // fund.
        if (!body || !(*body)["amount"].is_number_integer() || (*body)["amount"].get<std::int64_t>() <= 0) {
            return refuse(400, "Số coin không hợp lệ.");
        }
        std::int64_t amount = (*body)["amount"].get<std::int64_t>();
        // The wallet is charged first; if it refuses, neither the fund nor the ledger has changed.
        if (!wallet->spend(amount)) return refuse(402, "Ví không đủ coin.");
        c.fund += amount;
        c.ledger.push_back({"deposit", player.name, now(), amount});
        return ok(json{{"fund", c.fund}});
    }

    Reply upgrade(Clan& c, const Request&) {
        std::string role = role_of_player(c);
        if (role != "leader" && role != "vice") return refuse(403, "Chủ hoặc phó clan mới nâng được.");
        // The present capacity sets the price: at 10 places it is 30,000, and paying it from the
        // fund leads to 15.
        auto cost = upgrade_cost(c.capacity);
        if (!cost) return refuse(409, "Clan đã ở sức chứa cao nhất.");
        if (c.fund < *cost) return refuse(402, "Quỹ chưa đủ.");
        c.fund -= *cost;
        c.capacity += 5;
        c.ledger.push_back({"upgrade", player.name, now(), -*cost});
        return ok(json{{"capacity", c.capacity}});
    }

    Reply transfer(Clan& c, const Request& r) {
        auto body = body_object(r);
        if (!body) return refuse(400, "Yêu cầu không hợp lệ.");
        if (role_of_player(c) != "leader") return refuse(403, "Chỉ chủ clan mới chuyển chủ được.");
        auto t = target(c, *body);
        if (auto* refusal = std::get_if<Reply>(&t)) return *refusal;
        Member* m = std::get<Member*>(t);
        // Without this check the two assignments below would hit the same row and leave the clan
        // with no leader.
        if (m->steam_id == player.steam_id) return refuse(409, "Bạn đã là chủ clan.");
        m->role = "leader";
        // The lookup cannot give null, since the role check above found the player in this clan.
        // The former leader becomes a plain member, so the number of vices cannot pass its limit.
        member_in(c, player.steam_id)->role = "member";
        return ok();
    }

    Reply answer_request(const std::string& id, bool approve) {
        auto it = std::find_if(requests.begin(), requests.end(), [&](const JoinRequest& q) { return q.id == id; });
        if (it == requests.end()) return refuse(404, "Đơn không còn.");
        auto clan = clans.find(it->clan_id);
        if (clan == clans.end()) return refuse(404, "Clan không còn tồn tại.");
        std::string role = role_of_player(clan->second);
        // Rejecting needs the same rights as approving. The player's own request to another clan
        // also stops here, as they hold no role there.
        if (role != "leader" && role != "vice") return refuse(403, "Chủ hoặc phó clan mới duyệt đơn được.");
        if (approve) {
            // Checked at approval, because the clan may have filled up since the request was sent.
            // On refusal the request stays in the list.
            if (full(clan->second)) return refuse(409, "Clan đã đầy.");
            if (clan_of(it->who.steam_id)) return refuse(409, "Người này đã vào clan khác.");
            clan->second.members.push_back(it->who);
        }
        requests.erase(it);
        return ok();
    }

    Reply answer_invite(const std::string& id, bool accept) {
        auto it = std::find_if(invites.begin(), invites.end(), [&](const Invite& i) { return i.id == id; });
        // An invitation meant for someone else is answered as if it did not exist.
        if (it == invites.end() || it->steam_id != player.steam_id) return refuse(404, "Lời mời không còn.");
        // Declining skips the clan checks, so it works with a full clan or while the player is in
        // another one.
        if (accept) {
            auto clan = clans.find(it->clan_id);
            if (clan == clans.end()) return refuse(404, "Clan không còn tồn tại.");
            if (clan_of(player.steam_id)) return refuse(409, "Bạn đã ở trong một clan.");
            if (full(clan->second)) return refuse(409, "Clan đã đầy.");
            Member joined = player;
            joined.role = "member";
            clan->second.members.push_back(joined);
            // As after founding, requests to other clans lapse once the player has one. This
            // leaves the invites vector alone, so the iterator is still valid for the erase below.
            std::erase_if(requests, [&](const JoinRequest& q) { return q.who.steam_id == player.steam_id; });
        }
        invites.erase(it);
        return ok();
    }
};

ClanApi::ClanApi(FakeService& service, const WebService& accounts, std::shared_ptr<Wallet> wallet,
                 std::function<std::int64_t()> now, std::shared_ptr<PlayerLevel> level) {
    // Tests may pass their own clock and level; an empty clock means system time in milliseconds
    // since the epoch.
    if (!now) {
        now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
    }
    if (!level) level = std::make_shared<PlayerLevel>(kDemoPlayerLevel);
    // The shared_ptr must exist before install, which registers routes that each hold a share of
    // the World.
    world_ = std::make_shared<World>(service, accounts, std::move(wallet), std::move(now), std::move(level));
    // A route called while install is still running waits here until the demo world is complete.
    std::lock_guard g(world_->lock);
    world_->install();
}

ClanApi::~ClanApi() = default;

}  // namespace orvane::fake
