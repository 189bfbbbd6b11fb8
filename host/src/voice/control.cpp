/*
 * Turns one text frame from the voice server into a typed In, or into a string saying what was
 * wrong with it. The JSON is walked once: the tag is checked against the known kinds as soon as it
 * is met, while field values are only recorded with their JSON type and a count. After the walk
 * the kind picks the one recorded value that matters, and make_message judges it. The object and
 * array forms differ only in how they fill those records.
 */
#include "voice/control.hpp"

#include <fmt/format.h>

#include <optional>

#include "core/json_reader.hpp"

namespace orvane {

namespace {

enum class Field { radius, c, inGame };

// Doubles as the list of known kinds: nullopt is how an unknown tag is recognised. A kind added
// here also needs its case in make_message.
std::optional<Field> kind_field(std::string_view kind) {
    if (kind == "ready") return Field::radius;
    if (kind == "pong") return Field::c;
    if (kind == "status" || kind == "near") return Field::inGame;
    return std::nullopt;
}

// A field key's value as it was read; its type is judged once the kind is known.
struct FieldValue {
    int count = 0;
    json::Kind kind = json::Kind::null;
    json::Number number;
    bool boolean = false;
};

bool read_field_value(json::Reader& r, FieldValue& out) {
    // Counted before the read, and a repeat is not refused here: it overwrites the earlier value,
    // and make_message rejects the count if the kind uses this field.
    ++out.count;
    if (!r.peek(out.kind)) return false;
    if (out.kind == json::Kind::number) return r.read_number(out.number);
    if (out.kind == json::Kind::boolean) return r.read_bool(out.boolean);
    // Null, strings, arrays and objects leave only their kind behind, which is enough to refuse
    // them later.
    return r.skip_value();
}

// The kind must be one that kind_field knows, because its result is dereferenced unchecked;
// parse_voice_message turns other tags away first.
std::expected<In, std::string> make_message(std::string_view kind, const FieldValue& v) {
    const auto field = kind_field(kind);
    if (v.count == 0) return std::unexpected(std::string("the field of the message is missing"));
    if (v.count > 1) return std::unexpected(std::string("the field of the message is repeated"));
    // Only an unsigned integer lexeme counts: -0, 5.0 and 1e3 are read as floats.
    const bool integer = v.kind == json::Kind::number && v.number.type() == json::Number::Type::unsigned_integer;
    switch (*field) {
        case Field::radius:
            // The integer test comes first, so as_u64 is dereferenced only for an unsigned
            // integer. 4294967295 still fits; 4294967296 is refused, where the cast alone would
            // wrap it to 0.
            if (!integer || *v.number.as_u64() > UINT32_MAX) return std::unexpected(std::string("bad radius"));
            return In{In::Ready{static_cast<std::uint32_t>(*v.number.as_u64())}};
        case Field::c:
            if (!integer) return std::unexpected(std::string("bad c"));
            return In{In::Pong{*v.number.as_u64()}};
        case Field::inGame:
            if (v.kind != json::Kind::boolean) return std::unexpected(std::string("bad inGame"));
            // Both kinds carry inGame, so the field alone cannot tell them apart and the kind is
            // compared again.
            if (kind == "status") return In{In::Status{v.boolean}};
            return In{In::Near{v.boolean}};
    }
    return std::unexpected(std::string("unknown field"));
}

std::string reader_error(json::Reader& r) { return r.take_error().describe(); }

}  // namespace

std::expected<In, std::string> parse_voice_message(std::string_view text) {
    json::Reader r(text, {.max_depth = 127});
    json::Kind top = json::Kind::null;
    if (!r.peek(top)) return std::unexpected(reader_error(r));

    std::string kind;
    FieldValue radius, c, in_game;
    if (top == json::Kind::object) {
        bool tagged = false;
        if (!r.begin_object()) return std::unexpected(reader_error(r));
        std::string_view key;
        for (;;) {
            const auto next = r.next_member(key);
            if (next == json::Next::error) return std::unexpected(reader_error(r));
            if (next == json::Next::end) break;
            if (key == "type") {
                // A second tag is an error even when it repeats the same kind.
                if (tagged) return std::unexpected(std::string("a second \"type\""));
                tagged = true;
                json::Kind k = json::Kind::null;
                std::string_view tag;
                if (!r.peek(k)) return std::unexpected(reader_error(r));
                if (k != json::Kind::string) return std::unexpected(std::string("\"type\" is not a string"));
                if (!r.read_string(tag)) return std::unexpected(reader_error(r));
                if (!kind_field(tag)) return std::unexpected(fmt::format("unknown kind {}", tag));
                // The tag is only a view, so it is copied into a string that stays valid through
                // the reads that follow.
                kind.assign(tag);
                continue;
            }
            // Any key may carry anything; the three field keys are kept until the kind is known.
            FieldValue* slot = key == "radius" ? &radius : key == "c" ? &c : key == "inGame" ? &in_game : nullptr;
            // Values under another kind's key are never judged:
            // {"type":"pong","c":7,"radius":"x","radius":2} still gives a Pong with 7.
            if (!(slot ? read_field_value(r, *slot) : r.skip_value())) return std::unexpected(reader_error(r));
        }
        if (!r.finish()) return std::unexpected(reader_error(r));
        if (!tagged) return std::unexpected(std::string("no \"type\""));
    } else if (top == json::Kind::array) {
        if (!r.begin_array()) return std::unexpected(reader_error(r));
        auto next = r.next_element();
        if (next == json::Next::error) return std::unexpected(reader_error(r));
        if (next == json::Next::end) return std::unexpected(std::string("empty array"));
        json::Kind k = json::Kind::null;
        std::string_view tag;
        if (!r.peek(k)) return std::unexpected(reader_error(r));
        if (k != json::Kind::string) return std::unexpected(std::string("the kind is not a string"));
        if (!r.read_string(tag)) return std::unexpected(reader_error(r));
        const auto field = kind_field(tag);
        if (!field) return std::unexpected(fmt::format("unknown kind {}", tag));
        kind.assign(tag);
        next = r.next_element();
        if (next == json::Next::error) return std::unexpected(reader_error(r));
        if (next == json::Next::end) return std::unexpected(std::string("the array has no value"));
        // Here the tag comes first, so the slot is known at once: ["pong",7] puts 7 in `c` with a
        // count of 1, and make_message sees it as it would from an object.
        FieldValue* slot = *field == Field::radius ? &radius : *field == Field::c ? &c : &in_game;
        if (!read_field_value(r, *slot)) return std::unexpected(reader_error(r));
        next = r.next_element();
        if (next == json::Next::error) return std::unexpected(reader_error(r));
        if (next != json::Next::end) return std::unexpected(std::string("the array has more than two elements"));
        if (!r.finish()) return std::unexpected(reader_error(r));
    } else {
        return std::unexpected(std::string("not an object or array"));
    }

    // Both forms return early unless they stored a known kind, so this dereference has a value.
    const auto field = kind_field(kind);
    const FieldValue& value = *field == Field::radius ? radius : *field == Field::c ? c : in_game;
    return make_message(kind, value);
}

// The doubled braces are fmt's escape for literal ones.
std::string voice_ping_text(std::uint64_t c) { return fmt::format(R"({{"type":"ping","c":{}}})", c); }

}  // namespace orvane
