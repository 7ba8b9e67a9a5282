// The portrait screen inside windows of any shape.
#include "host/letterbox.h"

#include <gtest/gtest.h>

using tarvolo::host::Letterbox;

TEST(Letterbox, FitsThePortraitScreenCentredWithBars) {
    struct Case {
        int w, h;
        Letterbox want;
    } cases[] = {
        {480, 800, {0, 0, 480, 800}},
        {960, 800, {240, 0, 480, 800}},   // wide: bars left and right
        {480, 1000, {0, 100, 480, 800}},  // tall: bars above and below
        {960, 1600, {0, 0, 960, 1600}},   // doubled
        {240, 800, {0, 200, 240, 400}},
    };
    for (auto& c : cases) {
        Letterbox lb = Letterbox::fit(c.w, c.h);
        EXPECT_EQ(lb.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(lb.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(lb.width, c.want.width) << c.w << "x" << c.h;
        EXPECT_EQ(lb.height, c.want.height) << c.w << "x" << c.h;
    }
}

TEST(Letterbox, WindowPointsMapToScreenPointsAndBack) {
    Letterbox lb = Letterbox::fit(960, 1000);  // 600 x 1000 screen at x 180
    glm::vec2 screen = lb.toScreen({480, 500});
    EXPECT_FLOAT_EQ(screen.x, 240);
    EXPECT_FLOAT_EQ(screen.y, 400);
    glm::vec2 back = lb.toWindow(screen);
    EXPECT_FLOAT_EQ(back.x, 480);
    EXPECT_FLOAT_EQ(back.y, 500);
    // A press on a bar lands on the screen's edge.
    EXPECT_FLOAT_EQ(lb.toScreen({10, 500}).x, 0);
    EXPECT_FLOAT_EQ(lb.toScreen({950, 500}).x, 480);
}
