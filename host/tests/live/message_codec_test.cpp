// The live message codec: golden tables per kind (input text, then the text written back, or
// failure), the envelope and value rules shared by all kinds, the map projection to the bit, and
// the value-tree form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.hpp"
#include "live/message_codec.hpp"

namespace orvane {
namespace {

// Feeds message texts to parse_live_message and compares what encode_live_message and
// live_message_to_value give back with literal expected texts. Most tests start from a valid
// message, usually change one spot of it with sub, pair the result with its expected text or with
// fails, and hand the rows to run, which parses, writes and rereads them. Limits, projection,
// code-built messages and the value tree are checked outside run. The minimal player, pos and kill
// texts are constants shared by several tests, so changing a key or its order there touches rows
// far away from the constant.
struct Case {
    std::string name;
    std::string in;
    std::optional<std::string> out;  // none: the message must not read
};

// Stays empty, and rows copy it into `out`, where run tests it with `!c.out`. It is not the same
// as an optional holding "", which would ask for a message that reads and is written as empty
// text.
const std::optional<std::string> fails;

// `s` with its first `from` replaced by `to`; a `from` that is not there is a defect of the table.
std::string sub(std::string s, std::string_view from, std::string_view to) {
    // Finds the first match, so a pattern has to be long enough to hit the intended spot first. In
    // kill_in the pattern "8" hits `"t":8`, and the one-letter placeholders T, N and S work
    // because the same capital does not occur earlier in their templates.
    const auto at = s.find(from);
    if (at == std::string::npos) {
        // ADD_FAILURE marks the test as failed but lets it go on. Without it a mistyped pattern
        // would hand back the unchanged message, and a row whose input and expected text both
        // missed their patch would pass while testing nothing.
        ADD_FAILURE() << "table defect: no " << from << " in " << s;
        return s;
    }
    // Replaces that one match, and the inserted text is not searched again, so `to` may contain
    // `from`. Rows use this to put a key in front of an existing one, as when `"id"` becomes
    // `"type":"kill","id"`.
    s.replace(at, from.size(), to);
    return s;
}

// Starts from an empty buffer, so the returned text is exactly what the encoder added. The check
// is EXPECT because googletest's ASSERT macros return without a value and cannot be used in a
// function that returns a string; after a failure the caller's comparison still runs.
std::string encoded(const LiveMessage& m) {
    std::string out;
    const auto ok = encode_live_message(m, out);
    EXPECT_TRUE(ok.has_value());
    return out;
}

// Each case reads (or fails); what it writes is the golden text; that text reads back to the same
// message and writes again to the same text.
void run(const std::vector<Case>& cases) {
    // The rows share no state. A mismatch found by EXPECT leaves the loop running, while an ASSERT
    // below leaves run itself: later rows of that table are then skipped, but the calling test
    // goes on after the call.
    for (const Case& c : cases) {
        // Adds the row's name and input to each failure reported within this iteration. The checks
        // sit on the same few lines for every table, so without it a failure would not tell which
        // row caused it.
        SCOPED_TRACE(c.name + ": " + c.in);
        const auto m = parse_live_message(c.in);
        // A row that must fail ends here. If the text was read after all, the message is encoded
        // for the failure output, which shows what the parser took it for; the conditional keeps
        // an empty result from being dereferenced.
        if (!c.out) {
            EXPECT_FALSE(m.has_value()) << "read, and written as " << (m ? encoded(*m) : "");
            continue;
        }
        // Has to be an ASSERT, since the next line dereferences `m`. The error's own description
        // goes into the output, so a wrongly refused row also shows the parser's reason.
        ASSERT_TRUE(m.has_value()) << m.error().describe();
        const std::string text = encoded(*m);
        EXPECT_EQ(text, *c.out);
        // Rereads the text just written and not the golden one, so the round trip is tested even
        // where the golden comparison above has already failed.
        const auto again = parse_live_message(text);
        ASSERT_TRUE(again.has_value()) << again.error().describe();
        // Compares the messages themselves, which catches a field whose value reads but is lost or
        // altered in writing. It relies on the messages holding no NaN, which would be unequal to
        // itself; that holds here because the format has no text for NaN.
        EXPECT_TRUE(*again == *m);
        // The written form must be a fixed point. An input of `"t":8` becomes `"t":8.0`, and
        // reading 8.0 must give 8.0 again, with the same key order and the same members left out.
        EXPECT_EQ(encoded(*again), text);
    }
}

// --- Envelope and shared rules ----------------------------------------------------------------

constexpr std::string_view kill_in = R"({"type":"kill","id":"k","t":8,"cause":"fall","victim":{"kind":"ai"}})";
// Shows three things rows compare against: a whole number in a float field gains `.0`, keys come
// in a fixed order with `type` first, and an absent `killer` or `pos` is written as null. An
// absent `battle` is left out instead, so it does not appear here.
constexpr std::string_view kill_out =
    R"({"type":"kill","id":"k","t":8.0,"cause":"fall","killer":null,"victim":{"kind":"ai"},"pos":null})";

TEST(LiveCodec, Envelope) {
    // The string_view constants are copied because sub takes a std::string, and a string_view does
    // not convert to one implicitly.
    const std::string in(kill_in);
    const std::string out(kill_out);
    // Built to replace the message's opening brace, hence the leading `{` here and the comma at
    // the end. The 40 rounds of `[{"a":` open two levels each, so with the message itself the
    // value reaches level 81, below the limit of 127 that the next test pins down.
    std::string nested_unknown = "{\"deep\":";
    for (int i = 0; i < 40; ++i) nested_unknown += "[{\"a\":";
    nested_unknown += "1";
    for (int i = 0; i < 40; ++i) nested_unknown += "}]";
    nested_unknown += ",";
    run({
        {"type last", R"({"id":"k","t":8,"cause":"fall","victim":{"kind":"ai"},"type":"kill"})", out},
        {"type in the middle", R"({"id":"k","t":8,"type":"kill","cause":"fall","victim":{"kind":"ai"}})", out},
        {"tag with an escape", sub(in, R"("kill")", R"("\u006bill")"), out},
        {"key with an escape", sub(in, R"("type")", R"("typ\u0065")"), out},
        {"white space around", " \t\r\n" + in + "\n\r\t ", out},
        {"white space inside", R"({ "type" : "kill" , "id":"k","t":8,"cause":"fall","victim":{ "kind" : "ai" } })",
         out},
        {"unknown keys skipped", sub(in, ",\"id\"", ",\"extra\":[1,{\"x\":null}],\"id\""), out},
        {"unknown key holding a deep value", sub(in, "{", nested_unknown), out},
        {"unknown key given twice", sub(in, "{", R"({"u":1,"u":2,)"), out},
        {"type in a nested record is just an unknown key", sub(in, R"({"kind")", R"({"type":"x","kind")"), out},
        {"capital tag", sub(in, R"("kill")", R"("Kill")"), fails},
        {"unknown tag", sub(in, R"("kill")", R"("kills")"), fails},
        {"only a capital Type", sub(in, R"("type")", R"("Type")"), fails},
        {"no tag", R"({"id":"k","t":8,"cause":"fall","victim":{"kind":"ai"}})", fails},
        {"tag twice, first", sub(in, R"("id")", R"("type":"kill","id")"), fails},
        {"tag twice, later", sub(in, R"("victim")", R"("type":"kill","x":1,"type":"kill","victim")"), fails},
        {"tag twice, second of another kind", sub(in, R"("victim")", R"("type":"damage","victim")"), fails},
        {"tag not a string", R"({"type":13,"id":"k","t":8,"cause":"fall","victim":{"kind":"ai"}})", fails},
        {"tag null", R"({"id":"k","type":null})", fails},
        {"known key twice", sub(in, R"("t":8,)", R"("t":8,"t":8,)"), fails},
        {"known key twice, once escaped", sub(in, R"("t":8,)", R"("t":8,"\u0074":8,)"), fails},
        {"known key twice in a nested record", sub(in, R"({"kind":"ai")", R"({"kind":"ai","kind":"ai")"), fails},
        {"empty text", "", fails},
        {"only white space", " \n", fails},
        {"empty object", "{}", fails},
        {"a string", R"("kill")", fails},
        {"a number", "8", fails},
        {"null", "null", fails},
        {"true", "true", fails},
        {"empty array", "[]", fails},
        {"text after the object", in + "x", fails},
        {"a second object", in + "{}", fails},
        {"byte-order mark", "\xEF\xBB\xBF" + in, fails},
        {"comment", "/*c*/" + in, fails},
        {"trailing comma", sub(in, "}}", "},}"), fails},
        {"single quotes", sub(in, R"("k")", "'k'"), fails},
        {"NaN", sub(in, "8", "NaN"), fails},
        {"Infinity", sub(in, "8", "Infinity"), fails},
        {"bare control character in a string", sub(in, R"("k")", "\"k\x01\""), fails},
        {"unpaired surrogate escape", sub(in, R"("k")", R"("\ud800")"), fails},
        {"invalid UTF-8", sub(in, R"("k")", "\"\xC0\xAF\""), fails},
        {"cut short", in.substr(0, in.size() - 1), fails},
    });
}

// The deep value sits under a key that "friends" does not know, so this also shows that the limit
// holds for values which are skipped and never stored.
TEST(LiveCodec, DepthLimitCountsTheMessageObject) {
    // The message is level 1: an unknown value may add 126 levels, not 127.
    const auto with_levels = [](int levels) {
        // Gives `levels` opening brackets and as many closing ones, with an empty array at the
        // centre. With levels = 2 the value is `[[]]`, which puts the innermost array at level 3
        // of the message.
        return std::string(R"({"type":"friends","ids":[],"x":)") + std::string(levels, '[') +
               std::string(levels, ']') + "}";
    };
    // 126 arrays inside the message object make 127 levels, the deepest text accepted; the 127
    // arrays on the next line make 128 and are refused. Testing both sides fixes the limit to the
    // exact level.
    EXPECT_TRUE(parse_live_message(with_levels(126)).has_value());
    EXPECT_FALSE(parse_live_message(with_levels(127)).has_value());
}

// The texts on both sides of the limit are well-formed, so their size is the one thing that can
// make the parser refuse them.
TEST(LiveCodec, LengthLimitIsCheckedBeforeReading) {
    const std::string head = R"({"type":"friends","ids":[],"pad":")";
    const std::string tail = "\"}";
    // The filler is the limit minus the two fixed ends, so the whole text comes out at exactly the
    // limit. Writing the count this way keeps it right when the head or tail text is edited.
    std::string at_limit = head + std::string(live_message_max_bytes - head.size() - tail.size(), 'a') + tail;
    // Pins the constant to its number. The text was sized with live_message_max_bytes, so without
    // this line a changed limit would still pass the checks on `at_limit`; the white-space checks
    // below use the literal 65536 as well.
    ASSERT_EQ(at_limit.size(), 65536u);
    // The limit is inclusive: a text of exactly 65536 bytes still reads.
    EXPECT_TRUE(parse_live_message(at_limit).has_value());
    EXPECT_FALSE(parse_live_message(at_limit + " ").has_value());  // valid JSON, one byte too long

    // White space counts like any other byte.
    const std::string small = R"({"type":"friends","ids":[]})";
    // The message is followed by spaces up to 65536 bytes, then up to 65537. White space after the
    // object is otherwise accepted, so only the count can turn the second text down.
    EXPECT_TRUE(parse_live_message(small + std::string(65536 - small.size(), ' ')).has_value());
    EXPECT_FALSE(parse_live_message(small + std::string(65537 - small.size(), ' ')).has_value());
}

// Value kinds, through the fields of a "server" message: floats in `t`, unsigned 32-bit in
// `online`; signed 64-bit through "notify".
TEST(LiveCodec, FloatForm) {
    // `in` and `out` start as the same text, with a capital T standing for the number. Each row
    // puts its `given` form into the first and its `written` form into the second, so the other
    // members have to come back unchanged.
    const std::string in = R"({"type":"server","t":T,"name":"S","online":1,"maxPlayers":2,"map":"m","reachable":true})";
    const std::string out = R"({"type":"server","t":T,"name":"S","online":1,"maxPlayers":2,"map":"m","reachable":true})";
    // The rows mark where the notation changes. 1e-5 is written as 0.00001 but 0.000001 as 1e-6;
    // 9999999999999998 stays in full while 1e16 becomes 1e+16. A negative zero keeps its sign.
    // 18446744073709551616 is 2^64, which no 64-bit integer holds, and it still reads as a float.
    // 1e-400 is too small for a double and becomes 0.0, while 1e400, added below, is refused.
    const struct {
        std::string_view given, written;
    } rows[] = {
        {"5", "5.0"},
        {"123.0", "123.0"},
        {"0", "0.0"},
        {"-0", "-0.0"},
        {"-0.0", "-0.0"},
        {"0.25", "0.25"},
        {"1e-5", "0.00001"},
        {"0.000001", "1e-6"},
        {"1.5e-7", "1.5e-7"},
        {"1734000000000", "1734000000000.0"},
        {"9999999999999998", "9999999999999998.0"},
        {"1e16", "1e+16"},
        {"10000000000000000", "1e+16"},
        {"2.5e20", "2.5e+20"},
        {"-2.5E+20", "-2.5e+20"},
        {"0.1", "0.1"},
        {"0.30000000000000004", "0.30000000000000004"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e+308"},
        {"18446744073709551616", "1.8446744073709552e+19"},
        {"1e-400", "0.0"},
    };
    std::vector<Case> cases;
    for (const auto& r : rows) {
        // For the row {"5", "5.0"} this makes a case named "5" with `"t":5` as input and `"t":5.0`
        // as the expected text. The copies into std::string are needed because the rows hold
        // views.
        cases.push_back({std::string(r.given), sub(in, "T", r.given), sub(out, "T", r.written)});
    }
    cases.push_back({"beyond the double range", sub(in, "T", "1e400"), fails});
    cases.push_back({"string", sub(in, "T", R"("5")"), fails});
    cases.push_back({"boolean", sub(in, "T", "true"), fails});
    cases.push_back({"null", sub(in, "T", "null"), fails});
    // JSON's number grammar has no leading zero, no plus sign and no point without digits after
    // it, so this row and the two that follow are syntax errors and not range errors.
    cases.push_back({"leading zero", sub(in, "T", "05"), fails});
    cases.push_back({"plus sign", sub(in, "T", "+5"), fails});
    cases.push_back({"bare point", sub(in, "T", "5."), fails});
    run(cases);
}

// An integer field looks at how the number is written as well as at its value: 5.0, 5e0 and 1e3
// are whole numbers and still fail. Each range is tried at its last valid value and one past it,
// for instance 4294967295 and 4294967296 for the unsigned 32-bit field.
TEST(LiveCodec, IntegerRanges) {
    const std::string server = R"({"type":"server","t":1,"name":"S","online":N,"maxPlayers":2,"map":"m","reachable":true})";
    const std::string server_out =
        R"({"type":"server","t":1.0,"name":"S","online":N,"maxPlayers":2,"map":"m","reachable":true})";
    const std::string notify = R"({"type":"notify-revoke","id":N})";
    // The input has no `t`, which this kind allows; it reads as zero and is written as 0.0. The
    // server template differs, since there `t` is given as 1 and written as 1.0.
    const std::string notify_out = R"({"type":"notify-revoke","t":0.0,"id":N})";
    run({
        {"u32 5", sub(server, "N", "5"), sub(server_out, "N", "5")},
        {"u32 0", sub(server, "N", "0"), sub(server_out, "N", "0")},
        {"u32 max", sub(server, "N", "4294967295"), sub(server_out, "N", "4294967295")},
        {"u32 5.0", sub(server, "N", "5.0"), fails},
        {"u32 5e0", sub(server, "N", "5e0"), fails},
        {"u32 -1", sub(server, "N", "-1"), fails},
        {"u32 2^32", sub(server, "N", "4294967296"), fails},
        {"u32 as text", sub(server, "N", R"("5")"), fails},
        {"i64 max", sub(notify, "N", "9223372036854775807"), sub(notify_out, "N", "9223372036854775807")},
        {"i64 min", sub(notify, "N", "-9223372036854775808"), sub(notify_out, "N", "-9223372036854775808")},
        {"i64 near 2^53 + 1", sub(notify, "N", "9007199254740993"), sub(notify_out, "N", "9007199254740993")},
        {"i64 2^63", sub(notify, "N", "9223372036854775808"), fails},
        {"i64 below min", sub(notify, "N", "-9223372036854775809"), fails},
        {"i64 1e3", sub(notify, "N", "1e3"), fails},
        {"i64 7.0", sub(notify, "N", "7.0"), fails},
    });
    // Carried exactly, never through a double.
    const auto m = parse_live_message(R"({"type":"notify","id":9007199254740993,"kind":"admin","title":"x"})");
    // Guards the dereference on the next line.
    ASSERT_TRUE(m.has_value());
    // 9007199254740993 is 2^53 + 1, the smallest positive integer that a double cannot hold; a
    // detour through one would round it to 9007199254740992 and fail here.
    EXPECT_EQ(std::get<Notify>(*m).id, 9007199254740993);
}

// --- Player and pos ---------------------------------------------------------------------------

const std::string player_in =
    R"({"type":"player","t":1,"steamId":"s","name":"n","online":true,)"
    R"("dino":{"class":"c","growth":1,"elder":false,"prime":false,"sex":"M"},)"
    R"("pos":{"x":0,"y":0,"z":0,"yaw":0},)"
    R"("vitals":{"health":[1,2],"stamina":[1,2],"hunger":[1,2],"thirst":[1,2],"bone":[1,2]},)"
    R"("injury":{"fractured":false,"bleeding":0}})";
// Differs from player_in beyond the float form in two places: `mutations` is written as an empty
// list although the input has none, and `pos` gains `nx` and `ny`. With x = y = 0 these two are
// the constant terms of the projection. Absent `group`, `skin` and `primeObjectives` leave no
// trace, not even a null.
const std::string player_out =
    R"({"type":"player","t":1.0,"steamId":"s","name":"n","online":true,)"
    R"("dino":{"class":"c","growth":1.0,"elder":false,"prime":false,"sex":"M","mutations":[]},)"
    R"("pos":{"x":0.0,"y":0.0,"z":0.0,"yaw":0.0,"nx":0.45413655923803525,"ny":0.5439068919132213},)"
    R"("vitals":{"health":[1.0,2.0],"stamina":[1.0,2.0],"hunger":[1.0,2.0],"thirst":[1.0,2.0],"bone":[1.0,2.0]},)"
    R"("injury":{"fractured":false,"bleeding":0.0}})";

// Covers the record with the most nesting, where optional members follow different rules. Null is
// the same as absent for `group`, `skin`, `blood`, `bleedPct`, `clogged` and the objective
// `patrol`, but it is refused for `mutations`, for a value pair such as `health`, and for `nx`.
TEST(LiveCodec, Player) {
    // Wraps sub so that a row names just the pattern and its replacement. The pattern must match
    // player_in character for character, including the number form: `"growth":1` here, but
    // `"growth":1.0` in the expected text.
    const auto in = [](std::string_view from, std::string_view to) { return sub(player_in, from, to); };
    const auto out = [](std::string_view from, std::string_view to) { return sub(player_out, from, to); };
    // Both constants end with the brace that closes `dino`, so a row can add members before it and
    // must supply the brace again. They differ because the input's dino ends with `sex`, while the
    // written one ends with the empty `mutations` list.
    const std::string dino_end_in = R"("sex":"M"})";
    const std::string dino_end_out = R"("mutations":[]})";
    // Incoming `nx` and `ny` are replaced by computed values but must still be numbers, so null or
    // a text fails. `skin` is a free map: a repeated key is allowed, the later value wins and the
    // keys are sorted, whereas the fields of a record keep a fixed order and may not repeat. The
    // row with `dino` as the array `["c",1,false,false,"M"]` is read as class, growth, elder,
    // prime and sex, so the order of these fields decides the meaning of such input.
    run({
        {"minimal, projected from x = y = 0", player_in, player_out},
        {"online false reads like any other", in(R"("online":true)", R"("online":false)"),
         out(R"("online":true)", R"("online":false)")},
        {"carried nx, ny overwritten", in(R"("yaw":0})", R"("yaw":0,"nx":0.1,"ny":0.2})"), player_out},
        {"nx null", in(R"("yaw":0})", R"("yaw":0,"nx":null})"), fails},
        {"ny a text", in(R"("yaw":0})", R"("yaw":0,"ny":"0"})"), fails},
        {"group null is left out", in(R"("bleeding":0})", R"("bleeding":0},"group":null)"), player_out},
        {"group", in(R"("bleeding":0})", R"("bleeding":0},"group":{"leader":true,"id":-7})"),
         out(R"("bleeding":0.0})", R"("bleeding":0.0},"group":{"id":-7,"leader":true})")},
        {"group id 2^63", in(R"("bleeding":0})", R"("bleeding":0},"group":{"id":9223372036854775808,"leader":true})"),
         fails},
        {"group id as text", in(R"("bleeding":0})", R"("bleeding":0},"group":{"id":"7","leader":true})"), fails},
        {"group without leader", in(R"("bleeding":0})", R"("bleeding":0},"group":{"id":7})"), fails},
        {"mutations", in(dino_end_in, R"("sex":"M","mutations":["Hemomania","Reabsorption"]})"),
         out(dino_end_out, R"("mutations":["Hemomania","Reabsorption"]})")},
        {"mutations null", in(dino_end_in, R"("sex":"M","mutations":null})"), fails},
        {"mutations holding a number", in(dino_end_in, R"("sex":"M","mutations":["a",1]})"), fails},
        {"empty skin is kept", in(dino_end_in, R"("sex":"M","skin":{}})"),
         out(dino_end_out, R"("mutations":[],"skin":{}})")},
        {"skin null is left out", in(dino_end_in, R"("sex":"M","skin":null})"), player_out},
        {"skin: later repeated key wins, keys sorted",
         in(dino_end_in, R"("sex":"M","skin":{"body":"#111111","eyes":"#222222","body":"#333333"}})"),
         out(dino_end_out, R"("mutations":[],"skin":{"body":"#333333","eyes":"#222222"}})")},
        {"skin keys sorted", in(dino_end_in, R"("sex":"M","skin":{"markings":"#a","body":"#b"}})"),
         out(dino_end_out, R"("mutations":[],"skin":{"body":"#b","markings":"#a"}})")},
        {"skin value not a text", in(dino_end_in, R"("sex":"M","skin":{"body":1}})"), fails},
        {"skin not an object", in(dino_end_in, R"("sex":"M","skin":"#fff"})"), fails},
        {"empty objectives", in(dino_end_in, R"("sex":"M","primeObjectives":{}})"),
         out(dino_end_out, R"("mutations":[],"primeObjectives":{}})")},
        {"one objective", in(dino_end_in, R"("sex":"M","primeObjectives":{"migration":3,"patrol":null}})"),
         out(dino_end_out, R"("mutations":[],"primeObjectives":{"migration":3}})")},
        {"all objectives, in declaration order",
         in(dino_end_in,
            R"("sex":"M","primeObjectives":{"completed":10,"patrolZones":["p"],"migrationZones":["m1","m2"],)"
            R"("speciesBonus":true,"raiseJuvenile":false,"noMuscleSpasms":true,"notInfertile":true,"patrol":4,)"
            R"("migration":2,"greatMigration":true,"perfectDiet":false,"bornFromEgg":true,"sanctuary":true}})"),
         out(dino_end_out,
             R"("mutations":[],"primeObjectives":{"sanctuary":true,"bornFromEgg":true,"perfectDiet":false,)"
             R"("greatMigration":true,"migration":2,"patrol":4,"notInfertile":true,"noMuscleSpasms":true,)"
             R"("raiseJuvenile":false,"speciesBonus":true,"migrationZones":["m1","m2"],"patrolZones":["p"],)"
             R"("completed":10}})")},
        {"migration 2.0", in(dino_end_in, R"("sex":"M","primeObjectives":{"migration":2.0}})"), fails},
        {"completed -1", in(dino_end_in, R"("sex":"M","primeObjectives":{"completed":-1}})"), fails},
        {"objective flag 1", in(dino_end_in, R"("sex":"M","primeObjectives":{"sanctuary":1}})"), fails},
        {"sex F", in(R"("sex":"M")", R"("sex":"F")"), out(R"("sex":"M")", R"("sex":"F")")},
        {"sex lower case", in(R"("sex":"M")", R"("sex":"m")"), fails},
        {"elder 1", in(R"("elder":false)", R"("elder":1)"), fails},
        {"online as text", in(R"("online":true)", R"("online":"true")"), fails},
        {"vitals with every optional, given out of order",
         in(R"("bone":[1,2]})",
            R"("bone":[1,2],"nutrients":{"lipids":[5,6],"carbs":[3,4],"protein":[1,2]},"boneZone":"head",)"
            R"("oxygen":[9,10],"blood":[4800.5,5000]})"),
         out(R"("bone":[1.0,2.0]})",
             R"("bone":[1.0,2.0],"blood":[4800.5,5000.0],"oxygen":[9.0,10.0],"boneZone":"head",)"
             R"("nutrients":{"protein":[1.0,2.0],"carbs":[3.0,4.0],"lipids":[5.0,6.0]}})")},
        {"unknown key inside vitals", in(R"("bone":[1,2]})", R"("bone":[1,2],"stress":[1,2]})"), player_out},
        {"nutrients missing lipids", in(R"("bone":[1,2]})", R"("bone":[1,2],"nutrients":{"protein":[1,2],"carbs":[3,4]}})"),
         fails},
        {"bone zone with a capital", in(R"("bone":[1,2]})", R"("bone":[1,2],"boneZone":"Head"})"), fails},
        {"blood null is left out", in(R"("bone":[1,2]})", R"("bone":[1,2],"blood":null})"), player_out},
        {"pair of one", in(R"("health":[1,2])", R"("health":[50])"), fails},
        {"pair of three", in(R"("health":[1,2])", R"("health":[50,100,0])"), fails},
        {"pair with a fraction", in(R"("health":[1,2])", R"("health":[50.5,100])"),
         out(R"("health":[1.0,2.0])", R"("health":[50.5,100.0])")},
        {"pair as an object", in(R"("health":[1,2])", R"("health":{"a":1,"b":2})"), fails},
        {"pair holding null", in(R"("health":[1,2])", R"("health":[null,2])"), fails},
        {"pair null", in(R"("health":[1,2])", R"("health":null)"), fails},
        {"injury optionals null", in(R"("bleeding":0})", R"("bleeding":0,"bleedPct":null,"clogged":null})"),
         player_out},
        {"injury optionals", in(R"("bleeding":0})", R"("clogged":true,"bleeding":0,"bleedPct":12.5})"),
         out(R"("bleeding":0.0})", R"("bleeding":0.0,"bleedPct":12.5,"clogged":true})")},
        {"without name", in(R"("name":"n",)", ""), fails},
        {"without dino, although offline", sub(in(R"("online":true)", R"("online":false)"),
                                              R"("dino":{"class":"c","growth":1,"elder":false,"prime":false,"sex":"M"},)",
                                              ""),
         fails},
        {"without injury", in(R"(,"injury":{"fractured":false,"bleeding":0})", ""), fails},
        {"position without yaw", in(R"(,"yaw":0)", ""), fails},
        {"dino without sex", in(R"(,"sex":"M")", ""), fails},
        {"dino as an array of its fields is read by position",
         in(R"({"class":"c","growth":1,"elder":false,"prime":false,"sex":"M"})", R"(["c",1,false,false,"M"])"),
         player_out},
        {"vitals without bone", in(R"(,"bone":[1,2])", ""), fails},
        {"injury without bleeding", in(R"(,"bleeding":0)", ""), fails},
        {"fractured 0", in(R"("fractured":false)", R"("fractured":0)"), fails},
    });
}

// Here `health` and `stamina` lie directly in the message; there is no `vitals` object around them
// as there is in a player message.
const std::string pos_in =
    R"({"type":"pos","t":2,"steamId":"s","pos":{"x":1,"y":1,"z":0,"yaw":0},"health":[1,2],"stamina":[3,4],)"
    R"("injury":{"fractured":true,"bleeding":0.5}})";
// x and y are 1 and not 0, so the expected `nx` and `ny` hold the scale as well as the constant
// term. They differ from the values in player_out from the sixth decimal on: 0.4541374 against
// 0.4541365.
const std::string pos_out =
    R"({"type":"pos","t":2.0,"steamId":"s","pos":{"x":1.0,"y":1.0,"z":0.0,"yaw":0.0,)"
    R"("nx":0.4541374585211875,"ny":0.5439077879722399},"health":[1.0,2.0],"stamina":[3.0,4.0],)"
    R"("injury":{"fractured":true,"bleeding":0.5}})";

TEST(LiveCodec, Pos) {
    const auto in = [](std::string_view from, std::string_view to) { return sub(pos_in, from, to); };
    const auto out = [](std::string_view from, std::string_view to) { return sub(pos_out, from, to); };
    // The pattern takes in the closing brace of the message too, so each replacement has to end
    // the object again. Both constants have the same text because 0.5 is written just as it was
    // given; each still belongs to its own side of a row.
    const std::string end_in = R"("bleeding":0.5}})";
    const std::string end_out = R"("bleeding":0.5}})";
    // Members given in a mixed order come out as bone, blood, oxygen, boneZone. A null for one of
    // these four counts as absent and is left out, while a null `nx` inside `pos` fails even
    // though its value would be replaced.
    run({
        {"only the required keys", pos_in, pos_out},
        {"carried nx, ny are replaced", in(R"("yaw":0})", R"("yaw":0,"nx":0.1,"ny":0.2})"), pos_out},
        {"nx null", in(R"("yaw":0})", R"("yaw":0,"nx":null,"ny":0.2})"), fails},
        {"bone with its zone", in(end_in, R"("bleeding":0.5},"boneZone":"legs","bone":[40,100]})"),
         out(end_out, R"("bleeding":0.5},"bone":[40.0,100.0],"boneZone":"legs"})")},
        {"bone zone with a capital", in(end_in, R"("bleeding":0.5},"bone":[40,100],"boneZone":"Legs"})"), fails},
        {"all optionals, out of order",
         in(end_in, R"("bleeding":0.5},"oxygen":[1,1],"boneZone":"body","blood":[2,2],"bone":[3,3]})"),
         out(end_out, R"("bleeding":0.5},"bone":[3.0,3.0],"blood":[2.0,2.0],"oxygen":[1.0,1.0],"boneZone":"body"})")},
        {"optionals null are left out", in(end_in, R"("bleeding":0.5},"bone":null,"blood":null,"oxygen":null,"boneZone":null})"),
         pos_out},
        {"without stamina", in(R"("stamina":[3,4],)", ""), fails},
        {"without steamId", in(R"("steamId":"s",)", ""), fails},
        {"steamId a number", in(R"("steamId":"s")", R"("steamId":7656)"), fails},
    });
}

// --- Friends and mates ------------------------------------------------------------------------

TEST(LiveCodec, FriendFriendsMate) {
    // The name holds a non-ASCII letter, so the rows built on this text also check that UTF-8
    // passes through unescaped.
    const std::string friend_in = R"({"type":"friend","t":3,"steamId":"f","name":"Bạn","online":false})";
    // For a friend, an absent `dino` or `pos` is written as null. This differs from `group` in a
    // player message, which is left out altogether, so the two sorts of optional member must not
    // be mixed up when a field is added.
    const std::string friend_out =
        R"({"type":"friend","t":3.0,"steamId":"f","name":"Bạn","online":false,"dino":null,"pos":null})";
    const std::string mate_in = R"({"type":"mate","t":4,"steamId":"m","name":"n","online":true})";
    // An absent `leader` becomes false, yet the rows below refuse a null `leader`: a default
    // stands in for a missing key, not for a null value.
    const std::string mate_out =
        R"({"type":"mate","t":4.0,"steamId":"m","name":"n","online":true,"leader":false,"dino":null,"pos":null})";
    const std::string end = R"("online":false})";
    // A friend's `dino` has just `class` and `growth`, so `sex` is dropped there as an unknown key
    // although a player's dino needs it. The "friends" message has no `t` field; a `t` in the
    // input is skipped and not written. `ids` is required, while an empty list is fine.
    run({
        {"friend with the required keys only", friend_in, friend_out},
        {"friend dino null", sub(friend_in, end, R"("online":false,"dino":null,"pos":null})"), friend_out},
        {"friend dino: unknown sex dropped, integer growth as float",
         sub(friend_in, end, R"("online":false,"dino":{"sex":"F","growth":1,"class":"Rex"}})"),
         sub(friend_out, R"("dino":null)", R"("dino":{"class":"Rex","growth":1.0})")},
        {"friend dino without growth", sub(friend_in, end, R"("online":false,"dino":{"class":"Rex"}})"), fails},
        {"friend dino a text", sub(friend_in, end, R"("online":false,"dino":"Rex"})"), fails},
        {"friend pos a number", sub(friend_in, end, R"("online":false,"pos":5})"), fails},
        {"friend pos without z", sub(friend_in, end, R"("online":false,"pos":{"x":1,"y":1,"yaw":0}})"), fails},
        {"friend pos projected",
         sub(friend_in, end, R"("online":false,"pos":{"x":-123456.78,"y":234567.89,"z":5,"yaw":-90.5}})"),
         sub(friend_out, R"("pos":null)",
             R"("pos":{"x":-123456.78,"y":234567.89,"z":5.0,"yaw":-90.5,"nx":0.34311395695974284,"ny":0.7540935652304125})")},
        {"friend online twice", sub(friend_in, end, R"("online":false,"online":false})"), fails},
        {"friend online 1", sub(friend_in, R"("online":false)", R"("online":1)"), fails},
        {"friend without name", sub(friend_in, R"("name":"Bạn",)", ""), fails},
        {"friend without t", sub(friend_in, R"("t":3,)", ""), fails},
        {"friends empty", R"({"type":"friends","ids":[]})", R"({"type":"friends","ids":[]})"},
        {"friends t is not a field", R"({"t":5,"type":"friends","ids":["a","b"]})", R"({"type":"friends","ids":["a","b"]})"},
        {"friends without ids", R"({"type":"friends"})", fails},
        {"friends ids null", R"({"type":"friends","ids":null})", fails},
        {"friends ids an object", R"({"type":"friends","ids":{}})", fails},
        {"friends ids holding a number", R"({"type":"friends","ids":["a",1]})", fails},
        {"mate without leader", mate_in, mate_out},
        {"mate leader", sub(mate_in, R"("online":true)", R"("online":true,"leader":true)"),
         sub(mate_out, R"("leader":false)", R"("leader":true)")},
        {"mate leader null", sub(mate_in, R"("online":true)", R"("online":true,"leader":null)"), fails},
        {"mate leader 1", sub(mate_in, R"("online":true)", R"("online":true,"leader":1)"), fails},
        {"mate pos projected without nx, ny",
         sub(mate_in, R"("online":true)", R"("online":true,"pos":{"x":0,"y":0,"z":0,"yaw":0})"),
         sub(mate_out, R"("pos":null)",
             R"("pos":{"x":0.0,"y":0.0,"z":0.0,"yaw":0.0,"nx":0.45413655923803525,"ny":0.5439068919132213})")},
    });
}

// --- Cards and friend requests ----------------------------------------------------------------

TEST(LiveCodec, CardAndFriendRequest) {
    const std::string card_in =
        R"({"type":"card","t":5,"shareId":"sh","expiresAt":65,"from":{"name":"A"},"card":{}})";
    // An empty `card` object reads as three empty texts and a null avatar. In the sender, the five
    // optional members from `avatar` to `prime` are written as null when absent, while `level` and
    // `clan` are left out, which is why they are not seen here.
    const std::string card_out =
        R"({"type":"card","t":5.0,"shareId":"sh","expiresAt":65.0,"distanceM":null,)"
        R"("from":{"name":"A","avatar":null,"class":null,"sex":null,"growth":null,"prime":null},)"
        R"("card":{"birth":"","team":"","motto":"","avatar":null}})";
    // The whole sender object, so a row can swap it for another one. from_out below is just the
    // end of the written sender, brace included, which lets a row add `level` or `clan` behind
    // `prime`.
    const std::string from_in = R"({"name":"A"})";
    const std::string from_out = R"("prime":null})";
    // ID stands without quotes, so a row decides the JSON type of the id itself: 42 puts in a
    // number and "42" in quotes a text.
    const std::string req_in = R"({"type":"friend-request","t":6,"id":ID,"from":{"name":"B"}})";
    const std::string req_out = R"({"type":"friend-request","t":6.0,"id":ID,"from":{"name":"B","avatar":null},"via":null})";
    // The request id may be any kind of JSON value and comes back as the same kind. 2.50 is
    // written as 2.5, and 18446744073709551615, which is 2^64 - 1, stays an integer. An object id
    // has its keys sorted, and a repeated key inside it is allowed with the last one winning,
    // since that is free data and not a record. A null id is a value and reads; a missing id
    // fails.
    run({
        {"card with empty card and a bare sender", card_in, card_out},
        {"distance 12", sub(card_in, R"("from")", R"("distanceM":12,"from")"),
         sub(card_out, R"("distanceM":null)", R"("distanceM":12.0)")},
        {"distance null", sub(card_in, R"("from")", R"("distanceM":null,"from")"), card_out},
        {"full sender, out of order",
         sub(card_in, from_in,
             R"({"level":7,"prime":true,"growth":0.5,"sex":"F","class":"Rex","avatar":"https://a/b.jpg","name":"A"})"),
         sub(card_out, R"({"name":"A","avatar":null,"class":null,"sex":null,"growth":null,"prime":null})",
             R"({"name":"A","avatar":"https://a/b.jpg","class":"Rex","sex":"F","growth":0.5,"prime":true,"level":7})")},
        {"level max", sub(card_in, from_in, R"({"name":"A","level":4294967295})"),
         sub(card_out, from_out, R"("prime":null,"level":4294967295})")},
        {"level 2^32", sub(card_in, from_in, R"({"name":"A","level":4294967296})"), fails},
        {"level -1", sub(card_in, from_in, R"({"name":"A","level":-1})"), fails},
        {"level 3.0", sub(card_in, from_in, R"({"name":"A","level":3.0})"), fails},
        {"clan object, keys sorted", sub(card_in, from_in, R"({"name":"A","clan":{"name":"C","tag":"T","color":"#fff"}})"),
         sub(card_out, from_out, R"("prime":null,"clan":{"color":"#fff","name":"C","tag":"T"}})")},
        {"clan null is left out", sub(card_in, from_in, R"({"name":"A","clan":null,"level":null})"), card_out},
        {"sender sex X", sub(card_in, from_in, R"({"name":"A","sex":"X"})"), fails},
        {"sender prime 1", sub(card_in, from_in, R"({"name":"A","prime":1})"), fails},
        {"sender without name", sub(card_in, from_in, R"({"avatar":"x"})"), fails},
        {"card texts", sub(card_in, R"("card":{})", R"("card":{"avatar":"dino","motto":"m","team":"t","birth":"b"})"),
         sub(card_out, R"({"birth":"","team":"","motto":"","avatar":null})",
             R"({"birth":"b","team":"t","motto":"m","avatar":"dino"})")},
        {"motto null", sub(card_in, R"("card":{})", R"("card":{"motto":null})"), fails},
        {"from null", sub(card_in, from_in, "null"), fails},
        {"card null", sub(card_in, R"("card":{})", R"("card":null)"), fails},
        {"card a text", sub(card_in, R"("card":{})", R"("card":"x")"), fails},
        {"without expiresAt", sub(card_in, R"("expiresAt":65,)", ""), fails},
        {"without shareId", sub(card_in, R"("shareId":"sh",)", ""), fails},
        {"request id a number", sub(req_in, "ID", "42"), sub(req_out, "ID", "42")},
        {"request id a text", sub(req_in, "ID", R"("42")"), sub(req_out, "ID", R"("42")")},
        {"request id null", sub(req_in, "ID", "null"), sub(req_out, "ID", "null")},
        {"request id a large integer", sub(req_in, "ID", "18446744073709551615"),
         sub(req_out, "ID", "18446744073709551615")},
        {"request id a float", sub(req_in, "ID", "2.50"), sub(req_out, "ID", "2.5")},
        {"request id an object, written sorted", sub(req_in, "ID", R"({"b":1,"a":2.50})"),
         sub(req_out, "ID", R"({"a":2.5,"b":1})")},
        {"request id object with a repeated key: the last wins", sub(req_in, "ID", R"({"a":1,"a":2})"),
         sub(req_out, "ID", R"({"a":2})")},
        {"request without id", R"({"type":"friend-request","t":6,"from":{"name":"B"}})", fails},
        {"request via", sub(sub(req_in, "ID", "1"), R"(}})", R"(},"via":"code"})"),
         sub(sub(req_out, "ID", "1"), R"("via":null)", R"("via":"code")")},
        {"request sender avatar", sub(sub(req_in, "ID", "1"), R"({"name":"B"})", R"({"avatar":"u","name":"B"})"),
         sub(sub(req_out, "ID", "1"), R"("avatar":null)", R"("avatar":"u")")},
        {"request sender without name", sub(sub(req_in, "ID", "1"), R"({"name":"B"})", "{}"), fails},
        {"request without t", R"({"type":"friend-request","id":1,"from":{"name":"B"}})", fails},
    });
}

// --- Battle -----------------------------------------------------------------------------------

TEST(LiveCodec, Battle) {
    const std::string in = R"({"type":"battle","t":7,"phase":"idle"})";
    // The members absent from the input all appear here, as null except for `teams`, which is an
    // empty list. An input can likewise give `id` as null, but a null `teams` is refused.
    const std::string out =
        R"({"type":"battle","t":7.0,"id":null,"phase":"idle","summonAt":null,"returnAt":null,"fightAt":null,)"
        R"("endAt":null,"myTeam":null,"teams":[],"winner":null,"reason":null,"error":null})";
    // Adds the given members behind `phase`, with the comma in between, so the argument has no
    // comma at either end. The view is copied into a std::string because the standard library
    // version in common use has no `+` for a string and a string_view.
    const auto with = [&](std::string_view members) { return sub(in, R"("idle")", std::string(R"("idle",)") + std::string(members)); };
    // An index of 0 is a real value and must not turn into null. Indices are checked for form and
    // not against the list: `winner` 9 is kept although `teams` is empty, while -1, 1.0 and 1e0
    // fail. `phase` is an open text, so an unlisted word is kept as it came. An empty team object
    // reads as a team without players.
    run({
        {"only t and phase", in, out},
        {"id null", with(R"("id":null)"), out},
        {"two empty teams", with(R"("teams":[{},{}])"),
         sub(out, R"("teams":[])", R"("teams":[{"players":[]},{"players":[]}])")},
        {"players: integer hp, unknown key dropped, class null",
         with(R"("teams":[{"players":[{"hp":5,"hpPct":100,"alive":true,"name":"P"}]}])"),
         sub(out, R"("teams":[])", R"("teams":[{"players":[{"name":"P","class":null,"alive":true,"hpPct":100.0}]}])")},
        {"player with class", with(R"("teams":[{"players":[{"name":"P","class":"Rex","alive":false,"hpPct":0.5}]}])"),
         sub(out, R"("teams":[])", R"("teams":[{"players":[{"name":"P","class":"Rex","alive":false,"hpPct":0.5}]}])")},
        {"hpPct null", with(R"("teams":[{"players":[{"name":"P","alive":true,"hpPct":null}]}])"), fails},
        {"alive a text", with(R"("teams":[{"players":[{"name":"P","alive":"yes","hpPct":1}]}])"), fails},
        {"player without name", with(R"("teams":[{"players":[{"alive":true,"hpPct":1}]}])"), fails},
        {"indices 0", with(R"("winner":0,"myTeam":0)"),
         sub(sub(out, R"("myTeam":null)", R"("myTeam":0)"), R"("winner":null)", R"("winner":0)")},
        {"index beyond the teams is passed on", with(R"("winner":9)"), sub(out, R"("winner":null)", R"("winner":9)")},
        {"winner -1", with(R"("winner":-1)"), fails},
        {"myTeam 1.0", with(R"("myTeam":1.0)"), fails},
        {"myTeam 1e0", with(R"("myTeam":1e0)"), fails},
        {"teams null", with(R"("teams":null)"), fails},
        {"teams holding a number", with(R"("teams":[1])"), fails},
        {"players null", with(R"("teams":[{"players":null}])"), fails},
        {"full state, out of order",
         with(R"("error":"e","reason":"timeout","winner":1,"myTeam":0,"endAt":5,"fightAt":4,"returnAt":3,)"
              R"("summonAt":2,"id":"b1")"),
         R"({"type":"battle","t":7.0,"id":"b1","phase":"idle","summonAt":2.0,"returnAt":3.0,"fightAt":4.0,)"
         R"("endAt":5.0,"myTeam":0,"teams":[],"winner":1,"reason":"timeout","error":"e"})"},
        {"unknown phase is passed on", sub(in, "idle", "lunch"), sub(out, "idle", "lunch")},
        {"phase a number", sub(in, R"("idle")", "5"), fails},
        {"without phase", R"({"type":"battle","t":7})", fails},
        {"without t", R"({"type":"battle","phase":"idle"})", fails},
    });
}

// --- Clan and party ---------------------------------------------------------------------------

TEST(LiveCodec, ClanmateClanParty) {
    const std::string mate_in = R"({"type":"clanmate","steamId":"c","name":"n","online":true})";
    // The input has no `t`, which reads as zero for this kind. `hidden` is the one absent member
    // that does not show up as null here.
    const std::string mate_out =
        R"({"type":"clanmate","t":0.0,"steamId":"c","name":"n","online":true,"dino":null,"pos":null,)"
        R"("clanId":null,"color":null,"role":null})";
    // Places the new members behind `online`, the last key of the minimal text. The row that
    // passes `"steamId":"c"` uses this to give a known key a second time.
    const auto mate_with = [&](std::string_view members) {
        return sub(mate_in, R"("online":true)", std::string(R"("online":true,)") + std::string(members));
    };
    const std::string party_out = R"({"type":"party","t":0.0,"id":null,"leader":null,"members":[],"route":[]})";
    // `hidden` and `clanId` take any JSON value, but null differs: it makes `hidden` vanish and is
    // written out for `clanId`. A `hidden` of false is a value and stays. A clan's id is free as
    // well, and a null inside its object is kept. A party's id must be a signed 64-bit integer, so
    // "12" and 12.0 both fail. Route points hold just x and y, with further keys dropped.
    run({
        {"clanmate minimal", mate_in, mate_out},
        {"hidden null is left out", mate_with(R"("hidden":null)"), mate_out},
        {"hidden object", mate_with(R"("hidden":{"dino":true})"),
         sub(mate_out, R"("role":null})", R"("role":null,"hidden":{"dino":true}})")},
        {"hidden false", mate_with(R"("hidden":false)"), sub(mate_out, R"("role":null})", R"("role":null,"hidden":false})")},
        {"clanId null is written as null", mate_with(R"("clanId":null)"), mate_out},
        {"clanId any value", mate_with(R"("clanId":17,"color":"#f00","role":"officer")"),
         sub(mate_out, R"("clanId":null,"color":null,"role":null)", R"("clanId":17,"color":"#f00","role":"officer")")},
        {"clanmate dino and pos",
         mate_with(R"("dino":{"class":"Rex","growth":0.25},"pos":{"x":1,"y":1,"z":2,"yaw":3,"nx":7})"),
         sub(mate_out, R"("dino":null,"pos":null)",
             R"("dino":{"class":"Rex","growth":0.25},"pos":{"x":1.0,"y":1.0,"z":2.0,"yaw":3.0,)"
             R"("nx":0.4541374585211875,"ny":0.5439077879722399})")},
        {"clanmate t null", mate_with(R"("t":null)"), fails},
        {"clanmate online a text", sub(mate_in, R"("online":true)", R"("online":"true")"), fails},
        {"clanmate steamId twice", mate_with(R"("steamId":"c")"), fails},
        {"clanmate without online", R"({"type":"clanmate","steamId":"c","name":"n"})", fails},
        {"clan with nothing", R"({"type":"clan"})", R"({"type":"clan","id":null,"tag":null,"color":null,"ids":[]})"},
        {"clan t is not a field", R"({"type":"clan","t":9,"id":"x","tag":"TG","color":"#fff","ids":["a"]})",
         R"({"type":"clan","id":"x","tag":"TG","color":"#fff","ids":["a"]})"},
        {"clan id an object", R"({"type":"clan","id":{"z":1,"a":null}})",
         R"({"type":"clan","id":{"a":null,"z":1},"tag":null,"color":null,"ids":[]})"},
        {"clan ids null", R"({"type":"clan","id":"x","ids":null})", fails},
        {"clan tag a number", R"({"type":"clan","tag":5})", fails},
        {"party with nothing", R"({"type":"party"})", party_out},
        {"party id -3", R"({"type":"party","id":-3})", sub(party_out, R"("id":null)", R"("id":-3)")},
        {"party id max", R"({"type":"party","id":9223372036854775807})",
         sub(party_out, R"("id":null)", R"("id":9223372036854775807)")},
        {"party id 2^63", R"({"type":"party","id":9223372036854775808})", fails},
        {"party id 12.0", R"({"type":"party","id":12.0})", fails},
        {"party id a text", R"({"type":"party","id":"12"})", fails},
        {"party route: integers as floats, extra key dropped, never projected",
         R"({"type":"party","t":1,"id":1,"leader":"L","members":["L","M"],"route":[{"x":1,"y":0,"z":5},{"y":0.5,"x":0.25}]})",
         R"({"type":"party","t":1.0,"id":1,"leader":"L","members":["L","M"],"route":[{"x":1.0,"y":0.0},{"x":0.25,"y":0.5}]})"},
        {"route point without y", R"({"type":"party","route":[{"x":1}]})", fails},
        {"route point with a text", R"({"type":"party","route":[{"x":"a","y":1}]})", fails},
        {"route null", R"({"type":"party","route":null})", fails},
        {"members null", R"({"type":"party","members":null})", fails},
        {"members holding a number", R"({"type":"party","members":[1]})", fails},
        {"party t null", R"({"type":"party","t":null})", fails},
    });
}

// --- AI zones ---------------------------------------------------------------------------------

TEST(LiveCodec, AiZones) {
    const std::string zone_in = R"({"id":"z","center":[0,0,0],"radiusM":250})";
    // The keys a zone may omit get defaults here: empty texts and lists, 0.0 for the times and 0
    // for the counts. `nx` and `ny` come from the first two numbers of `center`, which are both 0,
    // so the constant terms of the projection appear.
    const std::string zone_out =
        R"({"id":"z","name":"","center":[0.0,0.0,0.0],"radiusM":250.0,"openedAt":0.0,"closesAt":0.0,)"
        R"("alive":0,"cap":0,"big":0,"species":[],"nx":0.45413655923803525,"ny":0.5439068919132213})";
    // Wraps one zone in a message. zones_out does the same for the expected text and adds the
    // defaults that the input omits, `t` as 0.0 and an empty `next`.
    const auto zones = [](std::string_view zone) { return R"({"type":"aizones","zones":[)" + std::string(zone) + "]}"; };
    const auto zones_out = [](std::string_view zone) {
        return R"({"type":"aizones","t":0.0,"zones":[)" + std::string(zone) + R"(],"next":[]})";
    };
    // Inserts members behind `radiusM`, the last key of the minimal zone, so the order they come
    // in differs from the written order.
    const auto zone_with = [&](std::string_view members) {
        return sub(zone_in, R"("radiusM":250)", std::string(R"("radiusM":250,)") + std::string(members));
    };
    // One invalid zone makes the whole message fail; the valid zones beside it are not kept.
    // `center` needs exactly three numbers, but the third has no effect on `nx` and `ny`. `next`
    // keeps values as they are, so 1 stays an integer and 1.0 a float; -0 is written as -0.0,
    // because an integer could not carry the sign. For "aizone-open", `center` and `nx` are
    // unknown keys and are dropped.
    run({
        {"nothing but the type", R"({"type":"aizones"})", R"({"type":"aizones","t":0.0,"zones":[],"next":[]})"},
        {"zone with the required keys", zones(zone_in), zones_out(zone_out)},
        {"carried nx, ny replaced", zones(zone_with(R"("nx":0.9,"ny":0.1)")), zones_out(zone_out)},
        {"nx a text", zones(zone_with(R"("nx":"west")")), fails},
        {"ny null", zones(zone_with(R"("ny":null)")), fails},
        {"full zone, out of order",
         zones(R"({"species":["Rex","Trike"],"big":1,"cap":20,"alive":3,"closesAt":2000,"openedAt":1000,)"
               R"("radiusM":120.5,"center":[-438762.91,416920.48,300],"name":"Khu A","id":"z2"})"),
         zones_out(R"({"id":"z2","name":"Khu A","center":[-438762.91,416920.48,300.0],"radiusM":120.5,)"
                   R"("openedAt":1000.0,"closesAt":2000.0,"alive":3,"cap":20,"big":1,"species":["Rex","Trike"],)"
                   R"("nx":0.0595644664668144,"ny":0.9174922480717584})")},
        {"alive 3.0", zones(zone_with(R"("alive":3.0)")), fails},
        {"alive -1", zones(zone_with(R"("alive":-1)")), fails},
        {"cap 2^32", zones(zone_with(R"("cap":4294967296)")), fails},
        {"center of two", zones(sub(zone_in, "[0,0,0]", "[0,0]")), fails},
        {"center of four", zones(sub(zone_in, "[0,0,0]", "[0,0,0,0]")), fails},
        {"center a text", zones(sub(zone_in, "[0,0,0]", R"("0,0,0")")), fails},
        {"zone without radius", zones(R"({"id":"z","center":[0,0,0]})"), fails},
        {"zone without center", zones(R"({"id":"z","radiusM":1})"), fails},
        {"zone without id", zones(R"({"center":[0,0,0],"radiusM":1})"), fails},
        {"zone name null", zones(zone_with(R"("name":null)")), fails},
        {"species holding a number", zones(zone_with(R"("species":[1])")), fails},
        {"one bad zone loses all", R"({"type":"aizones","zones":[)" + zone_in + R"(,{"id":"y"}]})", fails},
        {"next holds any values", R"({"type":"aizones","next":[1,"a",null,{"b":1,"a":[2.50,-0]},1.0]})",
         R"({"type":"aizones","t":0.0,"zones":[],"next":[1,"a",null,{"a":[2.5,-0.0],"b":1},1.0]})"},
        {"t null", R"({"type":"aizones","t":null})", fails},
        {"zones null", R"({"type":"aizones","zones":null})", fails},
        {"next null", R"({"type":"aizones","next":null})", fails},
        {"open with the id only", R"({"type":"aizone-open","id":"z"})",
         R"({"type":"aizone-open","t":0.0,"id":"z","name":"","species":[],"closesAt":0.0})"},
        {"open is never projected", R"({"type":"aizone-open","id":"z","center":[0,0,0],"nx":1,"closesAt":5,"t":4})",
         R"({"type":"aizone-open","t":4.0,"id":"z","name":"","species":[],"closesAt":5.0})"},
        {"open without id", R"({"type":"aizone-open","name":"z"})", fails},
        {"open species null", R"({"type":"aizone-open","id":"z","species":null})", fails},
    });
}

// --- Kills and damage -------------------------------------------------------------------------

TEST(LiveCodec, KillAndDamage) {
    const std::string in(kill_in);
    const std::string out(kill_out);
    const std::string dmg_in =
        R"({"type":"damage","id":"d","t":9,"source":{"kind":"player"},"target":{"kind":"ai"},"amount":12,"fracture":false})";
    // `fracture` must be given, but the other four flags read as false when absent. An absent
    // `zone` is left out. A null flag is refused and does not fall back to false.
    const std::string dmg_out =
        R"({"type":"damage","id":"d","t":9.0,"source":{"kind":"player"},"target":{"kind":"ai"},"amount":12.0,)"
        R"("fracture":false,"bone":false,"crit":false,"crush":false,"bleed":false})";
    // The argument replaces the quotes as well, so a row can put in a number or null and not just
    // another text.
    const auto cause = [&](std::string_view c) { return sub(in, R"("fall")", c); };
    const auto cause_out = [&](std::string_view c) { return sub(out, R"("fall")", c); };
    // An unlisted `cause` reads as unknown and the message survives, while an unlisted actor
    // `kind` or `sex` makes it fail. "Fall" with a capital is unlisted, so it becomes "unknown",
    // and since that is itself a valid text the reread message equals the first one. The fallback
    // covers texts only: a cause of 1 or null fails. A null actor name is left out, but a null
    // `killer` is written.
    run({
        {"kill", in, out},
        {"unlisted cause reads as unknown", cause(R"("meteor")"), cause_out(R"("unknown")")},
        {"cause with a capital", cause(R"("Fall")"), cause_out(R"("unknown")")},
        {"cause empty", cause(R"("")"), cause_out(R"("unknown")")},
        {"cause unknown", cause(R"("unknown")"), cause_out(R"("unknown")")},
        {"cause garage", cause(R"("garage")"), cause_out(R"("garage")")},
        {"cause dehydrate", cause(R"("dehydrate")"), cause_out(R"("dehydrate")")},
        {"cause a number", cause("1"), fails},
        {"cause null", cause("null"), fails},
        {"without cause", sub(in, R"("cause":"fall",)", ""), fails},
        {"without victim", R"({"type":"kill","id":"k","t":8,"cause":"fall"})", fails},
        {"victim null", sub(in, R"({"kind":"ai"})", "null"), fails},
        {"killer null", sub(in, R"("victim")", R"("killer":null,"victim")"), out},
        {"killer and battle", sub(in, R"("victim")", R"("battle":"b1","killer":{"kind":"player","name":"K"},"victim")"),
         sub(out, R"("killer":null,"victim":{"kind":"ai"},"pos":null})",
             R"("killer":{"kind":"player","name":"K"},"victim":{"kind":"ai"},"pos":null,"battle":"b1"})")},
        {"battle null is left out", sub(in, R"("victim")", R"("battle":null,"victim")"), out},
        {"actor env with a null name", sub(in, R"({"kind":"ai"})", R"({"name":null,"kind":"env"})"),
         sub(out, R"({"kind":"ai"})", R"({"kind":"env"})")},
        {"full actor, out of order",
         sub(in, R"({"kind":"ai"})",
             R"({"elder":false,"prime":true,"growth":1,"sex":"F","class":"Rex","steamId":"7","name":"V","kind":"player"})"),
         sub(out, R"({"kind":"ai"})",
             R"({"kind":"player","name":"V","steamId":"7","class":"Rex","sex":"F","growth":1.0,"prime":true,"elder":false})")},
        {"actor sex lower case", sub(in, R"({"kind":"ai"})", R"({"kind":"ai","sex":"m"})"), fails},
        {"actor sex male", sub(in, R"({"kind":"ai"})", R"({"kind":"ai","sex":"male"})"), fails},
        {"actor kind with a capital", sub(in, R"({"kind":"ai"})", R"({"kind":"Player"})"), fails},
        {"actor kind unlisted", sub(in, R"({"kind":"ai"})", R"({"kind":"ghost"})"), fails},
        {"actor without kind", sub(in, R"({"kind":"ai"})", R"({"name":"x"})"), fails},
        {"actor unknown key dropped", sub(in, R"({"kind":"ai"})", R"({"kind":"ai","hp":4})"), out},
        {"point: world coordinates, unknown key dropped, never projected",
         sub(in, R"("victim")", R"("pos":{"x":0,"y":0,"z":3,"w":1},"victim")"),
         sub(out, R"("pos":null)", R"("pos":{"x":0.0,"y":0.0,"z":3.0})")},
        {"point without z", sub(in, R"("victim")", R"("pos":{"x":0,"y":0},"victim")"), fails},
        {"kill id a number", sub(in, R"("k")", "1"), fails},
        {"damage with the required keys", dmg_in, dmg_out},
        {"damage flags and zone",
         sub(dmg_in, R"("fracture":false)", R"("zone":"head","bleed":true,"crush":false,"crit":true,"bone":true,"fracture":true)"),
         sub(dmg_out, R"("fracture":false,"bone":false,"crit":false,"crush":false,"bleed":false})",
             R"("fracture":true,"bone":true,"crit":true,"crush":false,"bleed":true,"zone":"head"})")},
        {"damage zone null is left out", sub(dmg_in, R"("fracture":false)", R"("fracture":false,"zone":null)"), dmg_out},
        {"damage bone null", sub(dmg_in, R"("fracture":false)", R"("fracture":false,"bone":null)"), fails},
        {"damage crit 1", sub(dmg_in, R"("fracture":false)", R"("fracture":false,"crit":1)"), fails},
        {"damage source null", sub(dmg_in, R"({"kind":"player"})", "null"), fails},
        {"damage without fracture", sub(dmg_in, R"(,"fracture":false)", ""), fails},
        {"damage without amount", sub(dmg_in, R"(,"amount":12)", ""), fails},
    });
}

// --- Server and notifications -----------------------------------------------------------------

TEST(LiveCodec, ServerAndNotifications) {
    const std::string server_in =
        R"({"type":"server","t":10,"name":"S","online":30,"maxPlayers":100,"map":"Gondwa","reachable":true})";
    const std::string server_out =
        R"({"type":"server","t":10.0,"name":"S","online":30,"maxPlayers":100,"map":"Gondwa","reachable":true})";
    const std::string notify_in = R"({"type":"notify","id":1,"kind":"admin","title":"T"})";
    // `t`, `body`, `meta` and `important` may be absent, and each is written with its default. For
    // `meta` the default is null, so a null given in the input leads to the same text; null is
    // refused for the other three.
    const std::string notify_out =
        R"({"type":"notify","t":0.0,"id":1,"kind":"admin","title":"T","body":"","meta":null,"important":false})";
    const auto server_with = [&](std::string_view m) {
        return sub(server_in, R"("reachable":true)", std::string(R"("reachable":true,)") + std::string(m));
    };
    // Inserts members behind `title`, the end of the minimal notification, just as server_with
    // does behind `reachable`.
    const auto notify_with = [&](std::string_view m) {
        return sub(notify_in, R"("title":"T")", std::string(R"("title":"T",)") + std::string(m));
    };
    // The short patterns count on the first match: "30" is the `online` value and "100" occurs
    // just in `maxPlayers`. The pattern `true}` is the end of the server message, so its
    // replacement closes both `restart` and the message. Inside `restart`, `at` is required and a
    // missing `kind` becomes an empty text. The notification kind is an open text, so "weird" is
    // kept.
    run({
        {"server without restart", server_in, server_out},
        {"restart null is left out", server_with(R"("restart":null)"), server_out},
        {"restart with at only", server_with(R"("restart":{"at":20})"),
         sub(server_out, "true}", R"(true,"restart":{"at":20.0,"kind":""}})")},
        {"restart admin", server_with(R"("restart":{"kind":"admin","at":20})"),
         sub(server_out, "true}", R"(true,"restart":{"at":20.0,"kind":"admin"}})")},
        {"restart without at", server_with(R"("restart":{"kind":"admin"})"), fails},
        {"restart kind null", server_with(R"("restart":{"at":1,"kind":null})"), fails},
        {"online 30.0", sub(server_in, "30", "30.0"), fails},
        {"maxPlayers -1", sub(server_in, "100", "-1"), fails},
        {"without maxPlayers", sub(server_in, R"("maxPlayers":100,)", ""), fails},
        {"without reachable", sub(server_in, R"(,"reachable":true)", ""), fails},
        {"reachable 1", sub(server_in, R"("reachable":true)", R"("reachable":1)"), fails},
        {"notify with the required keys", notify_in, notify_out},
        {"notify of an unlisted kind", sub(notify_in, "admin", "weird"), sub(notify_out, "admin", "weird")},
        {"notify full, out of order",
         R"({"important":true,"meta":{"z":1,"a":[1.50]},"body":"B","title":"T","kind":"refund","id":-2,"t":17,"type":"notify"})",
         R"({"type":"notify","t":17.0,"id":-2,"kind":"refund","title":"T","body":"B","meta":{"a":[1.5],"z":1},"important":true})"},
        {"notify meta null", notify_with(R"("meta":null)"), notify_out},
        {"notify meta a text", notify_with(R"("meta":"m")"), sub(notify_out, R"("meta":null)", R"("meta":"m")")},
        {"notify id max", sub(notify_in, R"("id":1)", R"("id":9223372036854775807)"),
         sub(notify_out, R"("id":1)", R"("id":9223372036854775807)")},
        {"notify id 2^63", sub(notify_in, R"("id":1)", R"("id":9223372036854775808)"), fails},
        {"notify id 5.0", sub(notify_in, R"("id":1)", R"("id":5.0)"), fails},
        {"notify id a text", sub(notify_in, R"("id":1)", R"("id":"1")"), fails},
        {"notify t null", notify_with(R"("t":null)"), fails},
        {"notify body null", notify_with(R"("body":null)"), fails},
        {"notify important null", notify_with(R"("important":null)"), fails},
        {"notify without title", R"({"type":"notify","id":1,"kind":"admin"})", fails},
        {"notify without kind", R"({"type":"notify","id":1,"title":"T"})", fails},
        {"notify without id", R"({"type":"notify","kind":"admin","title":"T"})", fails},
        {"revoke with the id only", R"({"type":"notify-revoke","id":-5})", R"({"type":"notify-revoke","t":0.0,"id":-5})"},
        {"revoke t", R"({"type":"notify-revoke","id":5,"t":3})", R"({"type":"notify-revoke","t":3.0,"id":5})"},
        {"revoke t null", R"({"type":"notify-revoke","id":5,"t":null})", fails},
        {"revoke without id", R"({"type":"notify-revoke","t":3})", fails},
    });
}

// --- Strings ----------------------------------------------------------------------------------

TEST(LiveCodec, StringsAreWrittenInTheirOneForm) {
    // S is the place of one string with its quotes. The template is the same for input and output,
    // so a difference in the result comes from the string alone.
    const std::string in = R"({"type":"friends","ids":[S]})";
    const std::string out = R"({"type":"friends","ids":[S]})";
    run({
        {"escapes decoded and written back", sub(in, "S", R"("a\"b\\c\/d\b\f\n\r\t")"),
         sub(out, "S", R"("a\"b\\c/d\b\f\n\r\t")")},
        {"other control characters as \\u00xx", sub(in, "S", R"("\u0001\u001F\u007f")"),
         sub(out, "S", "\"\\u0001\\u001f\x7f\"")},
        {"non-ASCII as UTF-8", sub(in, "S", R"("\u00e9\ud83d\ude00Mẫu")"), sub(out, "S", "\"é😀Mẫu\"")},
        {"empty", sub(in, "S", R"("")"), sub(out, "S", R"("")")},
    });
}

// --- Map projection ---------------------------------------------------------------------------

TEST(LiveCodec, ProjectionIsAProductThenASumRoundedEachTime) {
    // Expected values computed with two separately rounded double operations. The last two rows
    // come out one unit in the last place off when the product and sum are fused.
    const struct {
        // The first row yields the constant terms and the second adds the scale, about 0.0000009
        // per unit on each axis. For x = -123456.78 that takes about 0.111 from 0.454 and gives
        // 0.343. The fifth row lands just below zero, which shows that results are not clamped to
        // the range 0 to 1.
        double x, y, nx, ny;
    } rows[] = {
        {0, 0, 0.45413655923803525, 0.5439068919132213},
        {1, 1, 0.4541374585211875, 0.5439077879722399},
        {-123456.78, 234567.89, 0.34311395695974284, 0.7540935652304125},
        {300000, -250000, 0.7239215048966514, 0.31989213725392923},
        {-505000.5, -607000.25, -1.8822622112613097e-06, -1.1564142945452716e-06},
        {-438762.91, 416920.48, 0.0595644664668144, 0.9174922480717584},
        {-487368.5, -565983.03, 0.015854278277297795, 0.036752693486130306},
    };
    for (const auto& r : rows) {
        // EXPECT_EQ compares doubles exactly and not within a tolerance, so a build or rewrite
        // that fuses the product and the sum shows up as a failure. EXPECT_DOUBLE_EQ allows a few
        // units in the last place and would miss it.
        EXPECT_EQ(map_nx(r.x), r.nx) << r.x;
        EXPECT_EQ(map_ny(r.y), r.ny) << r.y;
    }

    // Every position a message carries, and every zone centre.
    const std::string pos = R"({"x":-487368.5,"y":-565983.03,"z":1,"yaw":2,"nx":0.5,"ny":0.5})";
    // These belong to the last row of the table, one of the two where fusing changes the result.
    // The text above carries 0.5 for both, so a value merely passed through would show up too.
    const double nx = 0.015854278277297795, ny = 0.036752693486130306;
    const auto check = [&](const Position& p) {
        EXPECT_EQ(p.nx, nx);
        EXPECT_EQ(p.ny, ny);
    };
    // The lambda returns a value, so it can use EXPECT but not ASSERT. When the text does not
    // read, a default message comes back, which holds the variant's first alternative; asking it
    // for a different kind with std::get then throws instead of checking the wrong record.
    const auto read = [](const std::string& text) {
        auto m = parse_live_message(text);
        EXPECT_TRUE(m.has_value()) << text;
        return m.value_or(LiveMessage{});
    };
    // The pattern is the complete `pos` object of player_in, so the new one replaces it as a
    // whole. The message is a temporary that lives until the end of the statement, long enough for
    // `check` to use a reference into it.
    check(std::get<Player>(read(sub(player_in, R"({"x":0,"y":0,"z":0,"yaw":0})", pos))).pos);
    check(std::get<Pos>(read(sub(pos_in, R"({"x":1,"y":1,"z":0,"yaw":0})", pos))).pos);
    // A friend's position is optional, hence the dereference; the same goes for the mate and the
    // clanmate below.
    check(*std::get<Friend>(read(R"({"type":"friend","t":1,"steamId":"s","name":"n","online":true,"pos":)" + pos + "}"))
               .pos);
    check(*std::get<Mate>(read(R"({"type":"mate","t":1,"steamId":"s","name":"n","online":true,"pos":)" + pos + "}"))
               .pos);
    check(*std::get<Clanmate>(read(R"({"type":"clanmate","steamId":"s","name":"n","online":true,"pos":)" + pos + "}"))
               .pos);
    const auto zones = std::get<Aizones>(read(
        R"({"type":"aizones","zones":[{"id":"a","center":[0,0,0],"radiusM":1},{"id":"b","center":[-487368.5,-565983.03,0],"radiusM":1,"nx":3}]})"));
    // An ASSERT, because the lines below index the list.
    ASSERT_EQ(zones.zones.size(), 2u);
    // Each zone is projected from its own centre: the first, at the origin, gives the constant
    // term. The second carries an `nx` of 3, which is replaced, and no `ny`, which is computed all
    // the same.
    EXPECT_EQ(zones.zones[0].nx, 0.45413655923803525);
    EXPECT_EQ(zones.zones[1].nx, nx);
    EXPECT_EQ(zones.zones[1].ny, ny);
}

// --- Writing ----------------------------------------------------------------------------------

TEST(LiveCodec, EncodeAppendsToTheBuffer) {
    // The tables cannot show this behaviour, since `encoded` always begins with an empty buffer.
    // Callers that reuse a buffer have to clear it themselves, or the texts run together.
    const auto m = parse_live_message(kill_in);
    ASSERT_TRUE(m.has_value());
    std::string buffer = "prefix:";
    ASSERT_TRUE(encode_live_message(*m, buffer).has_value());
    EXPECT_EQ(buffer, "prefix:" + std::string(kill_out));
}

TEST(LiveCodec, FloatsThatAreNotFiniteAreWrittenAsNull) {
    // JSON has no text for NaN or infinity and the parser refuses both words, so the message is
    // made in code and does not go through run. `cause` and `victim` are left untouched, and the
    // expected text therefore also shows their defaults, "unknown" and "player".
    Kill kill;
    kill.id = "k";
    kill.t = std::numeric_limits<double>::quiet_NaN();
    kill.pos = Xyz{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1};
    std::string text;
    ASSERT_TRUE(encode_live_message(kill, text).has_value());
    // Just the affected numbers turn into null: `pos` stays an object, and its finite z is still
    // written as 1.0.
    EXPECT_EQ(text,
              R"({"type":"kill","id":"k","t":null,"cause":"unknown","killer":null,"victim":{"kind":"player"},)"
              R"("pos":{"x":null,"y":null,"z":1.0}})");
    // The tree form must treat these floats in the same way, so the two ways of writing a message
    // agree; its text differs only in having sorted keys.
    const auto value = live_message_to_value(kill);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(json::to_text(*value),
              R"({"cause":"unknown","id":"k","killer":null,"pos":{"x":null,"y":null,"z":1.0},"t":null,)"
              R"("type":"kill","victim":{"kind":"player"}})");
}

TEST(LiveCodec, AnEnumerationValueOutsideItsTextsCannotBeWritten) {
    // Only code can build such a message; the buffer is left as it was.
    Damage damage;
    // The target comes after `type`, `id`, `t` and `source` in the written order. An encoder that
    // appended to the caller's buffer as it went would already have left those behind, so this is
    // a real test of the unchanged buffer below.
    damage.target.sex = static_cast<Sex>(7);
    std::string buffer = "kept";
    EXPECT_FALSE(encode_live_message(damage, buffer).has_value());
    EXPECT_EQ(buffer, "kept");
    EXPECT_FALSE(live_message_to_value(damage).has_value());

    Player player;
    // Puts the bad value one level deeper, in an optional inside `vitals`, to show that the
    // failure is passed up from there as well.
    player.vitals.boneZone = static_cast<BoneZone>(3);
    EXPECT_FALSE(encode_live_message(player, buffer).has_value());
    Kill kill;
    kill.cause = static_cast<KillCause>(13);
    EXPECT_FALSE(live_message_to_value(kill).has_value());
    // The same message with a valid cause converts, which proves that the cause was the reason for
    // the refusal above and not some other default member.
    kill.cause = KillCause::unknown;
    EXPECT_TRUE(live_message_to_value(kill).has_value());
}

// --- Value tree -------------------------------------------------------------------------------

TEST(LiveCodec, ValueTreeHasTheSameMembersWithSortedKeys) {
    // Each row pairs an input with the text of its value tree. The key order differs from the
    // encoder's, here `type` comes near the end, but the same members are present: a null
    // `restart` or `battle` is missing, while a null `killer`, `pos`, `via` or `meta` stays. The
    // lowest signed 64-bit id passes through unchanged.
    const struct {
        std::string_view in, tree_text;
    } rows[] = {
        {R"({"type":"server","t":10,"name":"S","online":30,"maxPlayers":100,"map":"Gondwa","reachable":true,"restart":{"kind":"admin","at":5}})",
         R"({"map":"Gondwa","maxPlayers":100,"name":"S","online":30,"reachable":true,"restart":{"at":5.0,"kind":"admin"},"t":10.0,"type":"server"})"},
        {R"({"type":"server","t":10,"name":"S","online":30,"maxPlayers":100,"map":"Gondwa","reachable":true,"restart":null})",
         R"({"map":"Gondwa","maxPlayers":100,"name":"S","online":30,"reachable":true,"t":10.0,"type":"server"})"},
        {R"({"type":"kill","id":"k","t":8,"cause":"Fall","victim":{"kind":"ai","growth":1},"battle":null})",
         R"({"cause":"unknown","id":"k","killer":null,"pos":null,"t":8.0,"type":"kill","victim":{"growth":1.0,"kind":"ai"}})"},
        {R"({"type":"friend-request","t":6,"id":{"b":1,"a":2.50},"from":{"name":"B"}})",
         R"({"from":{"avatar":null,"name":"B"},"id":{"a":2.5,"b":1},"t":6.0,"type":"friend-request","via":null})"},
        {R"({"type":"notify","id":-9223372036854775808,"kind":"admin","title":"T"})",
         R"({"body":"","id":-9223372036854775808,"important":false,"kind":"admin","meta":null,"t":0.0,"title":"T","type":"notify"})"},
    };
    for (const auto& r : rows) {
        const auto m = parse_live_message(r.in);
        ASSERT_TRUE(m.has_value()) << r.in;
        const auto value = live_message_to_value(*m);
        ASSERT_TRUE(value.has_value()) << r.in;
        EXPECT_EQ(json::to_text(*value), r.tree_text) << r.in;
        // Integers stay integers and floats stay floats in the tree.
        if (const json::Value* t = value->find("t")) {
            // if_number gives a pointer that is null when the value is of another type, so it must
            // be checked before the next line uses it.
            ASSERT_NE(t->if_number(), nullptr);
            EXPECT_FALSE(t->if_number()->is_integer()) << r.in;
        }
    }
    // Takes the first row again, whose `online` is 30 and `t` is 10.0. Together with the loop
    // above this shows both sorts of number in one tree: a count stays an integer while a
    // whole-valued time stays a float.
    const auto server = parse_live_message(rows[0].in);
    const auto tree = live_message_to_value(*server);
    EXPECT_TRUE(tree->find("online")->if_number()->is_integer());
}

TEST(LiveCodec, EveryKindHasItsTag) {
    // `index` is the position of the kind in the LiveMessage variant, so these rows fix the order
    // of its alternatives from 0 to 17. Inserting a kind in the middle shifts the ones behind it
    // and fails here; a new kind also needs a row of its own.
    const struct {
        std::string_view text, tag;
        std::size_t index;
    } rows[] = {
        {player_in, "player", 0},
        {pos_in, "pos", 1},
        {R"({"type":"friend","t":1,"steamId":"s","name":"n","online":true})", "friend", 2},
        {R"({"type":"friends","ids":[]})", "friends", 3},
        {R"({"type":"mate","t":1,"steamId":"s","name":"n","online":true})", "mate", 4},
        {R"({"type":"card","t":5,"shareId":"sh","expiresAt":65,"from":{"name":"A"},"card":{}})", "card", 5},
        {R"({"type":"friend-request","t":6,"id":1,"from":{"name":"B"}})", "friend-request", 6},
        {R"({"type":"battle","t":7,"phase":"idle"})", "battle", 7},
        {R"({"type":"clanmate","steamId":"c","name":"n","online":true})", "clanmate", 8},
        {R"({"type":"clan"})", "clan", 9},
        {R"({"type":"aizones"})", "aizones", 10},
        {R"({"type":"aizone-open","id":"z"})", "aizone-open", 11},
        {R"({"type":"party"})", "party", 12},
        {kill_in, "kill", 13},
        {R"({"type":"damage","id":"d","t":9,"source":{"kind":"env"},"target":{"kind":"ai"},"amount":1,"fracture":false})",
         "damage", 14},
        {R"({"type":"server","t":1,"name":"S","online":1,"maxPlayers":2,"map":"m","reachable":true})", "server", 15},
        {R"({"type":"notify","id":1,"kind":"admin","title":"T"})", "notify", 16},
        {R"({"type":"notify-revoke","id":1})", "notify-revoke", 17},
    };
    for (const auto& r : rows) {
        const auto m = parse_live_message(r.text);
        ASSERT_TRUE(m.has_value()) << r.text;
        // Three separate sources have to agree for each message: the variant's alternative, the
        // tag given by live_message_type, and the `type` member of the value tree. A tag altered
        // in one of them alone fails on one of these lines.
        EXPECT_EQ(m->index(), r.index) << r.text;
        EXPECT_EQ(live_message_type(*m), r.tag);
        EXPECT_EQ(*live_message_to_value(*m)->find("type")->if_string(), r.tag);
    }
}

TEST(LiveCodec, EnumerationTexts) {
    // The lookups match the exact text, case included. A cause always yields a value, with unknown
    // standing for texts not in the list, while an unlisted actor kind or sex yields nullopt. That
    // difference matches the tables above, where a strange cause still reads and a strange kind or
    // sex makes the message fail.
    EXPECT_EQ(kill_cause_from_text("drown"), KillCause::drown);
    EXPECT_EQ(kill_cause_from_text("Drown"), KillCause::unknown);
    EXPECT_EQ(kill_cause_from_text(""), KillCause::unknown);
    EXPECT_EQ(enum_text(KillCause::garage), "garage");
    EXPECT_EQ(actor_kind_from_text("env"), ActorKind::env);
    EXPECT_EQ(actor_kind_from_text("Env"), std::nullopt);
    EXPECT_EQ(sex_from_text("F"), Sex::F);
    EXPECT_EQ(sex_from_text("f"), std::nullopt);
}

}  // namespace
}  // namespace orvane
