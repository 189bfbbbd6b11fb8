#include "live/message_codec.hpp"

#include <tuple>
#include <type_traits>
#include <utility>

#include "core/json_record.hpp"
#include "core/json_writer.hpp"

namespace orvane {

namespace {

constexpr json::ReadOptions read_options{
    .max_depth = live_message_max_depth,
    // Repeated field keys fail in the record layer; a repeated key inside a free value or a skin
    // map is allowed there (the later one wins), and a repeated unknown key is just skipped.
    .reject_duplicate_keys = false,
};

// --- Enumeration check before writing ---------------------------------------------------------

template <class T>
inline constexpr bool is_vector_v = false;
template <class T>
inline constexpr bool is_vector_v<std::vector<T>> = true;

template <class T>
inline constexpr bool is_std_array_v = false;
template <class T, std::size_t N>
inline constexpr bool is_std_array_v<std::array<T, N>> = true;

template <class T>
inline constexpr bool is_string_map_v = false;
template <class T>
inline constexpr bool is_string_map_v<std::map<std::string, T>> = true;

// True when every enumeration value in `v` is one of its texts, so the written message reads
// back. Walks the same field tables the codec uses.
template <class T>
bool enums_valid(const T& v) {
    if constexpr (json::TextEnum<T>) {
        return static_cast<std::size_t>(v) < json::EnumTexts<T>::texts.size();
    } else if constexpr (json::is_optional_v<T>) {
        return !v || enums_valid(*v);
    } else if constexpr (is_vector_v<T> || is_std_array_v<T>) {
        for (const auto& item : v) {
            if (!enums_valid(item)) return false;
        }
        return true;
    } else if constexpr (is_string_map_v<T>) {
        for (const auto& [key, item] : v) {
            if (!enums_valid(item)) return false;
        }
        return true;
    } else if constexpr (json::Record<T>) {
        return std::apply([&](const auto&... f) { return (enums_valid(v.*(f.member)) && ...); },
                          T::json_fields());
    } else {
        return true;  // scalars, texts, free values
    }
}

json::Error error(std::string message) {
    json::Error e;
    e.message = std::move(message);
    return e;
}

std::expected<void, json::Error> check_writable(const LiveMessage& message) {
    const bool ok = std::visit([](const auto& kind) { return enums_valid(kind); }, message);
    if (ok) return {};
    return std::unexpected(error("an enumeration value outside its texts"));
}

// --- Map projection ---------------------------------------------------------------------------

void project(Position& p) {
    p.nx = map_nx(p.x);
    p.ny = map_ny(p.y);
}

void project(AiZone& z) {
    z.nx = map_nx(z.center[0]);
    z.ny = map_ny(z.center[1]);
}

// Positions of "player", "pos", "friend", "mate" and "clanmate", and every zone of "aizones".
// Spots, Xyz points and the "aizone-open" notice are left as they are.
void project_message(LiveMessage& message) {
    std::visit(
        [](auto& m) {
            using K = std::remove_cvref_t<decltype(m)>;
            if constexpr (std::is_same_v<K, Player> || std::is_same_v<K, Pos>) {
                project(m.pos);
            } else if constexpr (std::is_same_v<K, Friend> || std::is_same_v<K, Mate> ||
                                 std::is_same_v<K, Clanmate>) {
                if (m.pos) project(*m.pos);
            } else if constexpr (std::is_same_v<K, Aizones>) {
                for (AiZone& zone : m.zones) project(zone);
            }
        },
        message);
}

}  // namespace

double map_nx(double x) {
    // Two roundings, in this order; the build forbids contracting them into one fused step.
    const double scaled = x * 8.99283152195387e-7;
    return scaled + 0.45413655923803525;
}

double map_ny(double y) {
    const double scaled = y * 8.960590186371682e-7;
    return scaled + 0.5439068919132213;
}

namespace detail {

std::expected<LiveMessage, json::Error> parse_live_message_unbounded(std::string_view text) {
    auto message = json::decode<LiveMessage>(text, read_options);
    if (message) project_message(*message);
    return message;
}

}  // namespace detail

std::expected<LiveMessage, json::Error> parse_live_message(std::string_view text) {
    if (text.size() > live_message_max_bytes) {
        return std::unexpected(error("message longer than 65536 bytes"));
    }
    return detail::parse_live_message_unbounded(text);
}

std::expected<void, json::Error> encode_live_message(const LiveMessage& message, std::string& out) {
    if (auto ok = check_writable(message); !ok) return ok;
    json::Writer writer(out);
    json::encode(writer, message);
    return {};
}

std::expected<json::Value, json::Error> live_message_to_value(const LiveMessage& message) {
    if (auto ok = check_writable(message); !ok) return std::unexpected(std::move(ok.error()));
    return json::to_value(message);
}

}  // namespace orvane
