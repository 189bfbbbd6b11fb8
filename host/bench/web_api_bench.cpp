// The proxy's allow-list check and the reading of a full kills reply.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "auth/proxy.hpp"
#include "live/server_status.hpp"

namespace {

using namespace orvane;

// A mix of what the pages send and what is refused, across the three stages.
const std::vector<std::pair<std::string, std::string>>& paths() {
    // Built once, on the first call, and then handed out by reference. BM_ProxyAllowList fetches
    // it before its loop, so building these strings is not part of the measured time.
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"GET", "/api/me/notifications"},
        {"POST", "/api/garage/store"},
        {"GET", "/api/skins?species=Tyrannosaurus"},
        {"PATCH", "/api/garage/slot_0123456789abcdef"},
        {"POST", "/api/friends/76561198000000001/accept"},
        {"GET", "/api/clans?q=T%C3%AAn+clan&page=3"},
        {"GET", "/api/clans/clan-42/card?steamId=76561198000000001"},
        {"POST", "/api/clans/clan-42/deposit"},
        {"GET", "/api/me/settings"},
        {"DELETE", "/api/economy/quests"},
        {"GET", "/api/clans/../admin"},
        {"get", "/api/garage"},
    };
    return list;
}

void BM_ProxyAllowList(benchmark::State& state) {
    const auto& list = paths();
    for (auto _ : state) {
        for (const auto& [method, path] : list) benchmark::DoNotOptimize(proxy_path_allowed(method, path));
    }
    // One iteration checks the whole list, so the item count is iterations times 12 and the
    // reported rate is per check, not per pass. Taking list.size() keeps that true when entries
    // are added.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_ProxyAllowList);

// Builds a JSON array of n kill events that differ only in their id: n = 2 gives kill-0 and kill-1
// with one comma between them, and n = 0 gives "[]".
std::string kills_reply(std::size_t n) {
    std::string body = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) body += ",";
        body += R"({"type":"kill","id":"kill-)" + std::to_string(i) +
                R"(","t":1700000000.25,"cause":"player","killer":{"kind":"player","name":"Rex hunter","steamId":"76561198000000001","class":"Tyrannosaurus","sex":"M","growth":0.97,"prime":true},"victim":{"kind":"player","name":"Nạn nhân","steamId":"76561198000000002","class":"Dryosaurus","sex":"F","growth":0.42},"pos":{"x":-123456.5,"y":98765.25,"z":1200.0}})";
    }
    return body + "]";
}

void BM_RecentKillsReply500(benchmark::State& state) {
    const std::string body = kills_reply(500);
    auto check = recent_kills_from_body(body);
    std::size_t kept = 0;
    // Counts events by their exact text, so it relies on the output having no space after the
    // colon. The ++at moves past the match just found; without it the same one would be found
    // forever. A failed read leaves the count at 0.
    for (std::size_t at = 0; check && (at = check->find(R"("type":"kill")", at)) != std::string::npos; ++at) ++kept;
    // After SkipWithError the timed loop below runs no iterations, so a wrong reply shows up as an
    // error instead of as a fast result.
    if (kept != 500) state.SkipWithError("the reply does not read as 500 kills");
    for (auto _ : state) {
        auto out = recent_kills_from_body(body);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_RecentKillsReply500);

}  // namespace
