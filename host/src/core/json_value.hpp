#pragma once
// JSON value tree: numbers that keep their lexeme kind, and objects that keep member order.
//
// The reader keeps every member of an object in the order it came, repeated keys included;
// `sort_object_keys` turns a tree into the "ordered by key, one value per key" form that the
// host holds and writes for free-form values.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::json {

// The six JSON value kinds, in the order of `Value::Storage`.
enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

std::string_view kind_name(Kind kind);

// Nearest f32 to a double, rounding to nearest-even like the hardware does: a magnitude beyond
// the f32 range becomes an infinity of the same sign; NaN stays NaN. Never undefined behaviour.
float narrow_to_f32(double value);

// A JSON number. An integer lexeme (no fraction, no exponent) is held as an integer when it fits
// 64 bits: a non-negative one as unsigned, a negative one as signed. Every other number is a
// double: a lexeme with a fraction or an exponent, an integer beyond the 64-bit ranges, and "-0"
// (an integer has no negative zero, so "-0" is the float -0.0 and no integer field accepts it).
class Number {
public:
    enum class Type : std::uint8_t { unsigned_integer, negative_integer, floating };

    constexpr Number() : u_(0) {}
    static constexpr Number from_unsigned(std::uint64_t v) {
        Number n;
        n.u_ = v;
        return n;
    }
    static constexpr Number from_signed(std::int64_t v) {
        if (v >= 0) return from_unsigned(static_cast<std::uint64_t>(v));
        Number n;
        n.type_ = Type::negative_integer;
        n.i_ = v;
        return n;
    }
    static constexpr Number from_double(double v) {
        Number n;
        n.type_ = Type::floating;
        n.d_ = v;
        return n;
    }

    constexpr Type type() const { return type_; }
    constexpr bool is_integer() const { return type_ != Type::floating; }

    // Integer views: empty unless the number is an integer lexeme within the type's range.
    std::optional<std::uint64_t> as_u64() const {
        if (type_ == Type::unsigned_integer) return u_;
        return std::nullopt;
    }
    std::optional<std::int64_t> as_i64() const {
        if (type_ == Type::negative_integer) return i_;
        if (type_ == Type::unsigned_integer && u_ <= static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<std::int64_t>(u_);
        }
        return std::nullopt;
    }
    std::optional<std::uint32_t> as_u32() const;
    std::optional<std::int32_t> as_i32() const;

    // Any number as a float: an integer becomes the nearest double (f32, rounded once); a float
    // lexeme was read at 64-bit precision and is narrowed to the nearest f32 by `narrow_to_f32`.
    double to_f64() const {
        switch (type_) {
            case Type::unsigned_integer: return static_cast<double>(u_);
            case Type::negative_integer: return static_cast<double>(i_);
            case Type::floating: return d_;
        }
        return 0.0;
    }
    float to_f32() const;

    // Same type and same value (floats compare by value: 0.0 == -0.0, NaN != NaN).
    friend bool operator==(const Number& a, const Number& b);

private:
    Type type_ = Type::unsigned_integer;
    union {
        std::uint64_t u_;
        std::int64_t i_;
        double d_;
    };
};

class Value;
struct Member;
using Array = std::vector<Value>;

// Object members in their order. Repeated keys are allowed here; lookups take the last one, as
// "the later value wins" is the rule wherever a repeated key is not an error.
class Object {
public:
    using iterator = std::vector<Member>::iterator;
    using const_iterator = std::vector<Member>::const_iterator;

    Object();
    Object(std::initializer_list<Member> members);
    Object(const Object&);
    Object(Object&&) noexcept;
    Object& operator=(const Object&);
    Object& operator=(Object&&) noexcept;
    ~Object();

    std::size_t size() const;
    bool empty() const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    Member& operator[](std::size_t index);
    const Member& operator[](std::size_t index) const;

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Replaces the value of the last member with this key, or appends a member.
    Value& insert_or_assign(std::string key, Value value);
    // Appends a member, also when the key is there already.
    Value& push_back(std::string key, Value value);
    void reserve(std::size_t n);
    void clear();

    std::vector<Member>& members() { return members_; }
    const std::vector<Member>& members() const { return members_; }

    // Member-wise: same keys in the same order with equal values.
    friend bool operator==(const Object& a, const Object& b);

private:
    std::vector<Member> members_;
};

class Value {
public:
    using Storage = std::variant<std::nullptr_t, bool, Number, std::string, Array, Object>;

    Value();
    Value(std::nullptr_t);
    Value(bool b);
    Value(Number n);
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    Value(I v)
        : Value(std::is_signed_v<I> ? Number::from_signed(static_cast<std::int64_t>(v))
                                    : Number::from_unsigned(static_cast<std::uint64_t>(v))) {}
    Value(double d);
    Value(float f);  // widened exactly
    Value(std::string s);
    Value(std::string_view s);
    Value(const char* s);
    Value(Array a);
    Value(Object o);
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool is_null() const { return kind() == Kind::null; }

    const bool* if_bool() const { return std::get_if<bool>(&storage_); }
    const Number* if_number() const { return std::get_if<Number>(&storage_); }
    const std::string* if_string() const { return std::get_if<std::string>(&storage_); }
    std::string* if_string() { return std::get_if<std::string>(&storage_); }
    const Array* if_array() const { return std::get_if<Array>(&storage_); }
    Array* if_array() { return std::get_if<Array>(&storage_); }
    const Object* if_object() const { return std::get_if<Object>(&storage_); }
    Object* if_object() { return std::get_if<Object>(&storage_); }

    // The member's value when this is an object that has the key (the last one), else nullptr.
    const Value* find(std::string_view key) const;

    Storage& storage() { return storage_; }
    const Storage& storage() const { return storage_; }

    friend bool operator==(const Value& a, const Value& b);

private:
    Storage storage_;
};

struct Member {
    std::string key;
    Value value;
    friend bool operator==(const Member& a, const Member& b) = default;
};

// Sorts the members of every object in the tree by the bytes of their keys and keeps, of a
// repeated key, only the last value given: the form in which the host holds free-form values.
void sort_object_keys(Value& value);

}  // namespace orvane::json
