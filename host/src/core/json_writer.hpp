#pragma once
// JSON writer: compact or two-space pretty text, shortest round-trip floats.
//
// Number form, for every float the host writes: the shortest digits that read back as the same
// value (of the float's own width: f32 values get f32 digits); plain decimal when
// 1e-5 <= |x| < 1e16, a whole number keeping ".0" (3.0, -0.0, 0.0); otherwise scientific with a
// signed exponent without leading zeros (1e+16, 1.5e-7); null for NaN and infinities.
// Integers are plain decimal digits.
//
// Strings: '"' and '\' are escaped, U+0008/09/0A/0C/0D as \b \t \n \f \r, the other characters
// below U+0020 as \u00xx (lower-case hex); everything else, DEL, '/' and non-ASCII included, is
// written as its UTF-8 bytes. Text that is not valid UTF-8 is written with each ill-formed
// sequence replaced by U+FFFD, so the output is always valid JSON.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_value.hpp"

namespace orvane::json {

// Compact: no white space at all. Pretty: every member and element on its own line, indented by
// two spaces per level, ": " after keys, "{}" and "[]" when empty, no line feed at the end.
enum class Layout : std::uint8_t { compact, pretty };

// Member order when writing a `Value`: as held, or sorted by the bytes of the keys (of a repeated
// key only the last value is written).
enum class KeyOrder : std::uint8_t { as_given, sorted };

// Appends one number or string in the forms above.
void append_f64(std::string& out, double value);
void append_f32(std::string& out, float value);
void append_string(std::string& out, std::string_view text);

class Writer {
public:
    explicit Writer(std::string& out, Layout layout = Layout::compact) : out_(out), layout_(layout) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Inside an object: the member's key; the next call writes its value.
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    void integer(I value) {
        if constexpr (std::is_signed_v<I>) {
            write_signed(static_cast<std::int64_t>(value));
        } else {
            write_unsigned(static_cast<std::uint64_t>(value));
        }
    }
    void f64(double value);
    void f32(float value);
    void string(std::string_view text);
    void value(const Value& v, KeyOrder order = KeyOrder::as_given);

    std::string& output() { return out_; }

private:
    void before_value();
    void newline_indent();
    void write_signed(std::int64_t v);
    void write_unsigned(std::uint64_t v);

    std::string& out_;
    Layout layout_;
    std::size_t depth_ = 0;
    bool need_comma_ = false;  // a member or element was written at this level
    bool after_key_ = false;   // the next value is a member's value
};

// A whole value as text.
std::string to_text(const Value& value, Layout layout = Layout::compact,
                    KeyOrder order = KeyOrder::as_given);

}  // namespace orvane::json
