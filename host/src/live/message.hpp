/*
 * Declares the plain values that live messages decode into, gathered in the variant LiveMessage,
 * whose active alternative tells which kind arrived. A message struct carries its "type" text in
 * json_tag; nested records such as Dino or Actor have no tag and appear inside the messages.
 * Reading and writing both go by json_fields(), so a member left out of that table keeps its
 * initializer and is not written, although the defaulted == still compares it. Enumerations travel
 * as text through EnumTexts, where a value's number is its index, so enumerators and texts must
 * stand in the same order. The values share no state and can be copied and compared freely.
 */
#pragma once
// The live message model: every message the web service pushes on the live socket is one JSON
// object whose "type" member names one of the 18 kinds below.
//
// Each kind and each nested record is a plain value that owns its texts, lists and records, and
// is declared once as a field table (json_record.hpp): key, value type, mark and default. The
// codec (message_codec.hpp) reads and writes them by these tables and nothing else.
//
// Members are named by their JSON keys; `class` is `class_` everywhere. Fields stand in
// declaration order, which is the order they are written in, after "type".
//
// Marks, as the tables spell them:
//   .required()        a message without the key fails
//   (no mark)          the key may be missing and then holds the member's initializer; null fails
//   std::optional<T>   missing or null is none, written as null
//   .omit_when_none()  none is left out of the output instead
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json_record.hpp"
#include "core/json_value.hpp"

namespace orvane {

// --- Enumerations ---------------------------------------------------------------------------

enum class Sex : std::uint8_t { M, F };
// The enumerators count from 0 and serve as indexes into EnumTexts<ActorKind>, so a new one needs
// its text at the same position there.
enum class ActorKind : std::uint8_t { player, ai, env };
// `unknown` must stay last: kill_cause_from_text stops its search one entry early and returns it
// for whatever did not match. A new cause goes in before it, with its text at the same index and
// the array size raised by one.
enum class KillCause : std::uint8_t {
    player,
    ai,
    fall,
    drown,
    bleed,
    venom,
    starve,
    dehydrate,
    suicide,
    unstuck,
    admin,
    garage,
    unknown,
};
// Has no catch-all value, unlike KillCause. The fields of this type are optional, so a message
// that gives no zone holds none rather than a made-up `head`, which is the value 0.
enum class BoneZone : std::uint8_t { head, body, legs };

}  // namespace orvane

// This specialization and the three after it must be declared before the code that looks the texts
// up, namely the conversion functions below and the field tables with members of these types. That
// is why they stand between the enumerations and the records.
template <>
struct orvane::json::EnumTexts<orvane::Sex> {
    // The text in the message is the single capital letter, and the lookup is exact, so "m" finds
    // no entry.
    static constexpr std::array<std::string_view, 2> texts{"M", "F"};
};
template <>
struct orvane::json::EnumTexts<orvane::ActorKind> {
    // Position is meaning here: "env" is entry 2 and ActorKind::env is 2. Swapping two texts would
    // still compile and would silently exchange the kinds in both directions.
    static constexpr std::array<std::string_view, 3> texts{"player", "ai", "env"};
};
// Total: any text that is not one of the first twelve reads as "unknown".
template <>
struct orvane::json::EnumTexts<orvane::KillCause> {
    // Line breaks in the list mean nothing; count through them when adding a text. Entry 4 is
    // "bleed" and KillCause::bleed is 4, entry 12 is "unknown" and KillCause::unknown is 12.
    static constexpr std::array<std::string_view, 13> texts{
        "player", "ai",      "fall",    "drown", "bleed",  "venom",  "starve",
        "dehydrate", "suicide", "unstuck", "admin", "garage", "unknown"};
    // Keep this equal to what kill_cause_from_text returns, so that a cause read through the table
    // and one read by that function agree.
    static constexpr orvane::KillCause fallback = orvane::KillCause::unknown;
};
template <>
struct orvane::json::EnumTexts<orvane::BoneZone> {
    // The array size is written out, so more texts than it allows fail to compile, but fewer leave
    // empty texts at the end. Such an entry would make enum_from_text accept an empty text as a
    // value, so raise the size and add the text together.
    static constexpr std::array<std::string_view, 3> texts{"head", "body", "legs"};
};

namespace orvane {

// Text of an enumeration value (empty for a value outside its table).
template <json::TextEnum E>
constexpr std::string_view enum_text(E value) {
    // The underlying type of the enumerations here is unsigned, so the index cannot be negative
    // and one upper bound is enough.
    const auto i = static_cast<std::size_t>(value);
    const auto& texts = json::EnumTexts<E>::texts;
    // A value forced in by a cast is caught here: static_cast<Sex>(5) gives index 5, which is not
    // below 2, and the result is an empty view instead of a read past the array. A returned text
    // points into static storage and stays valid for the whole run.
    return i < texts.size() ? texts[i] : std::string_view{};
}

// Exact, case-sensitive; every unlisted text (also "Fall" or "") is `unknown`.
constexpr KillCause kill_cause_from_text(std::string_view text) {
    const auto& texts = json::EnumTexts<KillCause>::texts;
    // The bound leaves out the last entry, "unknown", since the return after the loop yields that
    // value anyway. With 13 texts the indexes 0 to 11 are compared.
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
        // The index becomes the enumerator: "fall" matches at 2, and KillCause 2 is `fall`.
        if (texts[i] == text) return static_cast<KillCause>(i);
    }
    // There is no way to tell from the result whether the text said "unknown" or was something
    // unlisted; a caller that needs the difference must look at the text itself.
    return KillCause::unknown;
}

// Exact, case-sensitive; none for a text outside the table.
template <json::TextEnum E>
constexpr std::optional<E> enum_from_text(std::string_view text) {
    // E cannot be deduced from a text, so callers name it, as the two wrappers below do. For
    // KillCause this function ignores the table's fallback: "Fall" gives none here but `unknown`
    // from kill_cause_from_text.
    const auto& texts = json::EnumTexts<E>::texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The first match wins, so a text listed twice would never yield the later value.
        if (texts[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}
// Fixes E for callers that hold just a text. With "ai" the search matches at index 1 and returns
// ActorKind::ai; with "AI" it returns none.
constexpr std::optional<ActorKind> actor_kind_from_text(std::string_view text) {
    return enum_from_text<ActorKind>(text);
}
// A plain none is returned for a bad text, not Sex::M, even though M is the value 0 and the
// initializer in Dino.
constexpr std::optional<Sex> sex_from_text(std::string_view text) { return enum_from_text<Sex>(text); }

// [current, maximum]
using Pair = std::array<double, 2>;

// --- Player state -----------------------------------------------------------------------------

// A dinosaur's place in the world. `nx`, `ny` are its place on the map image (0..1 from the
// left and from the top); reading always recomputes them from `x` and `y`.
struct Position {
    // World coordinates, the source from which the place on the map is derived. Code that moves a
    // Position by hand must also update `nx` and `ny`, because assigning here recomputes nothing.
    double x = 0;
    double y = 0;
    double z = 0;
    double yaw = 0;
    // Part of the comparison too: a Position built by hand with these left at 0 differs from the
    // same place after reading, where they hold the computed values.
    double nx = 0;
    double ny = 0;

    static constexpr auto json_fields() {
        using R = Position;
        // `nx` and `ny` carry no mark because a sender need not supply them. They are still listed
        // so that they are written out for whoever receives the message.
        return json::fields(json::field("x", &R::x).required(), json::field("y", &R::y).required(),
                            json::field("z", &R::z).required(), json::field("yaw", &R::yaw).required(),
                            json::field("nx", &R::nx), json::field("ny", &R::ny));
    }
    bool operator==(const Position&) const = default;
};

// Each objective has its own optional, so three states stay apart: true, false and not reported.
// An empty object is therefore a valid record with all members none, and it is written back as an
// empty object, which differs from a Dino whose primeObjectives is none.
struct PrimeObjectives {
    std::optional<bool> sanctuary;
    std::optional<bool> bornFromEgg;
    std::optional<bool> perfectDiet;
    std::optional<bool> greatMigration;
    // A number, not a flag, and separate from greatMigration above. Being optional, a reported 0
    // stays distinct from no report; value_or(0) would merge the two.
    std::optional<std::uint32_t> migration;
    std::optional<std::uint32_t> patrol;
    std::optional<bool> notInfertile;
    std::optional<bool> noMuscleSpasms;
    std::optional<bool> raiseJuvenile;
    std::optional<bool> speciesBonus;
    // An optional list, unlike Dino::mutations: an empty list sent by the service is kept and
    // written as [], while an absent one is none and is left out.
    std::optional<std::vector<std::string>> migrationZones;
    std::optional<std::vector<std::string>> patrolZones;
    std::optional<std::uint32_t> completed;

    static constexpr auto json_fields() {
        using R = PrimeObjectives;
        // All the keys are left out when none, so a record holding just completed = 3 is written
        // as that one key. An explicit null is read as none as well, and therefore disappears from
        // the output.
        return json::fields(json::field("sanctuary", &R::sanctuary).omit_when_none(),
                            json::field("bornFromEgg", &R::bornFromEgg).omit_when_none(),
                            json::field("perfectDiet", &R::perfectDiet).omit_when_none(),
                            json::field("greatMigration", &R::greatMigration).omit_when_none(),
                            json::field("migration", &R::migration).omit_when_none(),
                            json::field("patrol", &R::patrol).omit_when_none(),
                            json::field("notInfertile", &R::notInfertile).omit_when_none(),
                            json::field("noMuscleSpasms", &R::noMuscleSpasms).omit_when_none(),
                            json::field("raiseJuvenile", &R::raiseJuvenile).omit_when_none(),
                            json::field("speciesBonus", &R::speciesBonus).omit_when_none(),
                            json::field("migrationZones", &R::migrationZones).omit_when_none(),
                            json::field("patrolZones", &R::patrolZones).omit_when_none(),
                            json::field("completed", &R::completed).omit_when_none());
    }
    bool operator==(const PrimeObjectives&) const = default;
};

struct Dino {
    // The trailing underscore is needed because `class` is a C++ keyword; the key in the table
    // below has none.
    std::string class_;
    double growth = 0;
    bool elder = false;
    bool prime = false;
    // M merely gives a hand-built record a defined value. A message must bring the key, so a
    // decoded Dino never has its sex from this initializer.
    Sex sex = Sex::M;
    // A message without the key gives an empty list, which is then written as []. Null is not
    // accepted in its place.
    std::vector<std::string> mutations;
    // Palette slot -> colour, passed on unchecked; of a repeated key the later wins; written in
    // key order.
    std::optional<std::map<std::string, std::string>> skin;
    // Nested optionals: none here means that no objectives were sent at all, whereas a present
    // record may still have none in single members.
    std::optional<PrimeObjectives> primeObjectives;

    static constexpr auto json_fields() {
        using R = Dino;
        return json::fields(json::field("class", &R::class_).required(),
                            json::field("growth", &R::growth).required(),
                            json::field("elder", &R::elder).required(), json::field("prime", &R::prime).required(),
                            json::field("sex", &R::sex).required(), json::field("mutations", &R::mutations),
                            json::field("skin", &R::skin).omit_when_none(),
                            json::field("primeObjectives", &R::primeObjectives).omit_when_none());
    }
    bool operator==(const Dino&) const = default;
};

struct Nutrients {
    // The braces set both numbers to zero. Without them a default-initialized record would hold
    // indeterminate values, since std::array does not initialize doubles by itself.
    Pair protein{};
    Pair carbs{};
    Pair lipids{};

    static constexpr auto json_fields() {
        using R = Nutrients;
        return json::fields(json::field("protein", &R::protein).required(),
                            json::field("carbs", &R::carbs).required(),
                            json::field("lipids", &R::lipids).required());
    }
    bool operator==(const Nutrients&) const = default;
};

// The five leading pairs must be present and the remaining members may be none, so check those
// before reading them. A missing blood is none, not the pair [0, 0], which would look like a real
// reading.
struct Vitals {
    // A default-built pair has the maximum 0, so code that turns current and maximum into a share
    // must handle a zero divisor. For [150, 200] the share is 150 / 200 = 0.75.
    Pair health{};
    Pair stamina{};
    Pair hunger{};
    Pair thirst{};
    Pair bone{};
    std::optional<Pair> blood;
    std::optional<Pair> oxygen;
    std::optional<BoneZone> boneZone;
    // All or nothing: if the object is present, its three pairs are required, so a partial one
    // makes the message fail rather than leaving zeros in it.
    std::optional<Nutrients> nutrients;

    static constexpr auto json_fields() {
        using R = Vitals;
        return json::fields(json::field("health", &R::health).required(),
                            json::field("stamina", &R::stamina).required(),
                            json::field("hunger", &R::hunger).required(),
                            json::field("thirst", &R::thirst).required(), json::field("bone", &R::bone).required(),
                            json::field("blood", &R::blood).omit_when_none(),
                            json::field("oxygen", &R::oxygen).omit_when_none(),
                            json::field("boneZone", &R::boneZone).omit_when_none(),
                            json::field("nutrients", &R::nutrients).omit_when_none());
    }
    bool operator==(const Vitals&) const = default;
};

// Shared by Player and Pos, which both require it; a change to this table changes the form of both
// kinds.
struct Injury {
    bool fractured = false;
    // A number, not a flag like Damage::bleed. It is required, so 0 is a value that was sent,
    // while bleedPct may be none.
    double bleeding = 0;
    std::optional<double> bleedPct;
    std::optional<bool> clogged;

    static constexpr auto json_fields() {
        using R = Injury;
        return json::fields(json::field("fractured", &R::fractured).required(),
                            json::field("bleeding", &R::bleeding).required(),
                            json::field("bleedPct", &R::bleedPct).omit_when_none(),
                            json::field("clogged", &R::clogged).omit_when_none());
    }
    bool operator==(const Injury&) const = default;
};

// The in-game group.
struct Group {
    // Signed 64-bit, the same type as Party::id, though that one is optional because a party
    // message can come without an id.
    std::int64_t id = 0;
    bool leader = false;

    static constexpr auto json_fields() {
        using R = Group;
        return json::fields(json::field("id", &R::id).required(), json::field("leader", &R::leader).required());
    }
    bool operator==(const Group&) const = default;
};

// The fullest kind: apart from `group`, every key is required, and the same holds for the required
// keys inside the nested records. One absent key deep down, such as pos.yaw, therefore fails the
// whole message.
struct Player {
    static constexpr std::string_view json_tag = "player";
    double t = 0;
    std::string steamId;
    std::string name;
    bool online = false;
    Dino dino;
    Position pos;
    Vitals vitals;
    Injury injury;
    // None is left out of the output, so a receiver must treat the absent key as no group and not
    // wait for a null.
    std::optional<Group> group;

    static constexpr auto json_fields() {
        using R = Player;
        return json::fields(json::field("t", &R::t).required(), json::field("steamId", &R::steamId).required(),
                            json::field("name", &R::name).required(), json::field("online", &R::online).required(),
                            json::field("dino", &R::dino).required(), json::field("pos", &R::pos).required(),
                            json::field("vitals", &R::vitals).required(),
                            json::field("injury", &R::injury).required(),
                            json::field("group", &R::group).omit_when_none());
    }
    bool operator==(const Player&) const = default;
};

// Carries a part of what Player does: position, health, stamina and injury. It has no name, dino,
// hunger, thirst or nutrients, so a consumer that updates a stored Player from it must match by
// steamId and keep those members as they were.
struct Pos {
    static constexpr std::string_view json_tag = "pos";
    double t = 0;
    std::string steamId;
    Position pos;
    Pair health{};
    Pair stamina{};
    Injury injury;
    // Optional here but required in Vitals. When applying this message to stored vitals, overwrite
    // the bone pair only if this holds a value.
    std::optional<Pair> bone;
    std::optional<Pair> blood;
    std::optional<Pair> oxygen;
    std::optional<BoneZone> boneZone;

    static constexpr auto json_fields() {
        using R = Pos;
        return json::fields(json::field("t", &R::t).required(), json::field("steamId", &R::steamId).required(),
                            json::field("pos", &R::pos).required(), json::field("health", &R::health).required(),
                            json::field("stamina", &R::stamina).required(),
                            json::field("injury", &R::injury).required(),
                            json::field("bone", &R::bone).omit_when_none(),
                            json::field("blood", &R::blood).omit_when_none(),
                            json::field("oxygen", &R::oxygen).omit_when_none(),
                            json::field("boneZone", &R::boneZone).omit_when_none());
    }
    bool operator==(const Pos&) const = default;
};

// --- Friends and party mates ------------------------------------------------------------------

// The short form of a dinosaur.
struct FriendDino {
    std::string class_;
    double growth = 0;

    static constexpr auto json_fields() {
        using R = FriendDino;
        return json::fields(json::field("class", &R::class_).required(),
                            json::field("growth", &R::growth).required());
    }
    bool operator==(const FriendDino&) const = default;
};

struct Friend {
    static constexpr std::string_view json_tag = "friend";
    double t = 0;
    std::string steamId;
    std::string name;
    bool online = false;
    // None is written as null, since the table below does not mark it to be left out. A message
    // with just t, steamId, name and online comes out again with "dino": null and "pos": null
    // added.
    std::optional<FriendDino> dino;
    // None says the place is not given. A default Position in its stead would be the world origin,
    // a real point.
    std::optional<Position> pos;

    static constexpr auto json_fields() {
        using R = Friend;
        return json::fields(json::field("t", &R::t).required(), json::field("steamId", &R::steamId).required(),
                            json::field("name", &R::name).required(), json::field("online", &R::online).required(),
                            json::field("dino", &R::dino), json::field("pos", &R::pos));
    }
    bool operator==(const Friend&) const = default;
};

// Carries ids without a time: this kind and Clan have no `t`, so generic code over LiveMessage
// cannot read kind.t for all alternatives.
struct Friends {
    static constexpr std::string_view json_tag = "friends";
    // Required, so an empty list has to be sent as [] to be accepted. In Clan the key of the same
    // name may be absent.
    std::vector<std::string> ids;

    static constexpr auto json_fields() { return json::fields(json::field("ids", &Friends::ids).required()); }
    bool operator==(const Friends&) const = default;
};

struct Mate {
    static constexpr std::string_view json_tag = "mate";
    double t = 0;
    std::string steamId;
    std::string name;
    bool online = false;
    // The one plain value here whose key may be absent, in which case the mate reads as not
    // leading. It is written in any case, so the output shows false explicitly.
    bool leader = false;
    std::optional<FriendDino> dino;
    std::optional<Position> pos;

    static constexpr auto json_fields() {
        using R = Mate;
        return json::fields(json::field("t", &R::t).required(), json::field("steamId", &R::steamId).required(),
                            json::field("name", &R::name).required(), json::field("online", &R::online).required(),
                            json::field("leader", &R::leader), json::field("dino", &R::dino),
                            json::field("pos", &R::pos));
    }
    bool operator==(const Mate&) const = default;
};

// --- Cards and friend requests ----------------------------------------------------------------

struct CardFrom {
    std::string name;
    std::optional<std::string> avatar;
    std::optional<std::string> class_;
    std::optional<Sex> sex;
    std::optional<double> growth;
    std::optional<bool> prime;
    // Kept as raw JSON, so its form is not checked here. Wrapped in an optional, a null counts as
    // none and is left out, in contrast to FriendRequest::id, where null is a value.
    std::optional<json::Value> clan;
    std::optional<std::uint32_t> level;

    static constexpr auto json_fields() {
        using R = CardFrom;
        return json::fields(json::field("name", &R::name).required(), json::field("avatar", &R::avatar),
                            json::field("class", &R::class_), json::field("sex", &R::sex),
                            json::field("growth", &R::growth), json::field("prime", &R::prime),
                            json::field("clan", &R::clan).omit_when_none(),
                            json::field("level", &R::level).omit_when_none());
    }
    bool operator==(const CardFrom&) const = default;
};

// No key is required, so an empty object is a valid body with three empty texts and no avatar. The
// object itself is required in Card, however, and null for one of the texts fails.
struct CardBody {
    std::string birth;
    std::string team;
    std::string motto;
    std::optional<std::string> avatar;  // "steam" or "dino"

    static constexpr auto json_fields() {
        using R = CardBody;
        return json::fields(json::field("birth", &R::birth), json::field("team", &R::team),
                            json::field("motto", &R::motto), json::field("avatar", &R::avatar));
    }
    bool operator==(const CardBody&) const = default;
};

struct Card {
    static constexpr std::string_view json_tag = "card";
    double t = 0;
    std::string shareId;
    // Required, since the initializer 0 would be a definite time rather than a sign that none was
    // given.
    double expiresAt = 0;
    // None is written as null. It must not be read as distance 0, which is a valid number.
    std::optional<double> distanceM;
    CardFrom from;
    CardBody card;

    static constexpr auto json_fields() {
        using R = Card;
        return json::fields(json::field("t", &R::t).required(), json::field("shareId", &R::shareId).required(),
                            json::field("expiresAt", &R::expiresAt).required(),
                            json::field("distanceM", &R::distanceM), json::field("from", &R::from).required(),
                            json::field("card", &R::card).required());
    }
    bool operator==(const Card&) const = default;
};

struct InviteFrom {
    std::string name;
    std::optional<std::string> avatar;

    static constexpr auto json_fields() {
        using R = InviteFrom;
        return json::fields(json::field("name", &R::name).required(), json::field("avatar", &R::avatar));
    }
    bool operator==(const InviteFrom&) const = default;
};

// The id may be text, number or another JSON value; keep and return it as it came instead of
// converting it, or its original type is lost.
struct FriendRequest {
    static constexpr std::string_view json_tag = "friend-request";
    double t = 0;
    json::Value id;  // any value, null included; required
    InviteFrom from;
    std::optional<std::string> via;  // "code" or "card"

    // `id` is required although null is allowed: a message with "id": null passes, one without the
    // key fails.
    static constexpr auto json_fields() {
        using R = FriendRequest;
        return json::fields(json::field("t", &R::t).required(), json::field("id", &R::id).required(),
                            json::field("from", &R::from).required(), json::field("via", &R::via));
    }
    bool operator==(const FriendRequest&) const = default;
};

// --- Battle -----------------------------------------------------------------------------------

struct BattlePlayer {
    std::string name;
    // Optional, unlike the class in Dino and FriendDino, so a battle player can be listed without
    // one; it is then written as null.
    std::optional<std::string> class_;
    bool alive = false;
    double hpPct = 0;

    static constexpr auto json_fields() {
        using R = BattlePlayer;
        return json::fields(json::field("name", &R::name).required(), json::field("class", &R::class_),
                            json::field("alive", &R::alive).required(), json::field("hpPct", &R::hpPct).required());
    }
    bool operator==(const BattlePlayer&) const = default;
};

// An object around the list, not a bare array. An empty object reads as a team without players and
// keeps its place in Battle::teams, so the positions of the other teams do not shift.
struct BattleTeam {
    std::vector<BattlePlayer> players;

    static constexpr auto json_fields() { return json::fields(json::field("players", &BattleTeam::players)); }
    bool operator==(const BattleTeam&) const = default;
};

struct Battle {
    static constexpr std::string_view json_tag = "battle";
    double t = 0;
    std::optional<std::string> id;
    // Free text with no table behind it, so a phase this program does not know still decodes; code
    // that branches on it needs a default case.
    std::string phase;
    std::optional<double> summonAt;
    std::optional<double> returnAt;
    std::optional<double> fightAt;
    std::optional<double> endAt;
    // An optional index-sized number: 0 is a value, so test has_value() and do not compare with 0
    // to find out whether it was given. The same goes for `winner`.
    std::optional<std::uint32_t> myTeam;
    std::vector<BattleTeam> teams;
    std::optional<std::uint32_t> winner;
    std::optional<std::string> reason;
    std::optional<std::string> error;

    // Just `t` and `phase` are required. With nothing else sent, the message is written with teams
    // as [] and null for the remaining keys, so receivers can count on all keys being there.
    static constexpr auto json_fields() {
        using R = Battle;
        return json::fields(json::field("t", &R::t).required(), json::field("id", &R::id),
                            json::field("phase", &R::phase).required(), json::field("summonAt", &R::summonAt),
                            json::field("returnAt", &R::returnAt), json::field("fightAt", &R::fightAt),
                            json::field("endAt", &R::endAt), json::field("myTeam", &R::myTeam),
                            json::field("teams", &R::teams), json::field("winner", &R::winner),
                            json::field("reason", &R::reason), json::field("error", &R::error));
    }
    bool operator==(const Battle&) const = default;
};

// --- Clan and party ---------------------------------------------------------------------------

struct Clanmate {
    static constexpr std::string_view json_tag = "clanmate";
    // The key may be absent and is then 0, whereas Friend and Mate fail without it. Do not order
    // clanmates by this value without handling 0.
    double t = 0;
    std::string steamId;
    std::string name;
    bool online = false;
    std::optional<FriendDino> dino;
    std::optional<Position> pos;
    // A raw JSON value, like Clan::id, so compare the two as JSON values: the number 7 and the
    // text "7" are different.
    std::optional<json::Value> clanId;
    std::optional<std::string> color;
    std::optional<std::string> role;
    // The one member that is left out when none; dino, pos, clanId, color and role are written as
    // null.
    std::optional<json::Value> hidden;

    static constexpr auto json_fields() {
        using R = Clanmate;
        return json::fields(json::field("t", &R::t), json::field("steamId", &R::steamId).required(),
                            json::field("name", &R::name).required(), json::field("online", &R::online).required(),
                            json::field("dino", &R::dino), json::field("pos", &R::pos),
                            json::field("clanId", &R::clanId), json::field("color", &R::color),
                            json::field("role", &R::role), json::field("hidden", &R::hidden).omit_when_none());
    }
    bool operator==(const Clanmate&) const = default;
};

// No key is required, so a message with nothing but its type decodes into a clan with no id and an
// empty list.
struct Clan {
    static constexpr std::string_view json_tag = "clan";
    std::optional<json::Value> id;
    std::optional<std::string> tag;
    std::optional<std::string> color;
    std::vector<std::string> ids;

    static constexpr auto json_fields() {
        using R = Clan;
        return json::fields(json::field("id", &R::id), json::field("tag", &R::tag), json::field("color", &R::color),
                            json::field("ids", &R::ids));
    }
    bool operator==(const Clan&) const = default;
};

// A point of the party route, in map coordinates (0..1).
struct Spot {
    double x = 0;
    double y = 0;

    static constexpr auto json_fields() {
        // Both keys are required and no conversion takes place, because the values are map
        // coordinates already. One incomplete point in a route fails the whole party message.
        return json::fields(json::field("x", &Spot::x).required(), json::field("y", &Spot::y).required());
    }
    bool operator==(const Spot&) const = default;
};

struct Party {
    static constexpr std::string_view json_tag = "party";
    double t = 0;
    // None, not 0, stands for no id, so 0 remains usable as a real one. It is written as null.
    std::optional<std::int64_t> id;
    std::optional<std::string> leader;
    std::vector<std::string> members;
    // The order of the points is kept as received. An absent key gives an empty route, so a
    // consumer replacing its stored route with this one clears it.
    std::vector<Spot> route;

    static constexpr auto json_fields() {
        using R = Party;
        return json::fields(json::field("t", &R::t), json::field("id", &R::id), json::field("leader", &R::leader),
                            json::field("members", &R::members), json::field("route", &R::route));
    }
    bool operator==(const Party&) const = default;
};

// --- AI zones ---------------------------------------------------------------------------------

struct AiZone {
    std::string id;
    std::string name;
    // Required because nx and ny are derived from it. An array of exactly three numbers, unlike
    // Position and Xyz, which name their coordinates.
    std::array<double, 3> center{};  // world x, y, z
    double radiusM = 0;
    double openedAt = 0;
    double closesAt = 0;
    std::uint32_t alive = 0;
    std::uint32_t cap = 0;
    std::uint32_t big = 0;
    std::vector<std::string> species;
    // As in Position, a change to `center` in memory does not update these two.
    double nx = 0;  // recomputed from center on reading
    double ny = 0;

    static constexpr auto json_fields() {
        using R = AiZone;
        return json::fields(json::field("id", &R::id).required(), json::field("name", &R::name),
                            json::field("center", &R::center).required(),
                            json::field("radiusM", &R::radiusM).required(), json::field("openedAt", &R::openedAt),
                            json::field("closesAt", &R::closesAt), json::field("alive", &R::alive),
                            json::field("cap", &R::cap), json::field("big", &R::big),
                            json::field("species", &R::species), json::field("nx", &R::nx),
                            json::field("ny", &R::ny));
    }
    bool operator==(const AiZone&) const = default;
};

struct Aizones {
    static constexpr std::string_view json_tag = "aizones";
    double t = 0;
    std::vector<AiZone> zones;
    // Raw values that pass through without a record of their own, so their content has to be
    // checked where it is used.
    std::vector<json::Value> next;

    static constexpr auto json_fields() {
        using R = Aizones;
        return json::fields(json::field("t", &R::t), json::field("zones", &R::zones), json::field("next", &R::next));
    }
    bool operator==(const Aizones&) const = default;
};

// Brings no centre, radius or counts, so it cannot fill an AiZone by itself. Only the id is
// required; an absent closesAt reads as 0 and must not be taken for a zone long closed.
struct AizoneOpen {
    static constexpr std::string_view json_tag = "aizone-open";
    double t = 0;
    std::string id;
    std::string name;
    std::vector<std::string> species;
    double closesAt = 0;

    static constexpr auto json_fields() {
        using R = AizoneOpen;
        return json::fields(json::field("t", &R::t), json::field("id", &R::id).required(),
                            json::field("name", &R::name), json::field("species", &R::species),
                            json::field("closesAt", &R::closesAt));
    }
    bool operator==(const AizoneOpen&) const = default;
};

// --- Kills and damage -------------------------------------------------------------------------

// A party of a kill or a hit.
struct Actor {
    // The initializer is for hand-built values; the key is required and decides how to read the
    // rest.
    ActorKind kind = ActorKind::player;
    std::optional<std::string> name;
    std::optional<std::string> steamId;
    std::optional<std::string> class_;
    std::optional<Sex> sex;
    std::optional<double> growth;
    std::optional<bool> prime;
    std::optional<bool> elder;

    static constexpr auto json_fields() {
        using R = Actor;
        // Everything but the kind may be absent and is left out when none, so an actor of kind env
        // can be written as just {"kind":"env"}. Check the name before showing it, whatever the
        // kind.
        return json::fields(json::field("kind", &R::kind).required(), json::field("name", &R::name).omit_when_none(),
                            json::field("steamId", &R::steamId).omit_when_none(),
                            json::field("class", &R::class_).omit_when_none(),
                            json::field("sex", &R::sex).omit_when_none(),
                            json::field("growth", &R::growth).omit_when_none(),
                            json::field("prime", &R::prime).omit_when_none(),
                            json::field("elder", &R::elder).omit_when_none());
    }
    bool operator==(const Actor&) const = default;
};

// A point in world coordinates (never projected onto the map).
struct Xyz {
    double x = 0;
    double y = 0;
    double z = 0;

    static constexpr auto json_fields() {
        // All three keys are required here, whereas Position also demands yaw; the two records
        // cannot stand in for each other in a message.
        return json::fields(json::field("x", &Xyz::x).required(), json::field("y", &Xyz::y).required(),
                            json::field("z", &Xyz::z).required());
    }
    bool operator==(const Xyz&) const = default;
};

struct Kill {
    static constexpr std::string_view json_tag = "kill";
    std::string id;
    double t = 0;
    // The key is required but its text is open: a kill without a cause fails, while an unlisted
    // cause decodes as `unknown`. Writing it back then gives "unknown", not the text received.
    KillCause cause = KillCause::unknown;
    // None means no killer was given and is written as null. The victim is a plain Actor and must
    // be present.
    std::optional<Actor> killer;
    Actor victim;
    std::optional<Xyz> pos;
    std::optional<std::string> battle;

    static constexpr auto json_fields() {
        using R = Kill;
        return json::fields(json::field("id", &R::id).required(), json::field("t", &R::t).required(),
                            json::field("cause", &R::cause).required(), json::field("killer", &R::killer),
                            json::field("victim", &R::victim).required(), json::field("pos", &R::pos),
                            json::field("battle", &R::battle).omit_when_none());
    }
    bool operator==(const Kill&) const = default;
};

// Unlike Kill, both sides are required, so a source that is no player still needs an Actor with
// its kind.
struct Damage {
    static constexpr std::string_view json_tag = "damage";
    std::string id;
    double t = 0;
    Actor source;
    Actor target;
    double amount = 0;
    bool fracture = false;
    bool bone = false;
    bool crit = false;
    bool crush = false;
    bool bleed = false;
    // Plain text, not BoneZone, so values outside head, body and legs are kept as they came.
    std::optional<std::string> zone;

    static constexpr auto json_fields() {
        using R = Damage;
        // Of the five flags just `fracture` is required; the others read as false when absent and
        // are always written.
        return json::fields(json::field("id", &R::id).required(), json::field("t", &R::t).required(),
                            json::field("source", &R::source).required(),
                            json::field("target", &R::target).required(),
                            json::field("amount", &R::amount).required(),
                            json::field("fracture", &R::fracture).required(), json::field("bone", &R::bone),
                            json::field("crit", &R::crit), json::field("crush", &R::crush),
                            json::field("bleed", &R::bleed), json::field("zone", &R::zone).omit_when_none());
    }
    bool operator==(const Damage&) const = default;
};

// --- Server and notifications -----------------------------------------------------------------

struct Restart {
    double at = 0;
    // May be absent and is then empty, which by the rule above counts as scheduled.
    std::string kind;  // "admin"; anything else is a scheduled restart

    static constexpr auto json_fields() {
        return json::fields(json::field("at", &Restart::at).required(), json::field("kind", &Restart::kind));
    }
    bool operator==(const Restart&) const = default;
};

struct Server {
    static constexpr std::string_view json_tag = "server";
    double t = 0;
    std::string name;
    // An unsigned count of players, although the same key is a bool in Player, Friend, Mate and
    // Clanmate.
    std::uint32_t online = 0;
    std::uint32_t maxPlayers = 0;
    std::string map;
    bool reachable = false;
    // None is left out of the output. Since its `at` is required, a restart that is present always
    // has a time from the message.
    std::optional<Restart> restart;

    static constexpr auto json_fields() {
        using R = Server;
        return json::fields(json::field("t", &R::t).required(), json::field("name", &R::name).required(),
                            json::field("online", &R::online).required(),
                            json::field("maxPlayers", &R::maxPlayers).required(),
                            json::field("map", &R::map).required(),
                            json::field("reachable", &R::reachable).required(),
                            json::field("restart", &R::restart).omit_when_none());
    }
    bool operator==(const Server&) const = default;
};

struct Notify {
    static constexpr std::string_view json_tag = "notify";
    double t = 0;
    // The same type as NotifyRevoke::id, so the two can be compared directly without conversion.
    std::int64_t id = 0;
    std::string kind;  // "admin", "update", "refund"; others are passed on too
    std::string title;
    std::string body;
    json::Value meta;  // any value; null when missing
    bool important = false;

    // Missing and null `meta` end up the same, and both are written as null. The body may be
    // absent and is then empty, but a notification without a title fails.
    static constexpr auto json_fields() {
        using R = Notify;
        return json::fields(json::field("t", &R::t), json::field("id", &R::id).required(),
                            json::field("kind", &R::kind).required(), json::field("title", &R::title).required(),
                            json::field("body", &R::body), json::field("meta", &R::meta),
                            json::field("important", &R::important));
    }
    bool operator==(const Notify&) const = default;
};

// Names a notification by id alone; without the id there is nothing to act on, hence the required
// mark, while the time may be absent.
struct NotifyRevoke {
    static constexpr std::string_view json_tag = "notify-revoke";
    double t = 0;
    std::int64_t id = 0;

    static constexpr auto json_fields() {
        using R = NotifyRevoke;
        return json::fields(json::field("t", &R::t), json::field("id", &R::id).required());
    }
    bool operator==(const NotifyRevoke&) const = default;
};

// --- The message ------------------------------------------------------------------------------

// The 18 kinds in their fixed order; the alternative's index is the kind's index.
using LiveMessage = std::variant<Player, Pos, Friend, Friends, Mate, Card, FriendRequest, Battle, Clanmate, Clan,
                                 Aizones, AizoneOpen, Party, Kill, Damage, Server, Notify, NotifyRevoke>;

// The "type" text of the message's kind.
inline std::string_view live_message_type(const LiveMessage& message) {
    // The generic lambda is compiled for all alternatives, so a new kind without json_tag fails to
    // build here. The view points to a static literal and outlives the message. A variant left
    // without a value by an exception during assignment makes std::visit throw
    // std::bad_variant_access.
    return std::visit([](const auto& kind) { return std::string_view(kind.json_tag); }, message);
}

}  // namespace orvane
