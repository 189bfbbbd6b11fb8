/*
 * Gives a live message up to three text keys that say how it relates to later messages of its
 * kind: replaced by a newer one, kept as latest state, or added to a list. Each function visits
 * the variant and picks its branch by kind at compile time. No kind is named in more than one
 * function, and a kind named in none gets an empty key from all three without a compile error.
 */
#include "live/snapshot.hpp"

#include <type_traits>

namespace orvane {

std::string live_snapshot_key(const LiveMessage& message) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            const std::string tag(M::json_tag);
            if constexpr (std::is_same_v<M, Pos>) {
                // Four marks record which optional values are present, so a position lacking one
                // never shares a key with a position carrying it. With bone and oxygen set and
                // steamId 42, the key is the tag followed by ":b-o-:42".
                std::string key = tag + ':';
                key += m.bone ? 'b' : '-';
                key += m.blood ? 'l' : '-';
                key += m.oxygen ? 'o' : '-';
                key += m.boneZone ? 'z' : '-';
                return key + ':' + m.steamId;
            } else if constexpr (std::is_same_v<M, Friend> || std::is_same_v<M, Mate> || std::is_same_v<M, Clanmate>) {
                // The id keeps different players apart, and the tag keeps a friend and a mate with
                // the same id apart.
                return tag + ':' + m.steamId;
            } else if constexpr (std::is_same_v<M, Player> || std::is_same_v<M, Aizones> || std::is_same_v<M, Server>) {
                return tag;
            } else {
                return {};
            }
        },
        message);
}

std::string live_state_key(const LiveMessage& message) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Friends> || std::is_same_v<M, Clan> || std::is_same_v<M, Party> ||
                          std::is_same_v<M, Battle>) {
                return std::string(M::json_tag);
            } else {
                return {};
            }
        },
        message);
}

std::string live_list_key(const LiveMessage& message) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Kill> || std::is_same_v<M, Damage> || std::is_same_v<M, Notify> ||
                          std::is_same_v<M, Card> || std::is_same_v<M, FriendRequest> ||
                          std::is_same_v<M, AizoneOpen>) {
                return std::string(M::json_tag);
            } else {
                return {};
            }
        },
        message);
}

}  // namespace orvane
