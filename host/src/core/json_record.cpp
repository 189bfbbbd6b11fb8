/*
 * Lets the record decoder walk a `Value` tree through the same calls it makes on text, and
 * supplies number helpers for the codecs. `pending_` is the one value that may be read next:
 * stepping a container sets it, reading or skipping clears it. Open containers sit on `stack_`,
 * each with the index of its next item. A failure is permanent, since even `reset` leaves
 * `failed_` set. The source keeps pointers into the tree, which must outlive it.
 */
#include "core/json_record.hpp"

#include <cmath>

namespace orvane::json {

namespace detail {

std::string range_message(std::int64_t lo, std::uint64_t hi) {
    return "expected an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
}

}  // namespace detail

Value Codec<float>::to_value(float v) {
    return std::isfinite(v) ? Value(static_cast<double>(v)) : Value();
}

Value Codec<double>::to_value(double v) { return std::isfinite(v) ? Value(v) : Value(); }

// --- ValueSource --------------------------------------------------------------------------------

bool ValueSource::fail(std::string_view message) {
    // The first error wins, so callers that fail again while unwinding cannot replace its message
    // or path.
    if (failed_) return false;
    failed_ = true;
    error_.message.assign(message);
    std::string path;
    for (const Frame& f : stack_) {
        // `next` is one past the current item, and 0 when none was handed out yet. Failing on "x"
        // in {"a":[5,"x"]} finds 1 and 2 here, giving "/a/1".
        if (f.next == 0) break;
        path.push_back('/');
        if (const Object* o = f.container->if_object()) {
            path.append((*o)[f.next - 1].key);
        } else {
            path.append(std::to_string(f.next - 1));
        }
    }
    error_.path = path.empty() ? "/" : path;
    return false;
}

void ValueSource::reset(const Mark& m) {
    pending_ = m.pending;
    // Drops containers opened since the mark. The container open at the mark must still be open,
    // or this would add a frame with a null container.
    stack_.resize(m.depth);
    if (!stack_.empty()) stack_.back().next = m.next;
}

bool ValueSource::peek(Kind& kind) {
    if (failed_) return false;
    if (!pending_) return fail("no value to read here");
    kind = pending_->kind();
    return true;
}

bool ValueSource::take(Kind want, const Value*& v) {
    Kind k = Kind::null;
    if (!peek(k)) return false;
    if (k != want) {
        return fail(std::string("expected ") + std::string(kind_name(want)) + ", found " +
                    std::string(kind_name(k)));
    }
    v = pending_;
    pending_ = nullptr;
    return true;
}

bool ValueSource::read_null() {
    const Value* v;
    return take(Kind::null, v);
}

bool ValueSource::read_bool(bool& out) {
    const Value* v;
    if (!take(Kind::boolean, v)) return false;
    out = *v->if_bool();
    return true;
}

bool ValueSource::read_number(Number& out) {
    const Value* v;
    if (!take(Kind::number, v)) return false;
    out = *v->if_number();
    return true;
}

bool ValueSource::read_string(std::string_view& out) {
    const Value* v;
    if (!take(Kind::string, v)) return false;
    out = *v->if_string();
    return true;
}

bool ValueSource::begin_object() {
    const Value* v;
    if (!take(Kind::object, v)) return false;
    stack_.push_back(Frame{v, 0});
    return true;
}

bool ValueSource::begin_array() {
    const Value* v;
    if (!take(Kind::array, v)) return false;
    stack_.push_back(Frame{v, 0});
    return true;
}

Next ValueSource::next_member(std::string_view& key) {
    if (failed_) return Next::error;
    Frame& f = stack_.back();
    const Object& o = *f.container->if_object();
    if (f.next == o.size()) {
        stack_.pop_back();
        return Next::end;
    }
    // Advancing before the value is read lets `fail` find this member at `next - 1`.
    const Member& m = o[f.next++];
    key = m.key;
    pending_ = &m.value;
    return Next::item;
}

Next ValueSource::next_element() {
    if (failed_) return Next::error;
    Frame& f = stack_.back();
    const Array& a = *f.container->if_array();
    if (f.next == a.size()) {
        stack_.pop_back();
        return Next::end;
    }
    pending_ = &a[f.next++];
    return Next::item;
}

bool ValueSource::skip_value() {
    Kind k = Kind::null;
    if (!peek(k)) return false;
    // The whole subtree is dropped without being walked.
    pending_ = nullptr;
    return true;
}

bool ValueSource::read_value(Value& out) {
    Kind k = Kind::null;
    if (!peek(k)) return false;
    out = *pending_;
    pending_ = nullptr;
    return true;
}

}  // namespace orvane::json
