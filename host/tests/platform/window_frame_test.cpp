// The border of an undecorated window (which edge a press resizes from) and the title bar's
// double press.
#include "platform/window_frame.hpp"

#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

TEST(FrameEdgeAt, FindsTheEdgeOrCornerUnderThePointer) {
    // A 1100 x 720 window, 4 px border, corners reaching 16 px along each edge.
    struct Case {
        int x, y;
        std::optional<FrameEdge> edge;
    };
    const Case cases[] = {
        {550, 360, std::nullopt},     // the page
        {4, 4, std::nullopt},         // just inside the border
        {1095, 715, std::nullopt},    // just inside, bottom right
        {0, 0, FrameEdge::north_west},
        {15, 2, FrameEdge::north_west},  // along the top, still near the corner
        {2, 15, FrameEdge::north_west},
        {16, 2, FrameEdge::north},
        {550, 0, FrameEdge::north},
        {1099, 0, FrameEdge::north_east},
        {1097, 300, FrameEdge::east},
        {0, 300, FrameEdge::west},
        {3, 719, FrameEdge::south_west},
        {550, 716, FrameEdge::south},
        {1099, 719, FrameEdge::south_east},
        {1084, 717, FrameEdge::south_east},
        {1096, 704, FrameEdge::south_east},
        {-1, 300, std::nullopt},      // outside the window
        {1100, 300, std::nullopt},
        {550, 720, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame_edge_at(c.x, c.y, 1100, 720), c.edge) << c.x << "," << c.y;
    }
}

TEST(FrameEdgeAt, ASmallWindowStillHasItsEdges) {
    // Narrower than two corners: the corners meet, and every border point is one of them.
    EXPECT_EQ(frame_edge_at(10, 0, 20, 20), FrameEdge::north_west);
    EXPECT_EQ(frame_edge_at(19, 10, 20, 20), FrameEdge::north_east);
    EXPECT_EQ(frame_edge_at(10, 10, 20, 20), std::nullopt);
}

TEST(DoublePress, PairsTwoCloseQuickPressesAndStartsOverAfterAPair) {
    using namespace std::chrono_literals;
    const auto t0 = std::chrono::steady_clock::time_point{} + 10s;
    struct Step {
        std::chrono::milliseconds at;
        int x, y;
        bool second;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a double press", {{0ms, 100, 10, false}, {250ms, 102, 11, true}}},
        {"too slow", {{0ms, 100, 10, false}, {401ms, 100, 10, false}}},
        {"exactly in time", {{0ms, 100, 10, false}, {400ms, 100, 10, true}}},
        {"too far", {{0ms, 100, 10, false}, {100ms, 106, 10, false}}},
        {"a third press starts over", {{0ms, 100, 10, false}, {100ms, 100, 10, true}, {200ms, 100, 10, false}}},
        {"a slow press pairs with the next",
         {{0ms, 100, 10, false}, {500ms, 300, 10, false}, {700ms, 301, 12, true}}},
    };
    for (const Case& c : cases) {
        DoublePress presses(400ms, 5);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_EQ(presses.press(t0 + s.at, s.x, s.y), s.second) << c.name << ", press " << i + 1;
        }
    }
    DoublePress cleared(400ms, 5);
    EXPECT_FALSE(cleared.press(t0, 100, 10));
    cleared.clear();
    EXPECT_FALSE(cleared.press(t0 + 100ms, 100, 10)) << "a cleared press pairs with nothing";
}

}  // namespace
}  // namespace orvane::platform
