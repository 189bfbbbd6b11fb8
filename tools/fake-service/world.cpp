/*
 * Simulates a player and the people around them walking the map, and reports it as batches of JSON
 * messages. step() works out positions, vitals and AI zones from the tick number, not from the
 * tick before. start() runs a thread that calls step() for 0, 1, 2 and so on and hands each batch
 * to `send`; stop() ends that thread and joins it. `lock_` guards the stopping flag, which `wake_`
 * signals, and isn't held while a batch is built or sent.
 */
#include "world.hpp"

#include "overlay_demo.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

namespace orvane::fake {

namespace {

using Json = nlohmann::ordered_json;

// The game's map projection (world units to map coordinates), run backwards: the world is laid
// out on the map and sent in world units, as the game reports them.
constexpr double kScaleX = 8.99283152195387e-7;
constexpr double kScaleY = 8.960590186371682e-7;
constexpr double kOriginX = 0.45413655923803525;
constexpr double kOriginY = 0.5439068919132213;
constexpr double kUnitsPerMetre = 100;
constexpr double kTickSeconds = std::chrono::duration<double>(World::kTick).count();

struct MapPoint {
    double x;
    double y;
};

struct Place {
    double x;    // world units
    double y;
    double yaw;  // degrees, 0 along +x, growing towards +y
};

// A closed walk through map points at a steady speed.
class Loop {
public:
    Loop(std::vector<MapPoint> points, double metres_per_second) : speed_(metres_per_second * kUnitsPerMetre) {
        // Corners are kept in world units: map x 0.47 becomes (0.47 - 0.45414) / 8.9928e-7, about
        // 17,640 units or 176 m.
        for (auto p : points) corners_.push_back({(p.x - kOriginX) / kScaleX, (p.y - kOriginY) / kScaleY});
        for (std::size_t i = 0; i < corners_.size(); ++i) {
            auto [ax, ay] = corners_[i];
            // The modulo joins the last corner to the first, so length_ includes the closing leg
            // that at() also walks.
            auto [bx, by] = corners_[(i + 1) % corners_.size()];
            length_ += std::hypot(bx - ax, by - ay);
        }
    }

    // A circle of `corners` points, walked clockwise on the map, or anticlockwise.
    static Loop circle(MapPoint centre, double radius, int corners, double metres_per_second, bool clockwise = true) {
        std::vector<MapPoint> points;
        for (int i = 0; i < corners; ++i) {
            // Corner i lies i/corners of a turn from the +x side, so 12 corners are 30 degrees
            // apart. The walk follows the straight chords between them.
            double a = (clockwise ? 1 : -1) * 2 * std::numbers::pi * i / corners;
            points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
        }
        return Loop(std::move(points), metres_per_second);
    }

    // Where the walker is after `seconds`, `behind_m` metres back along the loop.
    Place at(double seconds, double behind_m = 0) const {
        // Distance along the loop, folded into one lap. fmod keeps the sign of its first argument,
        // so a walker behind the first corner comes out negative: 150 m back at time 0 is -15000
        // units and becomes length_ - 15000.
        double s = std::fmod(seconds * speed_ - behind_m * kUnitsPerMetre, length_);
        if (s < 0) s += length_;
        // Legs are taken off until the rest falls within one: 130 units over legs of 100 and 80
        // ends 30 into the second, f = 0.375. The index wraps, so a remainder that rounding leaves
        // past the last leg goes on at the first. There must be at least one corner.
        for (std::size_t i = 0;; i = (i + 1) % corners_.size()) {
            auto [ax, ay] = corners_[i];
            auto [bx, by] = corners_[(i + 1) % corners_.size()];
            double leg = std::hypot(bx - ax, by - ay);
            // A leg between two equal points has no length; it is taken with f = 0 to avoid a
            // division by zero.
            if (s <= leg || leg == 0) {
                double f = leg == 0 ? 0 : s / leg;
                return {ax + (bx - ax) * f, ay + (by - ay) * f, std::atan2(by - ay, bx - ax) * 180 / std::numbers::pi};
            }
            s -= leg;
        }
    }

private:
    std::vector<std::pair<double, double>> corners_;
    double speed_;
    double length_ = 0;
};

Json position(const Place& p) {
    return Json{{"x", p.x}, {"y", p.y}, {"z", 4200.0}, {"yaw", p.yaw}};
}

Json pair(double current, double maximum) {
    return Json::array({current, maximum});
}

// The people around the player. Steam ids follow the default player's.
struct Person {
    std::string_view steam_id;
    std::string_view name;
    std::string_view dino;
    double growth;
};

constexpr Person kLinh{"76561198000000002", "Linh", "Pachycephalosaurus", 0.74};
constexpr Person kMinh{"76561198000000003", "Minh", "Tenontosaurus", 1.0};
constexpr Person kHa{"76561198000000004", "Hà", "Tenontosaurus", 0.55};
constexpr Person kQuan{"76561198000000005", "Quân", "Carnotaurus", 0.9};
constexpr Person kTu{"76561198000000006", "Tú", "Dryosaurus", 0.81};
constexpr std::string_view kClanColor = "#e58bd5";
// Stands in both the player's `group` and the `party` message, so the two name the same party.
constexpr std::int64_t kPartyId = 7;

// Mixes units: the centre is in map coordinates, which step() converts, and the radius in metres,
// which is sent as it is.
struct AiZoneSpot {
    std::string_view name;
    MapPoint centre;
    double radius_m;
    std::array<std::string_view, 2> species;
};

// Cycled: the k-th zone to open is kAiZones[k % size].
constexpr std::array<AiZoneSpot, 5> kAiZones{{
    {"Hang Rừng Rậm", {0.535, 0.445}, 180, {"Dryosaurus", "Beipiaosaurus"}},
    {"Đầm Lầy Bắc", {0.455, 0.385}, 240, {"Deinosuchus", "Tenontosaurus"}},
    {"Bãi Đá Trung Tâm", {0.5, 0.47}, 150, {"Hypsilophodon", "Dryosaurus"}},
    {"Suối Đông", {0.565, 0.405}, 200, {"Pachycephalosaurus", "Omniraptor"}},
    {"Thung Lũng Sương", {0.475, 0.43}, 260, {"Stegosaurus", "Ceratosaurus"}},
}};

// The player and Minh must walk the same loop for one to follow the other. It is built at the
// first call, just once even with several threads.
const Loop& player_loop() {
    static const Loop loop({{0.47, 0.40}, {0.52, 0.39}, {0.55, 0.42}, {0.53, 0.46}, {0.48, 0.46}, {0.46, 0.43}}, 12);
    return loop;
}

std::string text(const Json& j) {
    return j.dump();
}

}  // namespace

World::World(WorldPlayer me, double epoch_ms, Roster roster) : me_(std::move(me)), epoch_ms_(epoch_ms), roster_(std::move(roster)) {}

// The thread uses this object, and destroying a joinable std::thread would terminate the program,
// so it is ended first.
World::~World() {
    stop();
}

// Builds the batch of tick n; the roster callback runs on the calling thread. Tick 0 is a full
// one, so a run begins with the complete picture.
std::vector<std::string> World::step(std::uint64_t n) const {
    // Built once and shared by all worlds. The radius is in map units: 0.012 is about 13,300 world
    // units, or 133 m.
    static const Loop linh = Loop::circle({0.51, 0.44}, 0.012, 12, 8);
    static const Loop ha = Loop::circle({0.49, 0.405}, 0.008, 10, 6, false);
    static const Loop tu = Loop::circle({0.53, 0.40}, 0.015, 14, 10);

    // Multiplied out from n and not summed, so no rounding error builds up over a long run.
    const double seconds = static_cast<double>(n) * kTickSeconds;
    const double t = epoch_ms_ + seconds * 1000;
    const bool full = n % kFullEvery == 0;
    std::vector<std::string> out;

    // The player: the whole state now and then, the game's short update every tick.
    Place me = player_loop().at(seconds);
    // Swings between 25 and 95 with a period of 2 pi x 20, about 126 s; health runs between 760
    // and 880 over about 283 s.
    double stamina = 60 + 35 * std::sin(seconds / 20);
    double health = 820 + 60 * std::sin(seconds / 45);
    Json injury{{"fractured", false}, {"bleeding", 0.0}};
    if (full) {
        Json objectives{{"sanctuary", true},      {"bornFromEgg", false},         {"perfectDiet", true},
                        {"greatMigration", false}, {"migration", 1},               {"patrol", 3},
                        {"notInfertile", true},    {"noMuscleSpasms", true},       {"raiseJuvenile", false},
                        {"migrationZones", Json::array({"NE Cape"})},
                        {"patrolZones", Json::array({"Center Jungle", "Pits", "Swamps"})}};
        Json dino{{"class", "Tenontosaurus"}, {"growth", 0.62},  {"elder", false},
                  {"prime", false},           {"sex", "F"},      {"mutations", Json::array({"Hemomania", "Reinforced Tendons"})},
                  {"primeObjectives", objectives}};
        Json vitals{{"health", pair(health, 1000)},
                    {"stamina", pair(stamina, 100)},
                    {"hunger", pair(72, 100)},
                    {"thirst", pair(58, 100)},
                    {"bone", pair(100, 100)},
                    {"blood", pair(100, 100)},
                    {"oxygen", pair(100, 100)},
                    {"nutrients", Json{{"protein", pair(64, 100)}, {"carbs", pair(81, 100)}, {"lipids", pair(47, 100)}}}};
        out.push_back(text(Json{{"type", "player"},
                                {"t", t},
                                {"steamId", me_.steam_id},
                                {"name", me_.name},
                                {"online", true},
                                {"dino", dino},
                                {"pos", position(me)},
                                {"vitals", vitals},
                                {"injury", injury},
                                {"group", Json{{"id", kPartyId}, {"leader", false}}}}));
    } else {
        // Leaves out what stays the same between full ticks. Health, stamina and injury come from
        // the same values as in the full message, so the two forms agree.
        out.push_back(text(Json{{"type", "pos"},
                                {"t", t},
                                {"steamId", me_.steam_id},
                                {"pos", position(me)},
                                {"health", pair(health, 1000)},
                                {"stamina", pair(stamina, 100)},
                                {"injury", injury}}));
    }

    // Friends and party: Minh leads the party and walks the player's loop 150 m behind.
    auto dino = [](const Person& p) { return Json{{"class", p.dino}, {"growth", p.growth}}; };
    // A null `at` means offline: `dino` and `pos` are then sent as JSON null and not left out.
    auto friend_message = [&](const Person& p, const Place* at) {
        return text(Json{{"type", "friend"},
                         {"t", t},
                         {"steamId", p.steam_id},
                         {"name", p.name},
                         {"online", at != nullptr},
                         {"dino", at ? dino(p) : Json()},
                         {"pos", at ? position(*at) : Json()}});
    };
    auto mate_message = [&](const Person& p, const Place& at, bool leader) {
        return text(Json{{"type", "mate"},
                         {"t", t},
                         {"steamId", p.steam_id},
                         {"name", p.name},
                         {"online", true},
                         {"leader", leader},
                         {"dino", dino(p)},
                         {"pos", position(at)}});
    };
    Place linh_at = linh.at(seconds);
    // At 12 m/s, 150 m puts Minh where the player was 12.5 s earlier.
    Place minh_at = player_loop().at(seconds, 150);
    Place ha_at = ha.at(seconds);
    Place tu_at = tu.at(seconds);
    if (full) {
        // The whole roster: a friend the list leaves out is forgotten by the pages.
        Json ids = Json::array({kLinh.steam_id, kMinh.steam_id, kQuan.steam_id});
        // These ids go after the three fixed ones, and one already listed is skipped, so none
        // appears twice.
        if (roster_) {
            for (auto& id : roster_()) {
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
            }
        }
        out.push_back(text(Json{{"type", "friends"}, {"ids", ids}}));
        out.push_back(friend_message(kQuan, nullptr));
        // The leader's route: two points ahead on the loop.
        out.push_back(text(Json{{"type", "party"},
                                {"t", t},
                                {"id", kPartyId},
                                {"leader", kMinh.steam_id},
                                {"members", Json::array({me_.steam_id, kMinh.steam_id, kHa.steam_id})},
                                {"route", Json::array({Json{{"x", 0.545}, {"y", 0.43}}, Json{{"x", 0.5}, {"y", 0.465}}})}}));
        // The clan id and colour are repeated in the `clanmate` message below and must match
        // there.
        out.push_back(text(Json{{"type", "clan"},
                                {"id", "c-12"},
                                {"tag", "RỪNG"},
                                {"color", kClanColor},
                                {"ids", Json::array({me_.steam_id, kTu.steam_id})}}));
    }
    out.push_back(friend_message(kLinh, &linh_at));
    // Minh is both a friend and a party member, so two messages carry the one position.
    out.push_back(friend_message(kMinh, &minh_at));
    out.push_back(mate_message(kMinh, minh_at, true));
    out.push_back(mate_message(kHa, ha_at, false));
    out.push_back(text(Json{{"type", "clanmate"},
                            {"t", t},
                            {"steamId", kTu.steam_id},
                            {"name", kTu.name},
                            {"online", true},
                            {"dino", dino(kTu)},
                            {"pos", position(tu_at)},
                            {"clanId", "c-12"},
                            {"color", kClanColor},
                            {"role", "member"}}));

    // AI zones: the k-th opens at tick k x kZoneEvery and closes kZoneOpenTicks later.
    auto tick_ms = [&](std::uint64_t tick) { return epoch_ms_ + static_cast<double>(tick) * kTickSeconds * 1000; };
    Json open = Json::array();
    bool changed = full;
    // The first zone still open, found without walking through all the closed ones. Were
    // kZoneEvery 4 and kZoneOpenTicks 10, tick 18 would give (18 - 10) / 4 + 1 = 3: zone 2 closes
    // at 18 and zone 3 at 22. The test on n keeps the unsigned subtraction from wrapping.
    std::uint64_t first = n >= kZoneOpenTicks ? (n - kZoneOpenTicks) / kZoneEvery + 1 : 0;
    for (std::uint64_t k = first; k * kZoneEvery <= n; ++k) {
        const AiZoneSpot& spot = kAiZones[k % kAiZones.size()];
        std::uint64_t opened = k * kZoneEvery;
        std::uint64_t closes = opened + kZoneOpenTicks;
        if (closes <= n) continue;
        std::string id = "ai-" + std::to_string(k);
        Json species = Json::array({spot.species[0], spot.species[1]});
        // A zone is announced once, in its opening tick, ahead of the list that includes it.
        if (opened == n) {
            changed = true;
            out.push_back(text(Json{{"type", "aizone-open"},
                                    {"t", t},
                                    {"id", id},
                                    {"name", spot.name},
                                    {"species", species},
                                    {"closesAt", tick_ms(closes)}}));
        }
        open.push_back(Json{{"id", id},
                            {"name", spot.name},
                            {"center", Json::array({(spot.centre.x - kOriginX) / kScaleX, (spot.centre.y - kOriginY) / kScaleY, 3900.0})},
                            {"radiusM", spot.radius_m},
                            {"openedAt", tick_ms(opened)},
                            {"closesAt", tick_ms(closes)},
                            {"alive", 6},
                            {"cap", 12},
                            {"big", 1},
                            {"species", species}});
    }
    // A closing zone has no message of its own here, so the list without it must go out. In the
    // example above, tick 18 gives (18 - 10) % 4 = 0.
    if (n >= kZoneOpenTicks && (n - kZoneOpenTicks) % kZoneEvery == 0) changed = true;  // one just closed
    if (changed) out.push_back(text(Json{{"type", "aizones"}, {"t", t}, {"zones", open}, {"next", Json::array()}}));
    for (auto& message : overlay_demo_messages(n, epoch_ms_, me_.steam_id)) out.push_back(std::move(message));
    return out;
}

// Begins again at tick 0 after ending a former run, since assigning to a joinable std::thread
// would terminate the program. `pace` is the real time between batches; the times in the messages
// still advance by kTick, so a shorter pace plays the same run faster.
void World::start(Send send, std::chrono::milliseconds pace) {
    stop();
    {
        std::lock_guard g(lock_);
        stopping_ = false;
    }
    thread_ = std::thread([this, pace, send = std::move(send)] {
        auto due = std::chrono::steady_clock::now();
        for (std::uint64_t n = 0;; ++n) {
            {
                std::unique_lock g(lock_);
                // The wait returns the flag, so a time-out means that the tick is due. The block
                // ends here to give up the lock before step() and send(), which lets stop() set
                // the flag meanwhile.
                if (wake_.wait_until(g, due, [this] { return stopping_; })) return;
            }
            std::vector<std::string> messages = step(n);
            send(messages);
            // Counted from the last due time and not from now, so a slow send doesn't shift the
            // schedule: at a pace of 100 ms, after a first send of 250 ms, ticks 1 and 2 follow
            // without a wait and tick 3 can be on time again.
            due += pace;
        }
    });
}

// Returns once the thread has ended, which includes a send in progress; `send` must therefore not
// call it, as a thread can't join itself. It may be called again, or with no thread started.
void World::stop() {
    {
        std::lock_guard g(lock_);
        // Set under the lock, so that the thread can't miss the wake-up between testing the flag
        // and going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace orvane::fake
