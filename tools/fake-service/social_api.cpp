/*
 * Serves friends, profile card, level and quests from an in-memory world that starts from fixed
 * demo data and changes as requests come in. A route first checks the bearer token, then takes the
 * state's mutex and hands over to a State method, which edits or prints the JSON kept there.
 * Claimed rewards leave this state for the wallet and level passed in, and an accepted friend is
 * passed on through the announce callback. The kill history and server message at the end are
 * built separately, without that state.
 */
#include "social_api.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>

namespace orvane::fake {

namespace {

using nlohmann::json;

constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so the card limits hold for
// letters and not for bytes: "é" stored as C3 A9 counts as 1. Text with combining marks counts
// each mark separately.
std::size_t code_points(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

Reply error(int status, std::string_view text) { return Reply::json(json{{"error", text}}.dump(), status); }

// A small deterministic generator, so every run shows the same world.
struct Lcg {
    std::uint32_t s;
    std::uint32_t next(std::uint32_t bound) {
        // Unsigned overflow wraps modulo 2^32, which the generator relies on. The low bits of such
        // a generator repeat quickly, so the lowest 8 are dropped before the modulo. `bound` must
        // not be 0; the result is 0 to bound - 1.
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % bound;
    }
};

}  // namespace

std::int64_t unix_ms_now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The methods below don't lock: their callers hold `lock`, which is not recursive, so a method
// that took it again would deadlock. signed_in() is the exception, running before the lock because
// it reads just the `accounts` pointer.
struct SocialApi::State {
    const WebService* accounts = nullptr;
    Clock clock;
    mutable std::mutex lock;
    json friends = json::array();
    json incoming = json::array();
    json outgoing = json::array();
    json card = {{"birth", "Mùa mưa, 14/10"}, {"team", "Bầy Sông Cạn"}, {"motto", "Đi săn lúc bình minh"}, {"avatar", "dino"}};
    std::shared_ptr<PlayerLevel> level;
    std::shared_ptr<Wallet> wallet;
    // Runs while `lock` is held, so the callback must not call SocialApi's own methods, which take
    // the same mutex.
    std::function<void(std::vector<std::string>)> announce;
    json quests = json::array();

    bool signed_in(const Request& r) const {
        std::string auth = r.header("authorization");
        return auth.starts_with("Bearer ") && accounts->is_valid(auth.substr(7));
    }

    // Removes the request with `id` from `list`; the removed item, or null.
    static json take(json& list, const std::string& id) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)["id"] == id) {
                // Copied before the erase, which invalidates the iterator and destroys the
                // element.
                json item = *it;
                list.erase(it);
                return item;
            }
        }
        return nullptr;
    }

    json friend_message(const json& f) const {
        json m = {{"type", "friend"}, {"t", static_cast<double>(clock())}, {"steamId", f["steamId"]},
                  {"name", f["name"]}, {"online", f["online"]}};
        // The key is present for each friend, as null when there is no dino, so readers needn't
        // tell a missing key from an empty one.
        m["dino"] = f.contains("dino") ? f["dino"] : json(nullptr);
        return m;
    }

    Reply friends_list() const { return Reply::json(json{{"friends", friends}, {"incoming", incoming}, {"outgoing", outgoing}}.dump()); }

    Reply answer(const std::string& id, bool accept) {
        // The request leaves the list whether it is accepted or declined, so a second answer to
        // the same id ends in the 404 and can't add the friend twice.
        json item = take(incoming, id);
        if (item.is_null()) return error(404, "Không tìm thấy lời mời");
        if (accept) {
            // A new friend starts offline and without a "dino", which friend_message() then
            // reports as null.
            friends.push_back({{"steamId", item["steamId"]}, {"name", item["name"]}, {"avatar", item["avatar"]},
                               {"online", false}});
            if (announce) announce({friend_message(friends.back()).dump()});
        }
        return Reply::json("{}");
    }

    Reply cancel(const std::string& id) {
        if (!take(outgoing, id).is_null()) return Reply::json("{}");
        for (auto it = friends.begin(); it != friends.end(); ++it) {
            if ((*it)["steamId"] == id) {
                friends.erase(it);
                return Reply::json("{}");
            }
        }
        return error(404, "Không tìm thấy lời mời");
    }

    Reply save_card(const Request& r) {
        json body = json::parse(r.body, nullptr, false);
        if (!body.is_object()) return error(400, "Thẻ không hợp lệ");
        // Changes go into a copy that replaces the card only after each field has passed. A valid
        // team sent with a motto of 61 characters therefore answers 400 and leaves both as they
        // were.
        json next = card;
        for (auto [key, max] : {std::pair{"birth", 30}, {"team", 30}, {"motto", 60}}) {
            auto it = body.find(key);
            // A field that is absent keeps its old value, so a client may send just the ones it
            // changes.
            if (it == body.end()) continue;
            if (!it->is_string()) return error(400, "Thẻ không hợp lệ");
            if (code_points(it->get<std::string>()) > static_cast<std::size_t>(max)) {
                // The string_view makes this a comparison of text; two plain char pointers would
                // be compared by address.
                return error(400, std::string(key == std::string_view("motto") ? "Tuyên ngôn" : "Mỗi ô") +
                                      " tối đa " + std::to_string(max) + " ký tự");
            }
            next[key] = *it;
        }
        // Not validated like the texts: a value other than "dino", even one that isn't a string,
        // is stored as "steam".
        if (auto it = body.find("avatar"); it != body.end()) next["avatar"] = *it == "dino" ? "dino" : "steam";
        card = next;
        return Reply::json("{}");
    }

    // The weekly reset shifts time by three days so that week boundaries fall on multiples of
    // seven days, then shifts back. For now = 0 that gives (0 + 3) / 7 + 1 = 1 week, less 3 days:
    // day 4, Monday 1970-01-05.
    Reply quest_list() const {
        std::int64_t now = clock();
        // The next UTC midnight, strictly after `now`: at exactly midnight it is already the one a
        // day later.
        std::int64_t daily = (now / kDay + 1) * kDay;
        // Weeks turn on Monday 00:00 UTC; 1970-01-01 was a Thursday.
        std::int64_t weekly = ((now + 3 * kDay) / (7 * kDay) + 1) * (7 * kDay) - 3 * kDay;
        return Reply::json(json{{"quests", quests}, {"balance", wallet->balance()}, {"resetAt", {{"daily", daily}, {"weekly", weekly}}}}.dump());
    }

    Reply claim(const Request& r) {
        json body = json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("questId")) return error(400, "Thiếu nhiệm vụ");
        for (auto& q : quests) {
            if (q["id"] != body["questId"]) continue;
            // Tested before "done", because a claimed quest is done as well: q-grow answers 409,
            // while the unfinished q-drink answers 400.
            if (q["claimed"] == true) return error(409, "Đã nhận thưởng rồi");
            if (q["done"] != true) return error(400, "Nhiệm vụ chưa xong");
            // Marked under the same lock as the check above, so of two simultaneous claims only
            // one is paid.
            q["claimed"] = true;
            int reward = q["reward"];
            // Without an "exp" of its own a quest gives a tenth of its coins, halves rounded up:
            // q-hunt's 250 gives 255 / 10 = 25, and a reward of 125 would give 13.
            int exp = q.contains("exp") ? q["exp"].get<int>() : (reward + 5) / 10;
            wallet->add(reward);
            level->gain(exp);
            return Reply::json(json{{"reward", reward}, {"exp", exp}}.dump());
        }
        return error(404, "Không tìm thấy nhiệm vụ");
    }
};

// `wallet` must not be null, since the quest routes use it unchecked; a null `level` is replaced
// by a private one.
SocialApi::SocialApi(FakeService& service, const WebService& accounts, std::shared_ptr<Wallet> wallet, Clock clock,
                     std::shared_ptr<PlayerLevel> level)
    : state_(std::make_shared<State>()) {
    auto& s = *state_;
    s.level = level ? std::move(level) : std::make_shared<PlayerLevel>(kDemoPlayerLevel);
    s.accounts = &accounts;
    s.wallet = std::move(wallet);
    s.clock = std::move(clock);
    // Read once, so the ages of the demo requests are fixed at construction and grow as the clock
    // moves on.
    std::int64_t now = s.clock();
    s.friends = json::array({
        {{"steamId", "76561198000000011"}, {"name", "Lan Anh"}, {"avatar", nullptr}, {"online", true},
         {"dino", {{"class", "Tenontosaurus"}, {"growth", 0.82}}}},
        {{"steamId", "76561198000000012"}, {"name", "Quốc Bảo"}, {"avatar", nullptr}, {"online", true},
         {"dino", {{"class", "Carnotaurus"}, {"growth", 0.47}}}},
        {{"steamId", "76561198000000013"}, {"name", "Thảo Vy"}, {"avatar", nullptr}, {"online", false}},
        {{"steamId", "76561198000000014"}, {"name", "Đức Huy"}, {"avatar", nullptr}, {"online", false}},
    });
    s.incoming = json::array({
        {{"id", "fr-101"}, {"steamId", "76561198000000021"}, {"name", "Minh Châu"}, {"avatar", nullptr}, {"at", now - 12 * kMinute}},
        {{"id", "fr-102"}, {"steamId", "76561198000000022"}, {"name", "Hoàng Nam"}, {"avatar", nullptr}, {"at", now - 3 * kHour}},
    });
    s.outgoing = json::array({
        {{"id", "fr-201"}, {"steamId", "76561198000000031"}, {"name", "Khánh Linh"}, {"avatar", nullptr}, {"at", now - 40 * kMinute}},
    });
    // claim() looks at "done" and "claimed" and never compares progress with target, so these
    // values have to be kept consistent by hand.
    s.quests = json::array({
        {{"id", "q-hunt"}, {"period", "daily"}, {"label", "Săn mồi"}, {"blurb", "Hạ gục 3 con AI bất kỳ"},
         {"needsMod", false}, {"progress", 3}, {"target", 3}, {"reward", 250}, {"done", true}, {"claimed", false}},
        {{"id", "q-drink"}, {"period", "daily"}, {"label", "Giải khát"}, {"blurb", "Uống nước ở 2 hồ khác nhau"},
         {"needsMod", false}, {"progress", 1}, {"target", 2}, {"reward", 120}, {"exp", 15}, {"done", false}, {"claimed", false}},
        {{"id", "q-grow"}, {"period", "daily"}, {"label", "Lớn nhanh"}, {"blurb", "Tăng 5% trưởng thành"},
         {"needsMod", true}, {"progress", 5}, {"target", 5}, {"reward", 300}, {"exp", 40}, {"done", true}, {"claimed", true}},
        {{"id", "q-migrate"}, {"period", "weekly"}, {"label", "Đại di cư"}, {"blurb", "Thăm 4 vùng Migration"},
         {"needsMod", false}, {"progress", 2}, {"target", 4}, {"reward", 1500}, {"done", false}, {"claimed", false}},
        {{"id", "q-pack"}, {"period", "weekly"}, {"label", "Sống theo bầy"}, {"blurb", "Chơi 2 giờ trong party"},
         {"needsMod", false}, {"progress", 2}, {"target", 2}, {"reward", 1000}, {"exp", 120}, {"done", true}, {"claimed", false}},
    });

    // The routes hold the state weakly, so they don't keep it alive: once the SocialApi is
    // destroyed they answer 404. During a request the locked pointer keeps it until the handler
    // returns.
    std::weak_ptr<State> weak = state_;
    // Every route needs a session and runs under the lock.
    auto install = [&](std::string method, std::string path, std::function<Reply(State&, const Request&)> handler) {
        service.route(std::move(method), std::move(path), [weak, handler](const Request& r) {
            auto state = weak.lock();
            if (!state) return Reply::json("{}", 404);
            if (!state->signed_in(r)) return Reply::json("{}", 401);
            std::lock_guard g(state->lock);
            return handler(*state, r);
        });
    };
    install("GET", "/api/friends", [](State& st, const Request&) { return st.friends_list(); });
    // Paths carry the request's id, so each known id has its routes.
    for (const auto& list : {s.incoming, s.outgoing}) {
        for (const auto& item : list) {
            // Both lists get all three routes, and the State methods sort out the direction:
            // accepting the sent fr-201 finds nothing in `incoming` and answers 404. Routes stay
            // installed after a request is gone, which is how a repeated call reaches that answer
            // too.
            std::string id = item["id"];
            std::string base = "/api/friends/" + id;
            install("POST", base + "/accept", [id](State& st, const Request&) { return st.answer(id, true); });
            install("POST", base + "/decline", [id](State& st, const Request&) { return st.answer(id, false); });
            install("DELETE", base, [id](State& st, const Request&) { return st.cancel(id); });
        }
    }
    install("GET", "/api/me/card", [](State& st, const Request&) { return Reply::json(json{{"card", st.card}}.dump()); });
    install("PUT", "/api/me/card", [](State& st, const Request& r) { return st.save_card(r); });
    install("GET", "/api/me/level", [](State& st, const Request&) {
        auto now = st.level->get();
        return Reply::json(json{{"level", now.level}, {"into", now.into}, {"need", now.need()}}.dump());
    });
    install("GET", "/api/economy/quests", [](State& st, const Request&) { return st.quest_list(); });
    install("POST", "/api/economy/quests", [](State& st, const Request& r) { return st.claim(r); });
}

void SocialApi::on_new_friend(std::function<void(std::vector<std::string>)> announce) {
    std::lock_guard g(state_->lock);
    state_->announce = std::move(announce);
}

std::vector<std::string> SocialApi::friend_messages() const {
    std::lock_guard g(state_->lock);
    std::vector<std::string> out;
    for (const auto& f : state_->friends) out.push_back(state_->friend_message(f).dump());
    return out;
}

std::vector<std::string> SocialApi::friend_ids() const {
    std::lock_guard g(state_->lock);
    std::vector<std::string> out;
    for (const auto& f : state_->friends) out.push_back(f["steamId"].get<std::string>());
    return out;
}

// The seed is fixed, so two calls with the same count draw the same numbers and only the times
// move with `now`. Adding, removing or reordering a draw changes all the kills after it.
std::vector<std::string> demo_kills(std::int64_t now, int count) {
    static constexpr const char* kPlayers[] = {"Lan Anh", "Quốc Bảo", "Thảo Vy", "Đức Huy", "Minh Châu", "Gia Hân", "Tuấn Kiệt", "Bảo Ngọc"};
    static constexpr const char* kClasses[] = {"Carnotaurus", "Tenontosaurus", "Deinosuchus", "Pachycephalosaurus", "Herrerasaurus", "Stegosaurus", "Omniraptor"};
    // Repeats act as weights: four of the ten entries are "player", so about 40% of the kills have
    // a player as killer and each other cause about 10%.
    static constexpr const char* kCauses[] = {"player", "player", "player", "player", "ai", "fall", "drown", "bleed", "starve", "dehydrate"};
    Lcg rng{20261214u};
    std::vector<std::string> out;
    std::int64_t t = now - 2 * kMinute;
    // Stops at `count` or at one day back, whichever comes first. Gaps average about 7 minutes for
    // the first 60 kills and 12 after that, so the default 160 would need about 27 hours and the
    // list can end up shorter.
    for (int i = 0; i < count && t > now - kDay; ++i) {
        std::string cause = kCauses[rng.next(std::size(kCauses))];
        std::uint32_t victim_at = rng.next(std::size(kPlayers));
        json victim = {{"kind", "player"}, {"name", kPlayers[victim_at]},
                       {"class", kClasses[rng.next(std::size(kClasses))]}, {"growth", 0.3 + rng.next(70) / 100.0}};
        // Stays null for causes without a killer, such as a fall.
        json killer = nullptr;
        if (cause == "player") {
            // Another player: nobody kills themselves.
            std::uint32_t killer_at = (victim_at + 1 + rng.next(std::size(kPlayers) - 1)) % std::size(kPlayers);
            // The offset from the victim is 1 to 7 among 8 names, so it can't wrap round to the
            // victim: victim 6 with a draw of 3 gives (6 + 1 + 3) % 8 = 2.
            killer = {{"kind", "player"}, {"name", kPlayers[killer_at]},
                      {"class", kClasses[rng.next(std::size(kClasses))]}};
        } else if (cause == "ai") {
            killer = {{"kind", "ai"}, {"class", "Boar"}};
        }
        // Ids count down from `count` because the newest kill comes first, so a higher id is a
        // later kill.
        json kill = {{"type", "kill"}, {"id", "k-" + std::to_string(count - i)}, {"t", static_cast<double>(t)},
                     {"cause", cause}, {"killer", killer}, {"victim", victim}};
        if (rng.next(12) == 0) kill["battle"] = "b-1";
        out.push_back(kill.dump());
        // Busier evenings: shorter gaps in the last hours.
        t -= (i < 60 ? 4 : 9) * kMinute + rng.next(6 * kMinute);
    }
    return out;
}

std::string demo_server(std::int64_t now) {
    return json{{"type", "server"}, {"t", static_cast<double>(now)}, {"name", "Orvane #1 · Gateway"}, {"online", 87},
                {"maxPlayers", 120}, {"map", "Gateway"}, {"reachable", true}}
        .dump();
}

}  // namespace orvane::fake
