// The pages' side of the bridge is written down in web/src/ipc/contract.json: the commands they
// call, the settings defaults their fake host answers and samples of the web proxy's allow-list.
// These checks hold that record to the host's own tables, so the two sides cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "kernel/commands.hpp"
#include "kernel/manifest.hpp"
#include "auth/proxy.hpp"
#include "config/settings.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "support/test_app.hpp"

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

}  // namespace
}  // namespace orvane
