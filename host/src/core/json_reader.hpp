#pragma once
// Strict JSON reader (RFC 8259).
//
// One document is exactly one value, with only space, tab, line feed and carriage return around
// it: a byte-order mark, comments, trailing commas, single quotes, NaN/Infinity, leading zeros,
// control characters in strings, invalid UTF-8 (overlong forms, encoded surrogates, code points
// above U+10FFFF) and unpaired surrogate escapes are errors. Nesting is limited by the caller.
//
// `Reader` is a pull reader over the text: the record layer (json_record.hpp) decodes straight
// from it without building a tree; `parse` builds a `Value`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_value.hpp"

namespace orvane::json {

// Hard ceiling for `ReadOptions::max_depth`: the tree builder and the value writer recurse once
// per level.
inline constexpr std::size_t max_depth_ceiling = 1024;

struct ReadOptions {
    // Deepest nesting of arrays and objects allowed; the outermost array or object is level 1.
    // The default, 127, is the limit of the settings file, the live feed and the voice control
    // messages (a 128th level fails).
    std::size_t max_depth = 127;
    // When set, a key that occurs twice in one object is an error, in every object of the text
    // (also inside values that a record decoder skips). When clear, repeated keys are kept and
    // left to the caller: the record layer fails on a repeated field key in either case.
    bool reject_duplicate_keys = false;
    // For text from the network: the most array elements and object members the whole text may
    // hold, and the longest one string may be (its bytes as written). A document past either is
    // an error with `over_budget` set, found before it is built, so that an answer of millions of
    // small values cannot take the program's memory the way its bytes alone never could.
    std::size_t max_elements = SIZE_MAX;
    std::size_t max_string_bytes = SIZE_MAX;
};

struct Error {
    std::string message;
    // Where the problem is in the text: byte offset, and 1-based line and column (column counted
    // in bytes). Line and column are 0 when the error is about a value tree.
    std::size_t offset = 0;
    std::size_t line = 0;
    std::size_t column = 0;
    // For errors about a value tree: the member path, e.g. "/overlay/minimap/size".
    std::string path;
    // The text passed ReadOptions::max_elements or max_string_bytes.
    bool over_budget = false;

    // "message at line 3, column 14" or "message at /overlay/minimap/size".
    std::string describe() const;
};

// Result of stepping through an array or object.
enum class Next : std::uint8_t { item, end, error };

class Reader {
public:
    explicit Reader(std::string_view text, ReadOptions options = {});

    // Kind of the next value (after white space). False, with an error, when no value starts
    // there (end of text, or a character that cannot start a value).
    bool peek(Kind& kind) {
        if (failed_) return false;
        skip_white_space();
        token_ = pos_;
        if (pos_ < size_) {
            const std::uint8_t k = value_start[static_cast<unsigned char>(data_[pos_])];
            if (k != no_value) {
                kind = static_cast<Kind>(k);
                return true;
            }
        }
        return fail_unexpected();
    }

    // Each reads one value of its kind; another kind is an error ("expected a boolean, found ...").
    bool read_null();
    bool read_bool(bool& out);
    bool read_number(Number& out);
    // The view points into the text when the string has no escapes, else into a scratch buffer
    // that the next string read overwrites.
    bool read_string(std::string_view& out);

    // Arrays and objects. After `begin_object`, call `next_member` until it gives `end`; after
    // each `item` read (or skip) exactly one value. The key view lives until the next string read.
    bool begin_object();
    Next next_member(std::string_view& key);
    bool begin_array();
    Next next_element();

    // Reads and checks the next value whatever it is, and drops it.
    bool skip_value();
    // Reads the next value into a tree (members in order, repeated keys kept).
    bool read_value(Value& out);

    // After the top-level value: only white space may follow.
    bool finish();

    // Records an error at the start of the last token read, or at an offset. Returns false.
    bool fail(std::string_view message);
    bool fail_at(std::size_t offset, std::string_view message);

    bool ok() const { return !failed_; }
    const Error& error() const { return error_; }
    Error take_error() { return std::move(error_); }
    std::size_t offset() const { return pos_; }
    std::string_view text() const { return std::string_view(data_, size_); }

    // A saved position, to read an object twice (a tag member may come after the fields).
    struct Mark {
        std::size_t pos;
        std::size_t depth;
        bool just_opened;
    };
    Mark mark() const { return Mark{pos_, depth_, just_opened_}; }
    void reset(const Mark& m);

private:
    struct KeySeen {
        std::string_view key;  // into the text, or into `escaped` for a key with escapes
        std::size_t offset;
        std::unique_ptr<std::string> escaped;
    };

    // Kind of value that each byte starts, or `no_value`.
    static constexpr std::uint8_t no_value = 0xFF;
    static constexpr auto value_start = [] {
        std::array<std::uint8_t, 256> t{};
        t.fill(no_value);
        t['{'] = static_cast<std::uint8_t>(Kind::object);
        t['['] = static_cast<std::uint8_t>(Kind::array);
        t['"'] = static_cast<std::uint8_t>(Kind::string);
        t['t'] = t['f'] = static_cast<std::uint8_t>(Kind::boolean);
        t['n'] = static_cast<std::uint8_t>(Kind::null);
        t['-'] = static_cast<std::uint8_t>(Kind::number);
        for (char c = '0'; c <= '9'; ++c) t[static_cast<unsigned char>(c)] = static_cast<std::uint8_t>(Kind::number);
        return t;
    }();

    bool expect_kind(Kind want) {
        Kind k = Kind::null;
        if (!peek(k)) return false;
        return k == want || fail_kind(want, k);
    }
    bool fail_kind(Kind want, Kind found);

    void skip_white_space() {
        // Most tokens follow each other directly: one compare decides.
        if (pos_ < size_ && static_cast<unsigned char>(data_[pos_]) > ' ') return;
        skip_white_space_run();
    }
    void skip_white_space_run();
    bool scan_string(bool decode, std::string_view& out);
    bool scan_escape(std::size_t& i, bool decode);
    bool scan_number(Number* out);
    bool scan_literal(Kind kind, bool* value);
    bool open(char bracket);
    bool close();
    bool note_key(std::string_view key, std::size_t offset);
    bool check_duplicates();
    bool fail_unexpected();
    bool count_element();

    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    std::size_t token_ = 0;  // start of the last token read
    std::size_t depth_ = 0;
    std::size_t max_depth_;
    std::size_t max_elements_;
    std::size_t max_string_bytes_;
    std::size_t element_count_ = 0;
    bool reject_duplicates_;
    bool just_opened_ = false;
    bool failed_ = false;
    bool last_string_escaped_ = false;  // the last string read was decoded into `scratch_`
    Error error_;
    std::string scratch_;
    std::string open_kinds_;  // '{' or '[' per open level
    // Keys seen per open object, only with `reject_duplicate_keys`; reused across objects.
    std::vector<std::vector<KeySeen>> keys_;
    // Elements and members of the containers being built by `read_value`, so that each array
    // and object is allocated once at its final size.
    std::vector<Value> elements_;
    std::vector<Member> members_;
};

// Parses one whole document into a tree.
std::expected<Value, Error> parse(std::string_view text, const ReadOptions& options = {});

}  // namespace orvane::json
