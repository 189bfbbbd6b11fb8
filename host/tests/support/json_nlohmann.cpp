/*
 * Converts a JSON tree by recursion, one case per kind, building the other library's tree as it
 * goes. Integers and floats take separate branches in both directions, so a 64-bit integer is not
 * rounded through a double. The recursion goes as deep as the input is nested.
 */
#include "support/json_nlohmann.hpp"

#include <cmath>

namespace orvane::json {

nlohmann::ordered_json to_nlohmann(const Value& value) {
    switch (value.kind()) {
        case Kind::null: return nullptr;
        case Kind::boolean: return *value.if_bool();
        case Kind::number: {
            const Number& n = *value.if_number();
            // The type picks the accessor whose result is dereferenced unchecked: 5 goes through
            // as_u64, -5 through as_i64.
            switch (n.type()) {
                case Number::Type::unsigned_integer: return *n.as_u64();
                case Number::Type::negative_integer: return *n.as_i64();
                case Number::Type::floating: {
                    const double d = n.to_f64();
                    if (!std::isfinite(d)) return nullptr;
                    return d;
                }
            }
            return nullptr;
        }
        case Kind::string: return *value.if_string();
        case Kind::array: {
            // A default-made ordered_json is null, so starting from array() keeps an empty array
            // as [] instead of null.
            nlohmann::ordered_json out = nlohmann::ordered_json::array();
            for (const Value& item : *value.if_array()) out.push_back(to_nlohmann(item));
            return out;
        }
        case Kind::object: {
            nlohmann::ordered_json out = nlohmann::ordered_json::object();
            // Assigning through operator[] overwrites an earlier member: a then b then a, with
            // values 1, 2, 3, gives a=3, b=2.
            for (const Member& m : *value.if_object()) out[m.key] = to_nlohmann(m.value);
            return out;
        }
    }
    return nullptr;
}

Value from_nlohmann(const nlohmann::ordered_json& value) {
    using J = nlohmann::ordered_json;
    switch (value.type()) {
        case J::value_t::null:
        case J::value_t::discarded:
        case J::value_t::binary: return Value();
        case J::value_t::boolean: return Value(value.get<bool>());
        case J::value_t::number_unsigned: return Value(value.get<std::uint64_t>());
        // nlohmann also uses this type for signed C++ integers, so the value can be zero or
        // positive, as in json(5).
        case J::value_t::number_integer: return Value(value.get<std::int64_t>());
        case J::value_t::number_float: {
            const double d = value.get<double>();
            return std::isfinite(d) ? Value(d) : Value();
        }
        case J::value_t::string: return Value(value.get_ref<const std::string&>());
        case J::value_t::array: {
            Array out;
            out.reserve(value.size());
            for (const J& item : value) out.push_back(from_nlohmann(item));
            return Value(std::move(out));
        }
        case J::value_t::object: {
            Object out;
            out.reserve(value.size());
            for (const auto& [k, v] : value.items()) out.push_back(k, from_nlohmann(v));
            return Value(std::move(out));
        }
    }
    return Value();
}

}  // namespace orvane::json
