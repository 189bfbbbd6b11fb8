// The pages' side of the bridge is written down in web/src/ipc/contract.json: the commands they
// call, the settings defaults their fake host answers, samples of the web proxy's allow-list and
// the live messages as the host writes them to the pages. These checks hold that record to the
// host's own tables, so the two sides cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <type_traits>

#include "kernel/commands.hpp"
#include "kernel/manifest.hpp"
#include "auth/proxy.hpp"
#include "config/settings.hpp"
#include "live/message.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "support/test_app.hpp"
#include "test_paths.hpp"

namespace orvane {
namespace {

const json::Value& contract() {
    static const json::Value value = [] {
        std::ifstream in(ORVANE_BRIDGE_CONTRACT, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        auto parsed = json::parse(text.str());
        if (!parsed) throw std::runtime_error("contract.json does not parse");
        return std::move(*parsed);
    }();
    return value;
}

std::vector<std::string> strings(std::string_view key) {
    std::vector<std::string> out;
    const json::Value* list = contract().find(key);
    if (!list || !list->if_array()) return out;
    for (const auto& item : *list->if_array()) {
        if (const auto* s = item.if_string()) out.push_back(*s);
    }
    return out;
}

std::set<std::string> as_set(const auto& names) {
    std::set<std::string> out;
    for (const auto& name : names) out.emplace(name);
    return out;
}

TEST(BridgeContract, CommandsAreTheHostsCommands) {
    auto listed = strings("commands");
    ASSERT_FALSE(listed.empty());
    testing::TestApp t;
    EXPECT_EQ(as_set(listed), as_set(t.app.commands.names()));
}

TEST(BridgeContract, ShellCommandsAreOperationsThePagesMayCall) {
    auto listed = strings("shellCommands");
    ASSERT_FALSE(listed.empty());
    for (const auto& name : listed) {
        ASSERT_TRUE(name.starts_with("shell:")) << name;
        EXPECT_TRUE(manifest().page_may_call(std::string_view(name).substr(6))) << name;
    }
}

// A value the host sends again to a page that loads must be an event the pages know; every event
// the pages know is either such a value or one that happens (a hotkey, a live message, a ping).
TEST(BridgeContract, PageValuesAreEventsOfTheBridge) {
    auto events = as_set(strings("events"));
    ASSERT_FALSE(events.empty());
    auto values = as_set(manifest().page_values);
    for (const auto& value : values) EXPECT_TRUE(events.contains(value)) << value;
    std::set<std::string> happenings;
    for (const auto& event : events) {
        if (!values.contains(event)) happenings.insert(event);
    }
    EXPECT_EQ(happenings, (std::set<std::string>{"live://msg", "overlay://hide", "overlay://hotkey", "overlay://ping"}))
        << "a new event of the bridge is either a value pages follow or one that only happens";
}

// Compared as the host writes them, keys sorted, so an integer written where the host keeps a
// float (or the reverse) counts as a difference.
TEST(BridgeContract, SettingsDefaultsAreTheHostsDefaults) {
    const json::Value* recorded = contract().find("settingsDefaults");
    ASSERT_NE(recorded, nullptr);
    auto text = [](const json::Value& v) { return json::to_text(v, json::Layout::compact, json::KeyOrder::sorted); };
    EXPECT_EQ(text(*recorded), text(Settings::default_().serialize_value()))
        << "the host's defaults:\n" << Settings::default_().serialize(json::Layout::pretty);
}

TEST(BridgeContract, ProxySamplesGetTheHostsAnswer) {
    const json::Value* proxy = contract().find("proxy");
    ASSERT_NE(proxy, nullptr);
    for (auto [key, allowed] : {std::pair{"allowed", true}, {"refused", false}}) {
        const json::Value* samples = proxy->find(key);
        ASSERT_TRUE(samples && samples->if_array() && !samples->if_array()->empty()) << key;
        for (const auto& sample : *samples->if_array()) {
            const std::string& text = *sample.if_string();
            auto space = text.find(' ');
            ASSERT_NE(space, std::string::npos) << text;
            EXPECT_EQ(proxy_path_allowed(text.substr(0, space), text.substr(space + 1)), allowed) << text;
        }
    }
}

// --- Live messages ---------------------------------------------------------------------------
//
// contract.json's "live" holds each kind's fields, the records they nest and the enumerations'
// texts, typed as the pages read what the host writes: `T | null` for a field written as null when
// empty, a key ending in "?" for one left out instead, `integer` where the codec takes only whole
// numbers, `unknown` for a value passed on as it came. The walk below spells the codec's own field
// tables the same way, flattened to "owner.key" -> type so a difference names its field.

using Flat = std::map<std::string, std::string>;

// The type's own name as the compiler spells it, without the namespace: records and enumerations
// are named in the description as they are in the host.
template <class T>
std::string type_name() {
    std::string_view text = __PRETTY_FUNCTION__;
    const auto start = text.find("T = ") + 4;
    auto name = text.substr(start, text.find_first_of(";]", start) - start);
    if (name.starts_with("orvane::")) name.remove_prefix(8);
    return std::string(name);
}

template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;
template <class T>
inline constexpr bool is_array = false;
template <class T, std::size_t N>
inline constexpr bool is_array<std::array<T, N>> = true;
template <class T>
inline constexpr bool is_text_map = false;
template <class T>
inline constexpr bool is_text_map<std::map<std::string, T>> = true;

struct LiveWalk {
    Flat flat;
    std::set<std::string> seen;

    template <class T>
    std::string type() {
        if constexpr (json::is_optional_v<T>) {
            return type<typename T::value_type>() + " | null";
        } else if constexpr (std::is_same_v<T, bool>) {
            return "boolean";
        } else if constexpr (std::is_same_v<T, std::string>) {
            return "string";
        } else if constexpr (std::is_same_v<T, json::Value>) {
            return "unknown";
        } else if constexpr (json::TextEnum<T>) {
            const std::string name = type_name<T>();
            std::string texts;
            for (auto text : json::EnumTexts<T>::texts) texts += (texts.empty() ? "" : ",") + std::string(text);
            flat["enum " + name] = texts;
            return name;
        } else if constexpr (std::is_integral_v<T>) {
            return "integer";
        } else if constexpr (std::is_floating_point_v<T>) {
            return "number";
        } else if constexpr (is_vector<T>) {
            return type<typename T::value_type>() + "[]";
        } else if constexpr (is_array<T>) {
            std::string out = "[";
            for (std::size_t i = 0; i < std::tuple_size_v<T>; ++i) {
                out += (i ? ", " : "") + type<typename T::value_type>();
            }
            return out + "]";
        } else if constexpr (is_text_map<T>) {
            return "Record<string, " + type<typename T::mapped_type>() + ">";
        } else {
            static_assert(json::Record<T>, "a field type the description has no word for");
            const std::string name = type_name<T>();
            if (seen.insert(name).second) fields<T>(name);
            return name;
        }
    }

    template <class R>
    void fields(const std::string& owner) {
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        using V = typename std::remove_cvref_t<decltype(f)>::value_type;
                        if constexpr (json::is_optional_v<V>) {
                            if (f.when_none == json::WhenNone::omitted) {
                                flat[owner + "." + std::string(f.key) + "?"] = type<typename V::value_type>();
                                return;
                            }
                        }
                        flat[owner + "." + std::string(f.key)] = type<V>();
                    }(),
                    ...);
            },
            R::json_fields());
    }
};

Flat host_live_description() {
    LiveWalk walk;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (walk.fields<std::variant_alternative_t<I, LiveMessage>>(
             "kind " + std::string(std::variant_alternative_t<I, LiveMessage>::json_tag)),
         ...);
    }(std::make_index_sequence<std::variant_size_v<LiveMessage>>{});
    return walk.flat;
}

Flat contract_live_description() {
    Flat flat;
    const json::Value* live = contract().find("live");
    if (!live) return flat;
    auto members = [](const json::Value* v) {
        return v && v->if_object() ? v->if_object()->members() : std::vector<json::Member>{};
    };
    for (auto [section, prefix] : {std::pair{"kinds", "kind "}, {"records", ""}}) {
        for (const auto& owner : members(live->find(section))) {
            for (const auto& field : members(&owner.value)) {
                const auto* type = field.value.if_string();
                flat[prefix + owner.key + "." + field.key] = type ? *type : "(not a text)";
            }
        }
    }
    for (const auto& e : members(live->find("enums"))) {
        std::string texts;
        if (const auto* list = e.value.if_array()) {
            for (const auto& t : *list) texts += (texts.empty() ? "" : ",") + (t.if_string() ? *t.if_string() : "?");
        }
        flat["enum " + e.key] = texts;
    }
    return flat;
}

// Both ways: a field the codec reads that the description lacks would reach the pages untyped,
// and a field the description has that the codec does not read would be typed but never come.
TEST(BridgeContract, LiveMessagesAreTheCodecsMessages) {
    const Flat host = host_live_description();
    const Flat listed = contract_live_description();
    ASSERT_GT(listed.size(), 100u) << "contract.json has no live messages";
    for (const auto& [name, type] : host) {
        auto it = listed.find(name);
        if (it == listed.end()) {
            ADD_FAILURE() << name << ": " << type << " is read by the codec but missing from contract.json";
        } else {
            EXPECT_EQ(it->second, type) << name;
        }
    }
    for (const auto& [name, type] : listed) {
        EXPECT_TRUE(host.contains(name)) << name << ": " << type << " is in contract.json but not read by the codec";
    }
}

}  // namespace
}  // namespace orvane
