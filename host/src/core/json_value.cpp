/*
 * Holds the JSON tree's out-of-line parts: narrowing numbers to 32 bits, finding and changing
 * object members, and sorting a tree by key. An object is a vector of members, so a lookup is a
 * linear scan, and for a repeated key lookup, assignment and sorting all settle on the last
 * occurrence. Value hands storage, copying and comparison to its variant, whose alternative index
 * doubles as the Kind. Number picks the union member to read by its type tag.
 */
#include "core/json_value.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace orvane::json {

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::null: return "null";
        case Kind::boolean: return "a boolean";
        case Kind::number: return "a number";
        case Kind::string: return "a string";
        case Kind::array: return "an array";
        case Kind::object: return "an object";
    }
    return "a value";
}

float narrow_to_f32(double value) {
    // Half-way between FLT_MAX and 2^128: from here on, round-to-nearest-even gives infinity
    // (FLT_MAX has an odd significand, so the tie goes up).
    constexpr double overflow = 0x1.ffffffp127;
    if (value >= overflow) return std::numeric_limits<float>::infinity();
    if (value <= -overflow) return -std::numeric_limits<float>::infinity();
    // Between FLT_MAX and the bound the nearest f32 is FLT_MAX itself, returned by hand so that
    // the cast below gets no finite value outside the range. NaN fails all four tests and reaches
    // the cast.
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);  // in range or NaN: well defined
}

std::optional<std::uint32_t> Number::as_u32() const {
    // A negative number needs no test: from_signed sends non-negative values to from_unsigned, so
    // the negative tag means a value below zero.
    if (type_ == Type::unsigned_integer && u_ <= UINT32_MAX) return static_cast<std::uint32_t>(u_);
    return std::nullopt;
}

std::optional<std::int32_t> Number::as_i32() const {
    if (type_ == Type::unsigned_integer && u_ <= static_cast<std::uint64_t>(INT32_MAX)) {
        return static_cast<std::int32_t>(u_);
    }
    if (type_ == Type::negative_integer && i_ >= INT32_MIN) return static_cast<std::int32_t>(i_);
    return std::nullopt;
}

float Number::to_f32() const {
    // Integer to float is one correctly rounded conversion (no detour through double).
    switch (type_) {
        case Type::unsigned_integer: return static_cast<float>(u_);
        case Type::negative_integer: return static_cast<float>(i_);
        case Type::floating: return narrow_to_f32(d_);
    }
    return 0.0f;
}

bool operator==(const Number& a, const Number& b) {
    // Without this test the switch could read a union member that b does not hold. It also makes
    // the integer 1 unequal to the double 1.0.
    if (a.type_ != b.type_) return false;
    switch (a.type_) {
        case Number::Type::unsigned_integer: return a.u_ == b.u_;
        case Number::Type::negative_integer: return a.i_ == b.i_;
        case Number::Type::floating: return a.d_ == b.d_;
    }
    return false;
}

// --- Object -----------------------------------------------------------------------------------

Object::Object() = default;
Object::Object(std::initializer_list<Member> members) : members_(members) {}
// Defaulted here because Member is still incomplete where the header declares Object.
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

std::size_t Object::size() const { return members_.size(); }
bool Object::empty() const { return members_.empty(); }
Object::iterator Object::begin() { return members_.begin(); }
Object::iterator Object::end() { return members_.end(); }
Object::const_iterator Object::begin() const { return members_.begin(); }
Object::const_iterator Object::end() const { return members_.end(); }
Member& Object::operator[](std::size_t index) { return members_[index]; }
const Member& Object::operator[](std::size_t index) const { return members_[index]; }

const Value* Object::find(std::string_view key) const {
    // Searching from the back makes the first hit the last member given. The returned pointer
    // holds until members are added, removed or reordered.
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
        if (it->key == key) return &it->value;
    }
    return nullptr;
}

Value* Object::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Object*>(this)->find(key));
}

Value& Object::insert_or_assign(std::string key, Value value) {
    // Earlier repeats stay as they are: assigning 3 to a in {a:1, a:2} gives {a:1, a:3}.
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    return push_back(std::move(key), std::move(value));
}

Value& Object::push_back(std::string key, Value value) {
    members_.push_back(Member{std::move(key), std::move(value)});
    return members_.back().value;
}

void Object::reserve(std::size_t n) { members_.reserve(n); }
void Object::clear() { members_.clear(); }

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

// --- Value ------------------------------------------------------------------------------------

Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(bool b) : storage_(b) {}
Value::Value(Number n) : storage_(n) {}
Value::Value(double d) : storage_(Number::from_double(d)) {}
Value::Value(float f) : storage_(Number::from_double(static_cast<double>(f))) {}
Value::Value(std::string s) : storage_(std::move(s)) {}
Value::Value(std::string_view s) : storage_(std::string(s)) {}
// Without this overload a string literal would pick bool, as pointer-to-bool ranks above a
// user-defined conversion to std::string. The text must be NUL-terminated.
Value::Value(const char* s) : storage_(std::string(s)) {}
Value::Value(Array a) : storage_(std::move(a)) {}
Value::Value(Object o) : storage_(std::move(o)) {}
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

const Value* Value::find(std::string_view key) const {
    const Object* o = if_object();
    return o ? o->find(key) : nullptr;
}

// The variant compares which alternative is held, then its content, so objects with the same
// members in a different order are unequal.
bool operator==(const Value& a, const Value& b) { return a.storage_ == b.storage_; }

void sort_object_keys(Value& value) {
    if (Array* a = value.if_array()) {
        for (Value& v : *a) sort_object_keys(v);
        return;
    }
    Object* o = value.if_object();
    if (!o) return;
    auto& members = o->members();
    // Stable, so that of equal keys the last one given stays last and is the one kept.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& x, const Member& y) { return x.key < y.key; });
    // Compacts in place, with out as the next free slot. For sorted keys a, a, b the first a is
    // skipped, the second moves to slot 0, b moves to slot 1, and the erase drops the third slot.
    std::size_t out = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
        // The test avoids moving a member onto itself, which could lose its contents.
        if (out != i) members[out] = std::move(members[i]);
        ++out;
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(out), members.end());
    // Recursing after the erase spares the work of sorting values that were dropped.
    for (Member& m : members) sort_object_keys(m.value);
}

}  // namespace orvane::json
