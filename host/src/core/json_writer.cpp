/*
 * Turns JSON values into text appended to a string, through streaming Writer calls or from a whole
 * Value tree with to_text. Each value starts with before_value, which places the comma and line
 * break according to two flags: need_comma_, set after a finished value and cleared when a
 * container opens, and after_key_, set by key so that its value follows directly. The caller pairs
 * begin and end calls and calls key before each member's value. Floats try a cheap path for few
 * decimals, then fall back to to_chars digits rearranged by layout_float.
 */
#include "core/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "core/json_detail.hpp"

namespace orvane::json {

namespace {

// Lays out the shortest digits that `to_chars` found ("[-]d[.ddd]e[+-]xx") into `dst`, which has
// room for 48 bytes; returns the end.
char* layout_float(char* dst, const char* first, const char* last) {
    const char* p = first;
    if (*p == '-') {
        *dst++ = '-';
        ++p;
    }
    // Collects the digits without the dot: 1.2345e+02 gives 12345 with n = 5 and exp = 2. The
    // shortest form of a double has at most 17 digits, so they fit.
    char digits[24];
    std::size_t n = 0;
    digits[n++] = *p++;
    if (*p == '.') {
        ++p;
        while (*p != 'e') digits[n++] = *p++;
    }
    ++p;  // 'e'
    const bool exp_negative = *p == '-';
    ++p;
    int exp = 0;
    for (; p != last; ++p) exp = exp * 10 + (*p - '0');
    if (exp_negative) exp = -exp;

    if (exp >= -5 && exp <= 15) {  // 1e-5 <= |x| < 1e16: plain decimal
        if (exp >= 0) {
            const std::size_t int_len = static_cast<std::size_t>(exp) + 1;
            // Too few digits to reach the dot: 1.2e+03 has n = 2 and int_len = 4, so two zeros are
            // added and the result is 1200.0. The final ".0" keeps the number a float lexeme,
            // where a bare 1200 would read back as an integer.
            if (n <= int_len) {
                std::memcpy(dst, digits, n);
                dst += n;
                std::memset(dst, '0', int_len - n);
                dst += int_len - n;
                *dst++ = '.';
                *dst++ = '0';
            } else {
                // The dot falls inside the digits: 12345 with exp = 2 splits after three of them,
                // giving 123.45.
                std::memcpy(dst, digits, int_len);
                dst += int_len;
                *dst++ = '.';
                std::memcpy(dst, digits + int_len, n - int_len);
                dst += n - int_len;
            }
        } else {
            *dst++ = '0';
            *dst++ = '.';
            // Zeros between the dot and the first digit: 2.5e-03 has exp = -3, so two zeros are
            // written and the result is 0.0025.
            const std::size_t zeros = static_cast<std::size_t>(-exp - 1);
            std::memset(dst, '0', zeros);
            dst += zeros;
            std::memcpy(dst, digits, n);
            dst += n;
        }
        return dst;
    }
    *dst++ = digits[0];
    // A single digit gets no dot, so 1e+16 stays as it is.
    if (n > 1) {
        *dst++ = '.';
        std::memcpy(dst, digits + 1, n - 1);
        dst += n - 1;
    }
    *dst++ = 'e';
    *dst++ = exp_negative ? '-' : '+';
    // The sign is already written, so the magnitude goes out here, without the padding zero of the
    // input: 1e-07 becomes 1e-7.
    return std::to_chars(dst, dst + 8, exp_negative ? -exp : exp).ptr;
}

// Values with few decimals (850.5, 0.35, 1000.0; most of what the host writes) without the
// general shortest-digits search: with |x| * 10^k below 2^52 (2^23 for f32), at most one integer
// m lies in x's rounding interval at k decimals, so m * 10^-k is the shortest form once k is the
// smallest that reads back as x. Reading back is one correctly rounded division of exact values.
template <class F>
bool append_few_decimals(std::string& out, F value) {
    using U = std::uint64_t;
    constexpr F limit = sizeof(F) == 8 ? F(0x1p52) : F(0x1p23);
    constexpr F powers[] = {F(1), F(10), F(100), F(1000), F(10000)};
    constexpr U int_powers[] = {1, 10, 100, 1000, 10000};
    const F a = std::fabs(value);
    if (!(a < limit) || a == F(0)) return false;  // NaN, too large, or a zero (sign matters)
    for (std::size_t k = 0; k < std::size(powers); ++k) {
        const F scaled = a * powers[k];
        // Larger powers only make scaled bigger, so no later k can pass either.
        if (!(scaled < limit)) return false;
        // m is just a candidate, as the product may have been rounded; the division below decides.
        // For 850.5, k = 0 gives 851, which fails, and k = 1 gives 8505, which reads back as
        // 850.5. An m of 0 means that the value needs more decimals.
        const U m = static_cast<U>(scaled + F(0.5));
        if (m == 0 || static_cast<F>(m) / powers[k] != a) continue;
        char buf[32];
        char* p = buf;
        if (value < 0) *p++ = '-';
        p = std::to_chars(p, buf + sizeof buf, m / int_powers[k]).ptr;
        *p++ = '.';
        if (k == 0) {
            *p++ = '0';
        } else {
            U frac = m % int_powers[k];
            // Filled from the right so that leading zeros of the fraction survive: 1.05 has m =
            // 105 and k = 2, so frac is 5 and is written as 05.
            for (std::size_t j = k; j-- > 0;) {
                p[j] = static_cast<char>('0' + frac % 10);
                frac /= 10;
            }
            p += k;
        }
        out.append(buf, p);
        return true;
    }
    // Nothing has been appended on this path, so the caller can start over with the general
    // search.
    return false;
}

template <class F>
void append_float(std::string& out, F value) {
    // JSON has no notation for NaN or the infinities, so they become null and read back as such.
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    if (append_few_decimals(out, value)) return;
    char buf[40];
    // layout_float parses exactly this scientific form. Zeros come this way too: -0.0 arrives as
    // -0e+00 and leaves as -0.0, with its sign kept.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if constexpr (std::is_same_v<F, float>) {
        // The reader takes an f32 through f64 (the number is read at 64-bit precision, then
        // narrowed). For two f32 values (±7.038531e-26) the shortest f32 digits do not survive
        // that double rounding; they are written with the digits of the widened f64 instead.
        double back = 0;
        std::from_chars(buf, r.ptr, back);
        if (narrow_to_f32(back) != value) {
            r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::scientific);
        }
    }
    char text[48];
    out.append(text, layout_float(text, buf, r.ptr));
}

constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace

namespace detail {

std::string quoted(std::string_view text) {
    // Counts input bytes before escaping, so the result can be longer than this.
    constexpr std::size_t limit = 80;
    std::string out;
    append_string(out, text.substr(0, limit));
    // Goes in before the closing quote, which append_string has just written as the last
    // character.
    if (text.size() > limit) out.insert(out.size() - 1, "...");
    return out;
}

}  // namespace detail

void append_f64(std::string& out, double value) { append_float(out, value); }
void append_f32(std::string& out, float value) { append_float(out, value); }

void append_string(std::string& out, std::string_view text) {
    const char* s = text.data();
    const std::size_t n = text.size();
    // Text without anything to escape (keys, most values): one copy.
    if (detail::find_string_stop(s, 0, n) == n) {
        const std::size_t at = out.size();
        // Grows the string without first filling the new bytes. The callback gets the whole
        // buffer, so it writes from at onwards, and the length it returns includes the old
        // content.
        out.resize_and_overwrite(at + n + 2, [&](char* p, std::size_t) {
            p[at] = '"';
            std::memcpy(p + at + 1, s, n);
            p[at + n + 1] = '"';
            return at + n + 2;
        });
        return;
    }
    out.push_back('"');
    std::size_t i = 0;
    std::size_t segment = 0;  // start of the bytes not yet copied
    for (;;) {
        i = detail::find_string_stop(s, i, n);
        if (i >= n) break;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t bad = 0;
            const std::size_t len =
                detail::utf8_sequence(reinterpret_cast<const unsigned char*>(s) + i, n - i, &bad);
            // A valid sequence is stepped over without a flush; it stays in the pending segment
            // and is copied with the text around it.
            if (len) {
                i += len;
                continue;
            }
            out.append(s + segment, i - segment);
            out.append("\xEF\xBF\xBD");  // U+FFFD for the maximal subpart
            // bad has to be at least 1 whenever len is 0, or the loop would stay on this byte.
            i += bad;
            segment = i;
            continue;
        }
        out.append(s + segment, i - segment);
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\t': out.append("\\t"); break;
            case '\n': out.append("\\n"); break;
            case '\f': out.append("\\f"); break;
            case '\r': out.append("\\r"); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 15]};
                out.append(esc, 6);
            }
        }
        ++i;
        segment = i;
    }
    out.append(s + segment, n - segment);
    out.push_back('"');
}

void Writer::newline_indent() {
    static constexpr std::string_view spaces =
        "\n                                                                "
        "                                                                ";
    const std::size_t len = 1 + 2 * depth_;
    // At usual depths one append covers the line break and two spaces per level; deeper nesting
    // takes the slower branch.
    if (len <= spaces.size()) {
        out_.append(spaces.data(), len);
    } else {
        out_.push_back('\n');
        out_.append(2 * depth_, ' ');
    }
}

void Writer::before_value() {
    // key has already written the comma and the indentation for this member, so its value adds
    // neither.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (depth_ == 0) return;
    if (need_comma_) out_.push_back(',');
    if (layout_ == Layout::pretty) newline_indent();
}

void Writer::begin_object() {
    // Has to run before depth_ changes, because the opening brace belongs to the parent's level.
    // The same holds in begin_array.
    before_value();
    out_.push_back('{');
    ++depth_;
    need_comma_ = false;
}

void Writer::end_object() {
    --depth_;
    // depth_ is already lowered, so the brace lines up with the line that opened the object. If
    // need_comma_ is still false, the object had no members and is written as {} on one line.
    if (need_comma_ && layout_ == Layout::pretty) newline_indent();
    out_.push_back('}');
    // The closed object is itself a finished value of its parent, so a sibling after it needs a
    // comma.
    need_comma_ = true;
}

void Writer::begin_array() {
    before_value();
    out_.push_back('[');
    ++depth_;
    need_comma_ = false;
}

void Writer::end_array() {
    --depth_;
    if (need_comma_ && layout_ == Layout::pretty) newline_indent();
    out_.push_back(']');
    need_comma_ = true;
}

void Writer::key(std::string_view name) {
    const std::size_t n = name.size();
    if (layout_ == Layout::compact && detail::find_string_stop(name.data(), 0, n) == n) {
        // The common plain key: separator, key and colon in one copy.
        const std::size_t at = out_.size();
        const bool comma = need_comma_;
        // The 3 stands for two quotes and a colon: the key id after another member takes 2 + 3 + 1
        // = 6 bytes.
        out_.resize_and_overwrite(at + n + 3 + comma, [&](char* p, std::size_t) {
            p += at;
            if (comma) *p++ = ',';
            *p++ = '"';
            std::memcpy(p, name.data(), n);
            p[n] = '"';
            p[n + 1] = ':';
            return at + n + 3 + comma;
        });
        // need_comma_ can stay as it is: before_value returns early on after_key_, and the value
        // then sets it.
        after_key_ = true;
        return;
    }
    if (need_comma_) out_.push_back(',');
    if (layout_ == Layout::pretty) newline_indent();
    append_string(out_, name);
    if (layout_ == Layout::pretty) {
        out_.append(": ");
    } else {
        out_.push_back(':');
    }
    after_key_ = true;
}

void Writer::null() {
    before_value();
    out_.append("null");
    need_comma_ = true;
}

void Writer::boolean(bool value) {
    before_value();
    out_.append(value ? "true" : "false");
    need_comma_ = true;
}

void Writer::write_signed(std::int64_t v) {
    before_value();
    // The longest 64-bit values, signed or unsigned, take 20 characters, so to_chars has room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
    need_comma_ = true;
}

void Writer::write_unsigned(std::uint64_t v) {
    before_value();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
    need_comma_ = true;
}

void Writer::f64(double value) {
    before_value();
    append_f64(out_, value);
    need_comma_ = true;
}

void Writer::f32(float value) {
    before_value();
    // Uses the shortest digits for an f32, so 0.1f is written as 0.1. The same float held in a
    // Value is widened to a double and goes through f64, which gives 0.10000000149011612.
    append_f32(out_, value);
    need_comma_ = true;
}

void Writer::string(std::string_view text) {
    before_value();
    append_string(out_, text);
    need_comma_ = true;
}

// Walks the tree recursively, one call level per level of nesting. The kind and type checks ensure
// that the pointers and optionals dereferenced below are not empty.
void Writer::value(const Value& v, KeyOrder order) {
    switch (v.kind()) {
        case Kind::null: null(); return;
        case Kind::boolean: boolean(*v.if_bool()); return;
        case Kind::number: {
            const Number& n = *v.if_number();
            switch (n.type()) {
                case Number::Type::unsigned_integer: write_unsigned(*n.as_u64()); return;
                case Number::Type::negative_integer: write_signed(*n.as_i64()); return;
                case Number::Type::floating: f64(n.to_f64()); return;
            }
            return;
        }
        case Kind::string: string(*v.if_string()); return;
        case Kind::array:
            begin_array();
            for (const Value& item : *v.if_array()) value(item, order);
            end_array();
            return;
        case Kind::object: {
            const Object& o = *v.if_object();
            begin_object();
            // Repeated keys are all written in this order; the sorted branch writes one member per
            // key.
            if (order == KeyOrder::as_given) {
                for (const Member& m : o) {
                    key(m.key);
                    value(m.value, order);
                }
            } else {
                // Sorting pointers leaves the const tree untouched and copies no members. The sort
                // is stable, so the last of several equal keys is still the last one given.
                std::vector<const Member*> sorted;
                sorted.reserve(o.size());
                for (const Member& m : o) sorted.push_back(&m);
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const Member* a, const Member* b) { return a->key < b->key; });
                for (std::size_t i = 0; i < sorted.size(); ++i) {
                    // Of a repeated key, the last value given is the one written.
                    if (i + 1 < sorted.size() && sorted[i + 1]->key == sorted[i]->key) continue;
                    key(sorted[i]->key);
                    value(sorted[i]->value, order);
                }
            }
            end_object();
            return;
        }
    }
}

std::string to_text(const Value& value, Layout layout, KeyOrder order) {
    std::string out;
    Writer writer(out, layout);
    writer.value(value, order);
    return out;
}

}  // namespace orvane::json
