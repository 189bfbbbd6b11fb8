// The boxes a transparent page reports for a screen without a compositor, and the toolkit backend
// chosen for the session before the toolkit starts.
#include <gtest/gtest.h>

#include "platform/page_shape.hpp"

namespace orvane::platform {
namespace {

TEST(PageBoxes, RoundsOutwardsClipsAndLeavesOutEmptyBoxes) {
    // Boxes come in as x, y, width, height and go out as left, top, right, bottom, clipped to
    // 0..100. For the second box 1.5 and 2.5 round down to 1 and 2, while 1.5+3.2=4.7 and
    // 2.5+4.1=6.6 round up to 5 and 7. The last box would end at 140 and is cut to 100. Zero or
    // negative widths are dropped without failing the report.
    auto boxes = parse_page_boxes(R"({"boxes":[[10,20,30,40],[1.5,2.5,3.2,4.1],[-5,-5,10,10],[0,0,0,9],[5,5,-3,4],[90,90,50,50]]})",
                                  100);
    ASSERT_TRUE(boxes) << boxes.error();
    std::vector<ScreenRect> want{{10, 20, 40, 60}, {1, 2, 5, 7}, {0, 0, 5, 5}, {90, 90, 100, 100}};
    EXPECT_EQ(*boxes, want);
}

// An empty list is a valid answer and must stay distinct from a parse error.
TEST(PageBoxes, NoBoxesIsAnEmptyReport) {
    auto boxes = parse_page_boxes(R"({"boxes":[]})");
    ASSERT_TRUE(boxes);
    EXPECT_TRUE(boxes->empty());
}

TEST(PageBoxes, RefusesReportsOfAnotherForm) {
    std::string too_many = R"({"boxes":[)";
    // The inclusive bound makes one box more than the limit, each well formed, so only the count
    // can cause the refusal.
    for (std::size_t i = 0; i <= kMaxPageBoxes; ++i) too_many += (i ? ",[0,0,1,1]" : "[0,0,1,1]");
    too_many += "]}";
    for (std::string_view bad : {"", "{}", R"({"boxes":null})", R"({"boxes":{"x":1}})", R"({"boxes":[[1,2,3]]})",
                                 R"({"boxes":[[1,2,3,"4"]]})", R"({"boxes":[[1,2,3,4,5]]})", R"({"boxes":[7]})"}) {
        EXPECT_FALSE(parse_page_boxes(bad)) << bad;
    }
    EXPECT_FALSE(parse_page_boxes(too_many));
}

// Fixed answers in place of a real attempt to reach the X display.
bool answers() { return true; }
bool silent() { return false; }

TEST(DisplayBackend, WaylandSessionsRunOnXWaylandWhenAnXDisplayAnswers) {
    struct Case {
        const char* name;
        std::optional<std::string_view> wayland;
        std::optional<std::string_view> display;
        bool (*reachable)();
        DisplayBackend want;
    };
    // An unset or empty WAYLAND_DISPLAY leaves the toolkit free to choose, even when the X display
    // is silent. An unset or empty DISPLAY means Wayland even though the probe would answer.
    const Case cases[] = {
        {"X11 session", std::nullopt, ":0", &answers, DisplayBackend::any},
        {"empty WAYLAND_DISPLAY", "", ":0", &silent, DisplayBackend::any},
        {"Wayland with XWayland", "wayland-0", ":1", &answers, DisplayBackend::x11},
        {"Wayland, X display gone", "wayland-0", ":1", &silent, DisplayBackend::wayland},
        {"Wayland without DISPLAY", "wayland-0", std::nullopt, &answers, DisplayBackend::wayland},
        {"Wayland, empty DISPLAY", "wayland-0", "", &answers, DisplayBackend::wayland},
    };
    for (const Case& c : cases) {
        BackendChoice choice = choose_display_backend(c.wayland, c.display, c.reachable);
        EXPECT_EQ(choice.backend, c.want) << c.name;
        // Native Wayland is the outcome whose reason must tell the user what the overlay lacks.
        if (c.want == DisplayBackend::wayland) {
            EXPECT_NE(choice.reason.find("the overlay needs X11/XWayland"), std::string::npos) << c.name;
        }
    }
}

}  // namespace
}  // namespace orvane::platform
