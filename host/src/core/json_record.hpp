#pragma once
// Records described once, read and written by the JSON reader and writer.
//
// A record lists its fields in declaration order:
//
//     struct Offset {
//         std::int32_t x = 0;
//         std::int32_t y = 24;
//         static constexpr auto json_fields() {
//             return json::fields(json::field("x", &Offset::x), json::field("y", &Offset::y));
//         }
//     };
//
// Reading (`decode` from text, `decode_value` from a tree) follows one rule set:
// - A record is a JSON object read by key, or a JSON array read by position (element n is field
//   n; missing trailing elements count as missing keys, a surplus element fails).
// - Keys are compared byte for byte after unescaping. Unknown keys are skipped with their value.
//   A field key given twice fails (the reader can also refuse every repeated key, see
//   `ReadOptions::reject_duplicate_keys`).
// - A missing key fails for a `required()` field. Otherwise the field keeps the value of the
//   record's default (its default member initializers), or the value of `when_missing(v)`.
//   A present nested record is read from its own default, not from the parent's default value.
// - Values must have the field's type: bool takes only true/false; integers only integer lexemes
//   within the type's range (never 1.0, 1e2 or -0); float and double take any number; strings
//   only strings; null only `std::optional` fields (null and a missing key both give none).
// - The first problem ends the read; no partial record is returned.
//
// Writing (`encode`, `to_value`) emits the fields in declaration order; an empty optional is
// written as null, or left out when the field is marked `omit_when_none()`.
//
// Field types: bool, integers, float (f32: shortest f32 digits on output), double, std::string,
// std::optional<T>, std::vector<T>, std::array<T, N> (exactly N elements), std::map<std::string, T>
// (an object whose later repeated key wins; written in key order), `Value` (any JSON value, held
// and written with its object keys sorted), enums with `EnumTexts`, nested records, and
// std::variant of records that each have a `json_tag` (a tagged union: the "type" member names the
// alternative and may stand anywhere in the object; it is written first).
#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/json_reader.hpp"
#include "core/json_value.hpp"
#include "core/json_writer.hpp"

namespace orvane::json {

// --- Field declarations ------------------------------------------------------------------------

enum class Presence : std::uint8_t { defaulted, required };
enum class WhenNone : std::uint8_t { null, omitted };

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

struct NoMissingValue {};

template <class C, class T, class Missing = NoMissingValue>
struct Field {
    using record_type = C;
    using value_type = T;
    static constexpr bool has_missing_value = !std::is_same_v<Missing, NoMissingValue>;

    std::string_view key;
    T C::*member;
    Presence presence = Presence::defaulted;
    WhenNone when_none = WhenNone::null;
    Missing missing{};

    // A message without this key fails.
    constexpr Field required() const {
        Field f = *this;
        f.presence = Presence::required;
        return f;
    }
    // An empty optional is left out of the output instead of being written as null.
    constexpr Field omit_when_none() const
        requires is_optional_v<T>
    {
        Field f = *this;
        f.when_none = WhenNone::omitted;
        return f;
    }
    // The value a missing key gives, when it is not the record default's value.
    template <class V>
    constexpr Field<C, T, T> when_missing(V value) const {
        return Field<C, T, T>{key, member, presence, when_none, T(value)};
    }
};

template <class C, class T>
constexpr Field<C, T> field(std::string_view key, T C::*member) {
    return Field<C, T>{key, member};
}

template <class... F>
constexpr std::tuple<F...> fields(F... f) {
    return std::tuple<F...>{f...};
}

template <class T>
concept Record = requires { T::json_fields(); };

template <class T>
concept TaggedRecord = Record<T> && requires {
    { T::json_tag } -> std::convertible_to<std::string_view>;
};

// Texts of an enum, indexed by its underlying value (0, 1, ...). Specialize:
//     template <> struct json::EnumTexts<BoneZone> {
//         static constexpr std::array<std::string_view, 3> texts{"head", "body", "legs"};
//     };
// Add `static constexpr E fallback = E::unknown;` to read unlisted texts as that value.
template <class E>
struct EnumTexts;

template <class E>
concept TextEnum = std::is_enum_v<E> && requires { EnumTexts<E>::texts; };

// Key of the member that names the alternative of a tagged union; specialize to change.
template <class V>
inline constexpr std::string_view variant_tag_key = "type";

// --- Value-tree source -------------------------------------------------------------------------

// Walks a `Value` with the same interface as `Reader`, so that one decoder serves both forms.
class ValueSource {
public:
    explicit ValueSource(const Value& root) : pending_(&root) {}

    bool peek(Kind& kind);
    bool read_null();
    bool read_bool(bool& out);
    bool read_number(Number& out);
    bool read_string(std::string_view& out);
    bool begin_object();
    Next next_member(std::string_view& key);
    bool begin_array();
    Next next_element();
    bool skip_value();
    bool read_value(Value& out);
    bool finish() { return !failed_; }

    bool fail(std::string_view message);
    bool ok() const { return !failed_; }
    const Error& error() const { return error_; }
    Error take_error() { return std::move(error_); }

    struct Mark {
        const Value* pending;
        std::size_t depth;
        std::size_t next;
    };
    Mark mark() const { return Mark{pending_, stack_.size(), stack_.empty() ? 0 : stack_.back().next}; }
    void reset(const Mark& m);

private:
    struct Frame {
        const Value* container;
        std::size_t next;
    };
    bool take(Kind want, const Value*& v);

    const Value* pending_;
    std::vector<Frame> stack_;
    bool failed_ = false;
    Error error_;
};

// --- Codecs -------------------------------------------------------------------------------------

// Codec<T>: `read(source, out)` overwrites `out` completely (starting from T's default where it
// fills parts), `write(writer, v)`, `to_value(v)`.
template <class T>
struct Codec;

template <class T>
concept Codable = requires { sizeof(Codec<T>); };

namespace detail {

std::string quoted(std::string_view text);
std::string range_message(std::int64_t lo, std::uint64_t hi);

template <class S>
bool fail_kind(S& s, Kind want) {
    Kind k = Kind::null;
    if (!s.peek(k)) return false;
    return s.fail(std::string("expected ") + std::string(kind_name(want)) + ", found " +
                  std::string(kind_name(k)));
}

}  // namespace detail

template <>
struct Codec<bool> {
    template <class S>
    static bool read(S& s, bool& out) {
        return s.read_bool(out);
    }
    static void write(Writer& w, bool v) { w.boolean(v); }
    static Value to_value(bool v) { return Value(v); }
};

template <class I>
    requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>)
struct Codec<I> {
    template <class S>
    static bool read(S& s, I& out) {
        Number n;
        if (!s.read_number(n)) return false;
        if constexpr (std::is_signed_v<I>) {
            if (const auto v = n.as_i64(); v && std::in_range<I>(*v)) {
                out = static_cast<I>(*v);
                return true;
            }
        } else {
            if (const auto v = n.as_u64(); v && std::in_range<I>(*v)) {
                out = static_cast<I>(*v);
                return true;
            }
        }
        return s.fail(detail::range_message(std::numeric_limits<I>::min(),
                                            std::numeric_limits<I>::max()));
    }
    static void write(Writer& w, I v) { w.integer(v); }
    static Value to_value(I v) { return Value(v); }
};

template <>
struct Codec<float> {
    template <class S>
    static bool read(S& s, float& out) {
        Number n;
        if (!s.read_number(n)) return false;
        out = n.to_f32();
        return true;
    }
    static void write(Writer& w, float v) { w.f32(v); }
    // Widened to f64 without rounding; a non-finite value is null.
    static Value to_value(float v);
};

template <>
struct Codec<double> {
    template <class S>
    static bool read(S& s, double& out) {
        Number n;
        if (!s.read_number(n)) return false;
        out = n.to_f64();
        return true;
    }
    static void write(Writer& w, double v) { w.f64(v); }
    static Value to_value(double v);
};

template <>
struct Codec<std::string> {
    template <class S>
    static bool read(S& s, std::string& out) {
        std::string_view v;
        if (!s.read_string(v)) return false;
        out.assign(v);
        return true;
    }
    static void write(Writer& w, const std::string& v) { w.string(v); }
    static Value to_value(const std::string& v) { return Value(v); }
};

template <>
struct Codec<Value> {
    template <class S>
    static bool read(S& s, Value& out) {
        if (!s.read_value(out)) return false;
        sort_object_keys(out);
        return true;
    }
    static void write(Writer& w, const Value& v) { w.value(v, KeyOrder::sorted); }
    static Value to_value(const Value& v) {
        Value copy = v;
        sort_object_keys(copy);
        return copy;
    }
};

template <class T>
struct Codec<std::optional<T>> {
    template <class S>
    static bool read(S& s, std::optional<T>& out) {
        Kind k = Kind::null;
        if (!s.peek(k)) return false;
        if (k == Kind::null) {
            out.reset();
            return s.read_null();
        }
        return Codec<T>::read(s, out.emplace());
    }
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) {
            Codec<T>::write(w, *v);
        } else {
            w.null();
        }
    }
    static Value to_value(const std::optional<T>& v) { return v ? Codec<T>::to_value(*v) : Value(); }
};

template <class T>
struct Codec<std::vector<T>> {
    template <class S>
    static bool read(S& s, std::vector<T>& out) {
        out.clear();
        if (!s.begin_array()) return false;
        for (;;) {
            const Next step = s.next_element();
            if (step == Next::error) return false;
            if (step == Next::end) return true;
            if (!Codec<T>::read(s, out.emplace_back())) return false;
        }
    }
    static void write(Writer& w, const std::vector<T>& v) {
        w.begin_array();
        for (const T& item : v) Codec<T>::write(w, item);
        w.end_array();
    }
    static Value to_value(const std::vector<T>& v) {
        Array a;
        a.reserve(v.size());
        for (const T& item : v) a.push_back(Codec<T>::to_value(item));
        return Value(std::move(a));
    }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    template <class S>
    static bool read(S& s, std::array<T, N>& out) {
        if (!s.begin_array()) return false;
        for (std::size_t i = 0; i < N; ++i) {
            const Next step = s.next_element();
            if (step == Next::error) return false;
            if (step == Next::end) return s.fail(count_message());
            if (!Codec<T>::read(s, out[i])) return false;
        }
        const Next step = s.next_element();
        if (step == Next::error) return false;
        if (step == Next::item) return s.fail(count_message());
        return true;
    }
    static void write(Writer& w, const std::array<T, N>& v) {
        w.begin_array();
        for (const T& item : v) Codec<T>::write(w, item);
        w.end_array();
    }
    static Value to_value(const std::array<T, N>& v) {
        Array a;
        a.reserve(N);
        for (const T& item : v) a.push_back(Codec<T>::to_value(item));
        return Value(std::move(a));
    }

private:
    static std::string count_message() {
        return "expected an array of exactly " + std::to_string(N) + " elements";
    }
};

// An object of free keys; of a repeated key the later value wins. Written in key order.
template <class T>
struct Codec<std::map<std::string, T>> {
    template <class S>
    static bool read(S& s, std::map<std::string, T>& out) {
        out.clear();
        if (!s.begin_object()) return false;
        std::string_view key;
        for (;;) {
            const Next step = s.next_member(key);
            if (step == Next::error) return false;
            if (step == Next::end) return true;
            T& slot = out[std::string(key)];
            slot = T{};
            if (!Codec<T>::read(s, slot)) return false;
        }
    }
    static void write(Writer& w, const std::map<std::string, T>& v) {
        w.begin_object();
        for (const auto& [k, item] : v) {
            w.key(k);
            Codec<T>::write(w, item);
        }
        w.end_object();
    }
    static Value to_value(const std::map<std::string, T>& v) {
        Object o;
        o.reserve(v.size());
        for (const auto& [k, item] : v) o.push_back(k, Codec<T>::to_value(item));
        return Value(std::move(o));
    }
};

template <TextEnum E>
struct Codec<E> {
    static constexpr auto& texts = EnumTexts<E>::texts;

    template <class S>
    static bool read(S& s, E& out) {
        std::string_view v;
        if (!s.read_string(v)) return false;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (texts[i] == v) {
                out = static_cast<E>(i);
                return true;
            }
        }
        if constexpr (requires { EnumTexts<E>::fallback; }) {
            out = EnumTexts<E>::fallback;
            return true;
        } else {
            return s.fail("unknown value " + detail::quoted(v));
        }
    }
    static void write(Writer& w, E v) {
        const auto i = static_cast<std::size_t>(v);
        if (i < texts.size()) {
            w.string(texts[i]);
        } else {
            w.null();  // not a declared value
        }
    }
    static Value to_value(E v) {
        const auto i = static_cast<std::size_t>(v);
        return i < texts.size() ? Value(texts[i]) : Value();
    }
};

// --- Records ------------------------------------------------------------------------------------

namespace detail {

template <class T>
inline constexpr auto fields_of = T::json_fields();

template <class T>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(fields_of<T>)>>;

template <class T>
using field_indices = std::make_index_sequence<field_count<T>>;

template <class T, std::size_t I>
using field_value_t = typename std::tuple_element_t<I, std::remove_cvref_t<decltype(fields_of<T>)>>::value_type;

// Reads field I. Returns 1 when read, -1 on failure.
template <std::size_t I, class T, class S>
int read_field(S& s, T& out, std::uint64_t& seen) {
    constexpr auto& f = std::get<I>(fields_of<T>);
    constexpr std::uint64_t bit = std::uint64_t{1} << I;
    if (seen & bit) return s.fail("duplicate key " + quoted(f.key)), -1;
    seen |= bit;
    return Codec<field_value_t<T, I>>::read(s, out.*(f.member)) ? 1 : -1;
}

// Looks the key up among the fields (a length check and a byte comparison each) and reads the
// value. Returns 1 when read, 0 when no field has the key, -1 on failure.
template <class T, class S, std::size_t... I>
int read_keyed_field(S& s, T& out, std::string_view key, std::uint64_t& seen,
                     std::index_sequence<I...>) {
    int result = 0;
    (void)((std::get<I>(fields_of<T>).key == key ? (result = read_field<I>(s, out, seen), true)
                                                 : false) ||
           ...);
    return result;
}

// After the object or array: required fields must have been seen; `when_missing` applies.
template <class T, class S, std::size_t... I>
bool finish_record(S& s, T& out, std::uint64_t seen, std::index_sequence<I...>) {
    auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
        constexpr auto& f = std::get<J>(fields_of<T>);
        if (seen & (std::uint64_t{1} << J)) return true;
        if (f.presence == Presence::required) return s.fail("missing key " + quoted(f.key));
        if constexpr (std::remove_cvref_t<decltype(f)>::has_missing_value) out.*(f.member) = f.missing;
        return true;
    };
    return (one(std::integral_constant<std::size_t, I>{}) && ...);
}

// The members of an object whose '{' was read. `reserved` names a member that is not a field
// (a tagged union's tag, read already or to be skipped); it may occur once.
template <class T, class S>
bool read_members(S& s, T& out, std::string_view reserved = {}, bool reserved_seen = false) {
    std::uint64_t seen = 0;
    std::string_view key;
    for (;;) {
        const Next step = s.next_member(key);
        if (step == Next::error) return false;
        if (step == Next::end) break;
        if (!reserved.empty() && key == reserved) {
            if (reserved_seen) return s.fail("duplicate key " + quoted(reserved));
            reserved_seen = true;
            if (!s.skip_value()) return false;
            continue;
        }
        const int r = read_keyed_field(s, out, key, seen, field_indices<T>{});
        if (r < 0) return false;
        if (r == 0 && !s.skip_value()) return false;
    }
    return finish_record(s, out, seen, field_indices<T>{});
}

// The elements of an array whose '[' (and, for a tagged union, its tag) was read: field by
// position.
template <class T, class S, std::size_t... I>
bool read_elements(S& s, T& out, std::index_sequence<I...>) {
    std::uint64_t seen = 0;
    bool ended = false;
    bool ok = true;
    auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
        if (!ok || ended) return;
        const Next step = s.next_element();
        if (step == Next::error) {
            ok = false;
        } else if (step == Next::end) {
            ended = true;
        } else {
            ok = read_field<J>(s, out, seen) > 0;
        }
    };
    (one(std::integral_constant<std::size_t, I>{}), ...);
    if (!ok) return false;
    if (!ended) {
        const Next step = s.next_element();
        if (step == Next::error) return false;
        if (step == Next::item) {
            return s.fail("more than " + std::to_string(sizeof...(I)) + " elements for a record");
        }
    }
    return finish_record(s, out, seen, std::index_sequence<I...>{});
}

template <class T>
void write_members(Writer& w, const T& v) {
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& fd) {
                using V = typename std::remove_cvref_t<decltype(fd)>::value_type;
                const V& value = v.*(fd.member);
                if constexpr (is_optional_v<V>) {
                    if (!value && fd.when_none == WhenNone::omitted) return;
                }
                w.key(fd.key);
                Codec<V>::write(w, value);
            };
            (one(f), ...);
        },
        fields_of<T>);
}

template <class T>
void members_to_value(Object& o, const T& v) {
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& fd) {
                using V = typename std::remove_cvref_t<decltype(fd)>::value_type;
                const V& value = v.*(fd.member);
                if constexpr (is_optional_v<V>) {
                    if (!value && fd.when_none == WhenNone::omitted) return;
                }
                o.push_back(std::string(fd.key), Codec<V>::to_value(value));
            };
            (one(f), ...);
        },
        fields_of<T>);
}

}  // namespace detail

template <Record T>
struct Codec<T> {
    static_assert(detail::field_count<T> <= 64, "a record has at most 64 fields");

    template <class S>
    static bool read(S& s, T& out) {
        Kind k = Kind::null;
        if (!s.peek(k)) return false;
        out = T{};
        if (k == Kind::object) return s.begin_object() && detail::read_members(s, out);
        if (k == Kind::array) return s.begin_array() && detail::read_elements(s, out, detail::field_indices<T>{});
        return detail::fail_kind(s, Kind::object);
    }
    static void write(Writer& w, const T& v) {
        w.begin_object();
        detail::write_members(w, v);
        w.end_object();
    }
    static Value to_value(const T& v) {
        Object o;
        o.reserve(detail::field_count<T>);
        detail::members_to_value(o, v);
        return Value(std::move(o));
    }
};

// A tagged union: an object with a tag member (by default "type") naming the alternative, or an
// array whose first element is the tag. The tag is read first when it comes first (one pass);
// otherwise the object is scanned for it and then read again.
template <TaggedRecord... A>
struct Codec<std::variant<A...>> {
    using V = std::variant<A...>;
    static constexpr std::string_view tag_key = variant_tag_key<V>;

    template <class S>
    static bool read(S& s, V& out) {
        Kind k = Kind::null;
        if (!s.peek(k)) return false;
        if (k == Kind::array) {
            if (!s.begin_array()) return false;
            const Next step = s.next_element();
            if (step == Next::error) return false;
            if (step == Next::end) return s.fail("missing tag");
            int index;
            return read_tag(s, index) && read_alternative(s, out, index, true, std::index_sequence_for<A...>{});
        }
        if (k != Kind::object) return detail::fail_kind(s, Kind::object);
        const auto start = s.mark();
        if (!s.begin_object()) return false;
        std::string_view key;
        Next step = s.next_member(key);
        if (step == Next::error) return false;
        if (step == Next::end) return s.fail("missing key " + detail::quoted(tag_key));
        int index = -1;
        if (key == tag_key) {
            return read_tag(s, index) && read_alternative(s, out, index, false, std::index_sequence_for<A...>{}, true);
        }
        s.reset(start);
        if (!s.begin_object()) return false;
        for (;;) {
            step = s.next_member(key);
            if (step == Next::error) return false;
            if (step == Next::end) break;
            if (key == tag_key) {
                if (index >= 0) return s.fail("duplicate key " + detail::quoted(tag_key));
                if (!read_tag(s, index)) return false;
            } else if (!s.skip_value()) {
                return false;
            }
        }
        if (index < 0) return s.fail("missing key " + detail::quoted(tag_key));
        s.reset(start);
        return s.begin_object() &&
               read_alternative(s, out, index, false, std::index_sequence_for<A...>{}, false);
    }

    static void write(Writer& w, const V& v) {
        std::visit(
            [&](const auto& alt) {
                using Alt = std::remove_cvref_t<decltype(alt)>;
                w.begin_object();
                w.key(tag_key);
                w.string(Alt::json_tag);
                detail::write_members(w, alt);
                w.end_object();
            },
            v);
    }

    static Value to_value(const V& v) {
        return std::visit(
            [&](const auto& alt) {
                using Alt = std::remove_cvref_t<decltype(alt)>;
                Object o;
                o.reserve(detail::field_count<Alt> + 1);
                o.push_back(std::string(tag_key), Value(std::string_view(Alt::json_tag)));
                detail::members_to_value(o, alt);
                return Value(std::move(o));
            },
            v);
    }

private:
    template <class S>
    static bool read_tag(S& s, int& index) {
        std::string_view tag;
        if (!s.read_string(tag)) return false;
        index = -1;
        int i = 0;
        (void)((std::string_view(A::json_tag) == tag ? (index = i, true) : (++i, false)) || ...);
        if (index < 0) return s.fail("unknown tag " + detail::quoted(tag));
        return true;
    }

    // Reads the alternative's fields from an array (after its tag) or an object.
    template <class S, std::size_t... I>
    static bool read_alternative(S& s, V& out, int index, bool array_form, std::index_sequence<I...>,
                                 bool tag_seen = false) {
        bool ok = false;
        auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            if (static_cast<int>(J) != index) return false;
            auto& alt = out.template emplace<J>();
            using Alt = std::variant_alternative_t<J, V>;
            ok = array_form ? detail::read_elements(s, alt, detail::field_indices<Alt>{})
                            : detail::read_members(s, alt, tag_key, tag_seen);
            return true;
        };
        (void)(one(std::integral_constant<std::size_t, I>{}) || ...);
        return ok;
    }
};

// --- Entry points -------------------------------------------------------------------------------

// Reads `out` from a source (a `Reader` positioned at a value, or a `ValueSource`).
template <Codable T, class S>
bool read(S& source, T& out) {
    return Codec<T>::read(source, out);
}

// One whole document as T (nothing but white space may follow the value).
template <Codable T>
std::expected<T, Error> decode(std::string_view text, const ReadOptions& options = {}) {
    Reader reader(text, options);
    T out{};
    if (!Codec<T>::read(reader, out) || !reader.finish()) return std::unexpected(reader.take_error());
    return out;
}

// T from a value tree, by the same rules.
template <Codable T>
std::expected<T, Error> decode_value(const Value& value) {
    ValueSource source(value);
    T out{};
    if (!Codec<T>::read(source, out)) return std::unexpected(source.take_error());
    return out;
}

template <Codable T>
void encode(Writer& writer, const T& value) {
    Codec<T>::write(writer, value);
}

template <Codable T>
std::string encode(const T& value, Layout layout = Layout::compact) {
    std::string out;
    Writer writer(out, layout);
    Codec<T>::write(writer, value);
    return out;
}

// The tree form: the same members as the text, integers as integers, floats widened to f64
// (non-finite ones as null), every object's keys sorted.
template <Codable T>
Value to_value(const T& value) {
    Value v = Codec<T>::to_value(value);
    sort_object_keys(v);
    return v;
}

}  // namespace orvane::json
