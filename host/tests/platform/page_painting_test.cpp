/*
 * Checks two start-up decisions about how pages are drawn: whether to switch on processor
 * painting, and whether to limit software GL to one rasteriser thread. Both are made from plain
 * values passed in, so no graphics hardware is needed, and both must come with a reason whichever
 * way they go.
 */
#include "platform/page_painting.hpp"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(PagePainting, PaintsOnTheProcessorWhereTheGlWouldBeSoftware) {
    struct Case {
        const char* name;
        PaintingFacts facts;
        bool cpu;
    };
    // The flag says whether the host should set the switch, not how pages end up being painted:
    // with the user's own "1" it stays false because the choice is already made. That choice also
    // beats a missing render node. A software request counts only when it is on; "0" and empty are
    // ignored.
    const Case cases[] = {
        {"no render node", {std::nullopt, std::nullopt, false}, true},
        {"a render node", {std::nullopt, std::nullopt, true}, false},
        {"software asked for beside a card", {std::nullopt, "1", true}, true},
        {"software switch off", {std::nullopt, "0", true}, false},
        {"software switch empty", {std::nullopt, "", true}, false},
        {"the user's own choice: GL", {"0", std::nullopt, false}, false},
        {"the user's own choice: processor", {"1", std::nullopt, true}, false},
    };
    for (const Case& c : cases) {
        const PaintingChoice choice = choose_page_painting(c.facts);
        EXPECT_EQ(choice.set_cpu_rendering, c.cpu) << c.name;
        EXPECT_FALSE(choice.reason.empty()) << c.name;
    }
}

// Only a value the user set is left as it is, whatever it says ("0" draws on the calling thread).
TEST(PagePainting, DrawsSoftwareGlWithOneRasteriserThreadUnlessTheUserSetIt) {
    // An empty string counts as set here, unlike the empty software switch above; only an absent
    // value lets the host choose one thread.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true}, {"1", false}, {"16", false}, {"0", false}, {"", false}};
    for (const auto& [set, one] : cases) {
        const RasteriserChoice choice = choose_rasteriser_threads(set);
        EXPECT_EQ(choice.set_one_thread, one) << set.value_or("(unset)");
        EXPECT_FALSE(choice.reason.empty());
    }
}

}  // namespace
}  // namespace orvane::platform
