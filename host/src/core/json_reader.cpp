/*
 * Reads JSON text strictly in one forward pass over a borrowed buffer, either as a pull parser
 * whose caller steps through containers or, by way of parse, into a whole Value tree. The scan
 * functions check a token at pos_, move pos_ past it and leave its start in token_ for later error
 * positions. Opening and closing a container keeps depth_, open_kinds_ and just_opened_ in step,
 * and next_member and next_element rely on these to tell where a comma is due. A caller must read
 * or skip the value after every Next::item before it asks for the next one. The first failure is
 * recorded with its line and column, and later ones do not replace it.
 */
#include "core/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstring>

#include "core/json_detail.hpp"

namespace orvane::json {

namespace {

using detail::append_utf8;
using detail::find_string_stop;
using detail::utf8_sequence;

// Takes a plain char and compares ranges, so neither the locale nor a negative char matters, as it
// would with std::isdigit.
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exact powers of ten that a double holds.
constexpr double k_exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

std::string Error::describe() const {
    // Errors raised by fail_at have a line of at least 1, so a line of 0 means that the position
    // in the text is not known and the path, if there is one, is given instead.
    if (line > 0) {
        return message + " at line " + std::to_string(line) + ", column " + std::to_string(column);
    }
    if (!path.empty()) return message + " at " + path;
    return message;
}

// Only the view is kept: the text must outlive the reader and every string view it hands out. The
// depth asked for is cut to max_depth_ceiling without an error, because read_value recurses once
// per level and the limit in open() is what bounds its stack use.
Reader::Reader(std::string_view text, ReadOptions options)
    : data_(text.data()),
      size_(text.size()),
      max_depth_(std::min(options.max_depth, max_depth_ceiling)),
      max_elements_(options.max_elements),
      max_string_bytes_(options.max_string_bytes),
      reject_duplicates_(options.reject_duplicate_keys) {}

// Goes back to a saved position. The failed state and the element count are not part of the mark
// and stay as they are.
void Reader::reset(const Mark& m) {
    pos_ = m.pos;
    depth_ = m.depth;
    just_opened_ = m.just_opened;
    // open_kinds_ holds one bracket per open level, so its length must follow depth_; close() and
    // skip_value look at its last entry to tell an object from an array.
    open_kinds_.resize(depth_);
}

// Reports at token_, which the scan functions set to the first byte of their token, so a caller
// that rejects a value after reading it gets an error at the value's start rather than behind it.
bool Reader::fail(std::string_view message) { return fail_at(token_, message); }

// Always returns false, so that callers can fail and return in one statement. The line is counted
// only here, by walking the text from its start, which keeps the successful path free of line
// tracking.
bool Reader::fail_at(std::size_t offset, std::string_view message) {
    if (failed_) return false;  // the first problem is the one reported
    failed_ = true;
    error_.message.assign(message);
    error_.offset = std::min(offset, size_);
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < error_.offset; ++i) {
        if (data_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    error_.line = line;
    // Line and column both start at 1, and the column counts bytes, not characters. For an error
    // at offset 5 of a text whose only newline is at offset 2, line_start is 3 and the column is
    // 3.
    error_.column = error_.offset - line_start + 1;
    return false;
}

// Words the error for a byte that can start nothing here. The end of the text is tested first
// because data_[pos_] may not be read there.
bool Reader::fail_unexpected() {
    if (pos_ >= size_) return fail_at(pos_, "unexpected end of text");
    if (pos_ == 0 && size_ >= 3 && std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0) {
        return fail_at(0, "byte-order mark is not allowed");
    }
    const unsigned char c = static_cast<unsigned char>(data_[pos_]);
    std::string message;
    // Only printable ASCII is shown as itself; other bytes are given in hex, so that a control
    // byte or a piece of a UTF-8 sequence does not end up raw in the message.
    if (c >= 0x20 && c < 0x7F) {
        message = std::string("unexpected character '") + static_cast<char>(c) + "'";
    } else {
        static constexpr char digits[] = "0123456789abcdef";
        message = std::string("unexpected byte 0x") + digits[c >> 4] + digits[c & 15];
    }
    return fail_at(pos_, message);
}

void Reader::skip_white_space_run() {
    while (pos_ < size_) {
        const char c = data_[pos_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
        ++pos_;
        // Comparing a word with eight spaces (0x20 in each byte) passes deep indentation quickly;
        // fewer than eight remaining spaces go through the outer loop one at a time.
        if (c == '\n') {  // indentation follows: spaces eight at a time
            while (pos_ + 8 <= size_ && detail::load8(data_ + pos_) == detail::ones * ' ') pos_ += 8;
        }
    }
}

bool Reader::fail_kind(Kind want, Kind found) {
    return fail(std::string("expected ") + std::string(kind_name(want)) + ", found " +
                std::string(kind_name(found)));
}

// Checks only the literal's own letters. In "nullx" the first four bytes are taken, and the x
// fails at the next step, where a comma, a closing bracket or the end is expected. `value` may be
// null when the caller only skips.
bool Reader::scan_literal(Kind kind, bool* value) {
    // The lengths are compared before memcmp, since the text need not go on for four or five bytes
    // after pos_.
    const std::size_t avail = size_ - pos_;
    const char* p = data_ + pos_;
    std::size_t len = 0;
    if (kind == Kind::null) {
        if (avail >= 4 && std::memcmp(p, "null", 4) == 0) len = 4;
    } else if (avail >= 4 && std::memcmp(p, "true", 4) == 0) {
        len = 4;
        if (value) *value = true;
    } else if (avail >= 5 && std::memcmp(p, "false", 5) == 0) {
        len = 5;
        if (value) *value = false;
    }
    if (len == 0) return fail_at(pos_, "invalid literal");
    token_ = pos_;
    pos_ += len;
    return true;
}

bool Reader::read_null() { return expect_kind(Kind::null) && scan_literal(Kind::null, nullptr); }

bool Reader::read_bool(bool& out) {
    return expect_kind(Kind::boolean) && scan_literal(Kind::boolean, &out);
}

bool Reader::read_number(Number& out) { return expect_kind(Kind::number) && scan_number(&out); }

bool Reader::read_string(std::string_view& out) {
    return expect_kind(Kind::string) && scan_string(true, out);
}

// Checks the JSON number grammar and converts in the same pass. With a null `out` the number is
// checked but not stored. The first byte is read without a bounds check, so pos_ must be inside
// the text.
bool Reader::scan_number(Number* out) {
    const char* p = data_;
    const std::size_t n = size_;
    const std::size_t start = pos_;
    std::size_t i = start;
    const bool negative = p[i] == '-';
    if (negative) ++i;
    if (i >= n || !is_digit(p[i])) return fail_at(i, "invalid number");
    // The significant digits go into `mantissa` as they are checked, up to 19 of them; `many`
    // notes more (no fast conversion then).
    std::uint64_t mantissa = 0;
    // Nineteen digits always fit: the largest such number, 9999999999999999999, is below 2^64. A
    // twentieth might not, so it sets `many` instead.
    int significant = 0;
    int fraction_digits = 0;
    bool many = false;
    const std::size_t int_start = i;
    if (p[i] == '0') {
        ++i;
        // JSON allows a zero in front only when it is the whole integer part, so "01" fails here
        // while "0.1" goes on.
        if (i < n && is_digit(p[i])) return fail_at(i, "leading zero in a number");
    } else {
        for (; i < n && is_digit(p[i]); ++i) {
            if (significant < 19) {
                mantissa = mantissa * 10 + static_cast<unsigned>(p[i] - '0');
                ++significant;
            } else {
                many = true;
            }
        }
    }
    const std::size_t int_digits = i - int_start;
    bool integer = true;
    if (i < n && p[i] == '.') {
        ++i;
        if (i >= n || !is_digit(p[i])) return fail_at(i, "expected a digit after the decimal point");
        for (; i < n && is_digit(p[i]); ++i) {
            // Zeros ahead of the first significant digit move the scale but use up none of the 19
            // places. "0.0025" ends with a mantissa of 25 and 4 fraction digits, which is 25 /
            // 10^4.
            if (significant == 0 && p[i] == '0') {
                ++fraction_digits;
            } else if (significant < 19) {
                mantissa = mantissa * 10 + static_cast<unsigned>(p[i] - '0');
                ++significant;
                ++fraction_digits;
            } else {
                many = true;
            }
        }
        integer = false;
    }
    long long exponent = 0;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < n && (p[i] == '+' || p[i] == '-')) {
            exp_negative = p[i] == '-';
            ++i;
        }
        if (i >= n || !is_digit(p[i])) return fail_at(i, "expected a digit in the exponent");
        for (; i < n && is_digit(p[i]); ++i) {
            // The exponent stops growing once it reaches 10^9, so it stays below 10^10 and cannot
            // overflow however many digits follow. The remaining digits are still checked and
            // consumed.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (p[i] - '0');
        }
        if (exp_negative) exponent = -exponent;
        integer = false;
    }
    token_ = start;
    pos_ = i;

    // "-0" has no integer value: it is the float -0.0 (below).
    if (integer && !(negative && int_digits == 1 && p[int_start] == '0') && int_digits <= 20) {
        std::uint64_t v = mantissa;
        bool overflow = false;
        // The mantissa holds only the first 19 digits, so a 20-digit integer is added up again
        // with overflow checks. 18446744073709551615 still fits; 18446744073709551616 overflows
        // and goes on as a float.
        if (int_digits == 20) {
            v = 0;
            for (std::size_t k = int_start; k < i; ++k) {
                overflow |= __builtin_mul_overflow(v, 10u, &v);
                overflow |= __builtin_add_overflow(v, static_cast<unsigned>(p[k] - '0'), &v);
            }
        }
        if (!overflow) {
            if (!negative) {
                if (out) *out = Number::from_unsigned(v);
                return true;
            }
            // The negative range reaches one further than the positive one. For
            // -9223372036854775808, v is exactly 2^63, and 0 - v wraps in unsigned arithmetic to
            // the bit pattern of the smallest int64, with no signed overflow on the way.
            if (v <= (std::uint64_t{1} << 63)) {
                if (out) *out = Number::from_signed(static_cast<std::int64_t>(0 - v));
                return true;
            }
        }
        // Beyond the 64-bit ranges: held as a float.
    }

    // Below 10^308 no double can overflow; a skipped value needs no conversion then.
    if (!out && static_cast<long long>(int_digits) + exponent <= 308) return true;
    double d = 0.0;
    // The common short decimal: at most 19 significant digits whose value fits 53 bits, scaled by
    // at most 10^22. Digits and power of ten are exact doubles, so one multiplication or division
    // rounds correctly (no fused operations: the build has -ffp-contract=off).
    if (out && !many && mantissa <= (std::uint64_t{1} << 53)) {
        // Joins the written exponent with the decimal places: "1.5e3" has mantissa 15, exponent 3
        // and one fraction digit, so the scale is 2 and the result 15 * 10^2 = 1500.
        const long long scale = exponent - fraction_digits;
        if (scale >= -22 && scale <= 22) {
            d = static_cast<double>(mantissa);
            d = scale < 0 ? d / k_exact_powers[-scale] : d * k_exact_powers[scale];
            *out = Number::from_double(negative ? -d : d);
            return true;
        }
    }
    // Converts the rest with correct rounding. The range includes the minus sign, so d already
    // carries it and is not negated afterwards, unlike on the fast path above.
    const auto [end, ec] = std::from_chars(p + start, p + i, d);
    // from_chars leaves d unchanged for both overflow and underflow, so the two have to be told
    // apart here: overflow is an error, underflow becomes a zero with the number's sign.
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double. The decimal magnitude tells which: with the
        // first significant digit at 10^(m-1), the value lies in [10^(m-1), 10^m).
        long long m;
        if (p[int_start] != '0') {
            // "123e400" gives m = 3 + 400 = 403, which is too large.
            m = static_cast<long long>(int_digits) + exponent;
        } else {
            // Zero itself converts without a range error, so a number that gets here with a
            // leading 0 has a decimal point after it. "0.001e-400" has two zeros there, giving m =
            // -2 - 400 = -402, which is too small.
            std::size_t k = int_start + 2;  // after "0."
            while (k < i && p[k] == '0') ++k;
            m = -static_cast<long long>(k - (int_start + 2)) + exponent;
        }
        if (m > 0) return fail_at(start, "number out of range");
        d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != p + i) {
        return fail_at(start, "invalid number");
    }
    if (out) *out = Number::from_double(d);
    return true;
}

// Expects `i` at the backslash and, on success, leaves it just past the escape. With `decode` off
// the escape is checked just as strictly but nothing is added to scratch_.
bool Reader::scan_escape(std::size_t& i, bool decode) {
    const std::size_t at = i;
    if (i + 1 >= size_) return fail_at(at, "unterminated string");
    char simple = 0;
    switch (data_[i + 1]) {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default: return fail_at(at, "invalid escape in a string");
    }
    if (simple) {
        if (decode) scratch_.push_back(simple);
        i += 2;
        return true;
    }
    // Reads four hex digits starting at k; false if the text ends before them or one is not a hex
    // digit.
    auto hex4 = [&](std::size_t k, std::uint32_t& cp) {
        if (k + 4 > size_) return false;
        cp = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const int h = hex_value(data_[k + j]);
            if (h < 0) return false;
            cp = cp << 4 | static_cast<std::uint32_t>(h);
        }
        return true;
    };
    std::uint32_t cp;
    if (!hex4(i + 2, cp)) return fail_at(at, "invalid \\u escape");
    i += 6;
    // A low surrogate is valid only as the second half of a pair, and the branch below consumes
    // those, so one met here stands alone.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(at, "unpaired surrogate escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        std::uint32_t low;
        if (i + 1 >= size_ || data_[i] != '\\' || data_[i + 1] != 'u' || !hex4(i + 2, low) ||
            low < 0xDC00 || low > 0xDFFF) {
            return fail_at(at, "unpaired surrogate escape");
        }
        // Each half brings ten bits. D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
    }
    if (decode) append_utf8(scratch_, cp);
    return true;
}

// Reads the string whose opening quote is at pos_. Without escapes `out` points straight into the
// text; with decoded ones it points into scratch_ and holds only until the next escaped string is
// decoded. With `decode` off `out` is the raw text, its escapes untouched.
bool Reader::scan_string(bool decode, std::string_view& out) {
    const std::size_t open_quote = pos_;
    const std::size_t start = pos_ + 1;
    std::size_t i = start;
    std::size_t segment = start;  // start of the bytes not yet copied to scratch
    bool escaped = false;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data_);
    for (;;) {
        i = find_string_stop(data_, i, size_);
        if (i >= size_) return fail_at(open_quote, "unterminated string");
        const unsigned char c = bytes[i];
        if (c == '"') break;
        if (c == '\\') {
            if (decode) {
                // scratch_ is cleared at the first escape only, so strings without escapes never
                // touch it.
                if (!escaped) {
                    scratch_.clear();
                    escaped = true;
                }
                scratch_.append(data_ + segment, i - segment);
            }
            if (!scan_escape(i, decode)) return false;
            // The next run to copy starts behind the escape. For a\nb, the "a" is appended before
            // the escape and the "b" after the closing quote is found.
            segment = i;
        } else if (c < 0x20) {
            return fail_at(i, "control character in a string");
        } else {
            const std::size_t len = utf8_sequence(bytes + i, size_ - i);
            if (len == 0) return fail_at(i, "invalid UTF-8 in a string");
            // Valid non-ASCII bytes are stepped over as part of the current run, to be copied in
            // bulk with their neighbours.
            i += len;
        }
    }
    if (i - start > max_string_bytes_) {
        fail_at(open_quote, "a string longer than " + std::to_string(max_string_bytes_) + " bytes");
        // Marks the text as too big for the caller's limits rather than malformed; count_element
        // does the same.
        error_.over_budget = true;
        return false;
    }
    last_string_escaped_ = escaped;
    if (escaped) {
        scratch_.append(data_ + segment, i - segment);
        out = scratch_;
    } else {
        out = std::string_view(data_ + start, i - start);
    }
    token_ = open_quote;
    pos_ = i + 1;
    return true;
}

// Steps into the container at pos_. The depth is tested before any state changes, so max_depth_
// levels may be open at once and one more fails.
bool Reader::open(char bracket) {
    if (depth_ >= max_depth_) {
        return fail_at(pos_, "nesting deeper than " + std::to_string(max_depth_) + " levels");
    }
    token_ = pos_;
    ++pos_;
    ++depth_;
    open_kinds_.push_back(bracket);
    just_opened_ = true;
    if (reject_duplicates_ && bracket == '{') {
        // Key lists are kept per level and reused: an object clears the list a sibling at the same
        // depth left behind, while those of the enclosing objects stay as they are.
        if (keys_.size() < depth_) keys_.resize(depth_);
        keys_[depth_ - 1].clear();
    }
    return true;
}

bool Reader::close() {
    token_ = pos_;
    // Has to run before depth_ drops, because check_duplicates looks up the key list by the
    // current depth.
    if (reject_duplicates_ && open_kinds_.back() == '{' && !check_duplicates()) return false;
    ++pos_;
    --depth_;
    open_kinds_.pop_back();
    just_opened_ = false;
    return true;
}

// Small objects are checked key by key, so that the first repetition in the text is the one
// reported; larger ones once, sorted, when they close.
constexpr std::size_t k_eager_key_check = 32;

// Records a key of the innermost object. Keys up to the 32nd are compared with all those before
// them; from the 33rd on they are only stored, and check_duplicates finds repetitions at the
// closing brace.
bool Reader::note_key(std::string_view key, std::size_t offset) {
    auto& keys = keys_[depth_ - 1];
    if (keys.size() < k_eager_key_check) {
        for (const KeySeen& seen : keys) {
            if (seen.key == key) return fail_at(offset, "duplicate key " + detail::quoted(key));
        }
    }
    KeySeen& seen = keys.emplace_back(KeySeen{key, offset, nullptr});
    if (last_string_escaped_) {  // the key lives in the scratch buffer
        // The next escaped string overwrites scratch_, so the key gets a copy of its own. The copy
        // is on the heap because the list moves its entries when it grows or is sorted, and a view
        // into a short string held inside the entry would then dangle.
        seen.escaped = std::make_unique<std::string>(key);
        seen.key = *seen.escaped;
    }
    return true;
}

bool Reader::check_duplicates() {
    auto& keys = keys_[depth_ - 1];
    // With 32 keys or fewer each one was already compared in note_key, so there is nothing left to
    // check.
    if (keys.size() <= k_eager_key_check) return true;
    std::sort(keys.begin(), keys.end(), [](const KeySeen& a, const KeySeen& b) {
        return a.key != b.key ? a.key < b.key : a.offset < b.offset;
    });
    const KeySeen* repeated = nullptr;
    // Equal keys are now neighbours in text order, so the later of a pair is the repetition. For
    // the keys a, b, b, a the candidates are the second b and the second a, and the b is reported
    // because it comes first in the text.
    for (std::size_t k = 1; k < keys.size(); ++k) {
        if (keys[k].key == keys[k - 1].key && (!repeated || keys[k].offset < repeated->offset)) {
            repeated = &keys[k];
        }
    }
    if (!repeated) return true;
    return fail_at(repeated->offset, "duplicate key " + detail::quoted(repeated->key));
}

// A text read twice from a mark counts its elements twice: the budget is meant for whole
// documents read once.
bool Reader::count_element() {
    // Object members and array elements share this one count for the whole text; exactly
    // max_elements_ of them are still accepted.
    if (++element_count_ <= max_elements_) return true;
    fail_at(pos_, "more than " + std::to_string(max_elements_) + " elements");
    error_.over_budget = true;
    return false;
}

// On success the reader stands just behind the bracket, and next_member or next_element has to be
// called until it returns Next::end, which is what closes the container.
bool Reader::begin_object() { return expect_kind(Kind::object) && open('{'); }
bool Reader::begin_array() { return expect_kind(Kind::array) && open('['); }

// Moves to the next member and leaves pos_ behind its colon, ready for the value. `key` may point
// into scratch_, so a caller that needs it after reading the value must copy it first.
Next Reader::next_member(std::string_view& key) {
    if (failed_) return Next::error;
    skip_white_space();
    if (pos_ >= size_) return fail_unexpected(), Next::error;
    char c = data_[pos_];
    // Right after the opening brace no comma is due, so a leading one falls through to the key
    // check and fails there.
    if (just_opened_) {
        just_opened_ = false;
    } else if (c == ',') {
        ++pos_;
        skip_white_space();
        if (pos_ >= size_) return fail_unexpected(), Next::error;
        c = data_[pos_];
        // After a comma only a key will do; this is what rejects the trailing comma in {"a":1,}.
        if (c != '"') return fail_at(pos_, "expected a key string"), Next::error;
    } else if (c != '}') {
        return fail_at(pos_, "expected ',' or '}'"), Next::error;
    }
    if (c == '}') return close() ? Next::end : Next::error;
    if (c != '"') return fail_at(pos_, "expected a key string or '}'"), Next::error;
    const std::size_t key_at = pos_;
    if (!scan_string(true, key)) return Next::error;
    skip_white_space();
    if (pos_ >= size_ || data_[pos_] != ':') return fail_at(pos_, "expected ':'"), Next::error;
    ++pos_;
    // Points fail() at the key, so a caller that rejects the member, for instance for an unknown
    // name, reports it there.
    token_ = key_at;
    if (reject_duplicates_ && !note_key(key, key_at)) return Next::error;
    if (!count_element()) return Next::error;
    return Next::item;
}

Next Reader::next_element() {
    if (failed_) return Next::error;
    skip_white_space();
    if (pos_ >= size_) return fail_unexpected(), Next::error;
    const char c = data_[pos_];
    if (c == ']') {
        // An empty array, or the end after an element ("[1,]" fails at the value read instead).
        just_opened_ = false;
        return close() ? Next::end : Next::error;
    }
    // The first element has no comma before it and nothing is consumed here. "[,1]" therefore
    // fails when the value is read at the comma.
    if (just_opened_) {
        just_opened_ = false;
        return count_element() ? Next::item : Next::error;
    }
    if (c != ',') return fail_at(pos_, "expected ',' or ']'"), Next::error;
    ++pos_;
    return count_element() ? Next::item : Next::error;
}

// Passes over one value of any kind without building it. It loops instead of recursing, with
// open_kinds_ as its stack, while grammar, UTF-8, depth, repeated keys and the element count are
// checked as for a value that is read.
bool Reader::skip_value() {
    const std::size_t base = depth_;
    std::string_view ignored;
    for (;;) {
        Kind k = Kind::null;
        if (!peek(k)) return false;
        bool ok = true;
        switch (k) {
            case Kind::null:
            case Kind::boolean: ok = scan_literal(k, nullptr); break;
            case Kind::number: ok = scan_number(nullptr); break;
            case Kind::string: ok = scan_string(false, ignored); break;
            case Kind::array: ok = open('['); break;
            case Kind::object: ok = open('{'); break;
        }
        if (!ok) return false;
        // Find the next value to read, closing finished containers on the way.
        for (;;) {
            // A scalar at the starting level ends the skip at once; a container ends it when its
            // own close brings depth_ back to `base`.
            if (depth_ == base) return true;
            const Next step = open_kinds_.back() == '{' ? next_member(ignored) : next_element();
            if (step == Next::error) return false;
            if (step == Next::item) break;
        }
    }
}

// Builds the value at pos_ as a tree, recursing for nested containers. `out` is assigned only once
// the value was read whole, so a failure leaves it as it was.
bool Reader::read_value(Value& out) {
    Kind k = Kind::null;
    if (!peek(k)) return false;
    switch (k) {
        case Kind::null:
            if (!scan_literal(k, nullptr)) return false;
            out = nullptr;
            return true;
        case Kind::boolean: {
            bool b = false;
            if (!scan_literal(k, &b)) return false;
            out = b;
            return true;
        }
        case Kind::number: {
            Number n;
            if (!scan_number(&n)) return false;
            out = n;
            return true;
        }
        case Kind::string: {
            std::string_view s;
            if (!scan_string(true, s)) return false;
            out = std::string(s);
            return true;
        }
        case Kind::array: {
            if (!open('[')) return false;
            // elements_ is one stack shared by all nested arrays, each owning the part from its
            // `base` up. In [1,[2,3],4] the inner array starts at base 1, takes 2 and 3 off again
            // when it ends, and is then pushed itself at index 1.
            const std::size_t base = elements_.size();
            for (;;) {
                const Next step = next_element();
                if (step == Next::error) return false;
                if (step == Next::end) break;
                Value item;  // not in place: the stack may grow while the item is read
                if (!read_value(item)) return false;
                elements_.push_back(std::move(item));
            }
            Array items;
            // The count is known by now, so the array is allocated once at its final size, while
            // the shared stack keeps its capacity for the next one.
            items.reserve(elements_.size() - base);
            std::move(elements_.begin() + static_cast<std::ptrdiff_t>(base), elements_.end(),
                      std::back_inserter(items));
            elements_.resize(base);
            out = std::move(items);
            return true;
        }
        case Kind::object: {
            if (!open('{')) return false;
            const std::size_t base = members_.size();
            std::string_view key;
            for (;;) {
                const Next step = next_member(key);
                if (step == Next::error) return false;
                if (step == Next::end) break;
                // The key is copied before the value is read, because an escaped string in the
                // value would overwrite the scratch_ buffer that `key` may point into.
                Member member{std::string(key), Value()};
                if (!read_value(member.value)) return false;
                members_.push_back(std::move(member));
            }
            Object members;
            members.reserve(members_.size() - base);
            std::move(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end(),
                      std::back_inserter(members.members()));
            members_.resize(base);
            out = std::move(members);
            return true;
        }
    }
    return false;
}

// To be called after the outermost value: only white space may follow it, so "1 2" fails at the 2.
bool Reader::finish() {
    if (failed_) return false;
    skip_white_space();
    if (pos_ != size_) return fail_at(pos_, "unexpected text after the value");
    return true;
}

// Reads exactly one value that fills the whole text. Strings and keys are copied into the tree, so
// the result does not depend on `text` afterwards.
std::expected<Value, Error> parse(std::string_view text, const ReadOptions& options) {
    Reader reader(text, options);
    Value value;
    if (!reader.read_value(value) || !reader.finish()) return std::unexpected(reader.take_error());
    return value;
}

}  // namespace orvane::json
