// libFuzzer target for the JSON reader and the record layer (built by scripts/fuzz).
//
// Every input must either be refused cleanly or read into a tree that writes, reads back and
// writes again to the same text. The properties checked on each input:
// - the tree builder and the skipping reader accept exactly the same texts;
// - refusing repeated keys only ever refuses more;
// - whatever is accepted, nlohmann's reader accepts too (this reader is the stricter one);
// - compact and pretty output read back to the same tree and the same compact text;
// - the sorted writer and `sort_object_keys` agree;
// - a record decoded from the text and from the tree is the same, and re-encoding is stable.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.hpp"

namespace {

namespace json = orvane::json;

enum class Zone { head, body, legs };

struct Nested {
    double x = 0;
    double y = 0;
    std::optional<std::int64_t> k;
    static constexpr auto json_fields() {
        return json::fields(json::field("x", &Nested::x), json::field("y", &Nested::y).required(),
                            json::field("k", &Nested::k).omit_when_none());
    }
};

struct A {
    static constexpr std::string_view json_tag = "a";
    std::uint32_t rev = 1;
    std::uint32_t u = 0;
    std::int32_t i = 0;
    std::uint64_t c = 0;
    std::int64_t g = 0;
    double d = 0;
    bool b = false;
    std::string s;
    std::optional<std::string> o;
    std::vector<std::array<double, 2>> pairs;
    std::map<std::string, std::string> m;
    std::optional<json::Value> any;
    Zone z = Zone::head;
    Nested n;
    static constexpr auto json_fields() {
        return json::fields(json::field("rev", &A::rev).when_missing(0u), json::field("u", &A::u),
                            json::field("i", &A::i), json::field("c", &A::c), json::field("g", &A::g),
                            json::field("d", &A::d), json::field("b", &A::b), json::field("s", &A::s),
                            json::field("o", &A::o), json::field("pairs", &A::pairs), json::field("m", &A::m),
                            json::field("any", &A::any).omit_when_none(), json::field("z", &A::z),
                            json::field("n", &A::n).required());
    }
};

struct B {
    static constexpr std::string_view json_tag = "b";
    float f = 1.0f;
    std::vector<Nested> list;
    static constexpr auto json_fields() {
        return json::fields(json::field("f", &B::f), json::field("list", &B::list));
    }
};

using Message = std::variant<A, B>;

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

template <>
struct orvane::json::EnumTexts<Zone> {
    static constexpr std::array<std::string_view, 3> texts{"head", "body", "legs"};
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto tree = json::parse(text);
    json::Reader skipper(text);
    const bool skipped = skipper.skip_value() && skipper.finish();
    check(skipped == tree.has_value());

    const auto strict = json::parse(text, json::ReadOptions{.reject_duplicate_keys = true});
    check(!strict || tree);
    if (!tree) return 0;
    if (strict) check(*strict == *tree);

    check(nlohmann::json::accept(text));

    const std::string compact = json::to_text(*tree);
    const auto again = json::parse(compact);
    check(again && *again == *tree && json::to_text(*again) == compact);
    const auto pretty = json::parse(json::to_text(*tree, json::Layout::pretty));
    check(pretty && json::to_text(*pretty) == compact);

    json::Value sorted = *tree;
    json::sort_object_keys(sorted);
    check(json::to_text(sorted) == json::to_text(*tree, json::Layout::compact, json::KeyOrder::sorted));

    const auto from_text = json::decode<Message>(text);
    const auto from_tree = json::decode_value<Message>(*tree);
    check(from_text.has_value() == from_tree.has_value());
    if (from_text) {
        const std::string encoded = json::encode(*from_text);
        check(encoded == json::encode(*from_tree));
        const B* b = std::get_if<B>(&*from_text);
        if (!b || std::isfinite(b->f)) {  // an infinite f32 is written as null, which reads no more
            const auto reread = json::decode<Message>(encoded);
            check(reread && json::encode(*reread) == encoded);
        }
        check(json::decode_value<Message>(json::to_value(*from_text)).has_value() ||
              (b && !std::isfinite(b->f)));
    }
    return 0;
}
