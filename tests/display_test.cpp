// The display's arithmetic: which scale a desktop gets, and which game row
// each row of the enlarged picture shows.
#include "display.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ScaleCase {
    int w, h;
    int fullscreen, aspect, wanted;
    int scale;
};

// A window leaves room for decorations; fullscreen uses the whole desktop;
// the 4:3 look needs 240 rows per scale step; a wanted scale is kept when it
// fits and lowered to what fits when not; 10 is the most, 1 the least.
const ScaleCase scale_cases[] = {
    {640, 480, 0, 0, 0, 1},     {640, 480, 1, 0, 0, 2},
    {800, 600, 0, 0, 0, 2},     {800, 600, 1, 1, 0, 2},
    {1024, 768, 0, 0, 0, 3},    {1280, 720, 1, 0, 0, 3},
    {1280, 1024, 0, 0, 0, 3},   {1280, 1024, 1, 0, 0, 4},
    {1366, 768, 0, 0, 0, 3},    {1366, 768, 1, 1, 0, 3},
    {1920, 1080, 0, 0, 0, 5},   {1920, 1080, 1, 0, 0, 5},
    {1920, 1080, 0, 1, 0, 4},   {1920, 1080, 1, 1, 0, 4},
    {1920, 1200, 1, 1, 0, 5},   {2560, 1440, 0, 0, 0, 6},
    {2560, 1440, 1, 0, 0, 7},   {2560, 1440, 0, 1, 0, 5},
    {3840, 2160, 0, 0, 0, 10},  {3840, 2160, 1, 0, 0, 10},
    {3840, 2160, 0, 1, 0, 8},   {3840, 2160, 1, 1, 0, 9},
    // Wanted scales.
    {1920, 1080, 0, 0, 3, 3},   {1920, 1080, 0, 0, 1, 1},
    {1920, 1080, 0, 0, 8, 5},   {1920, 1080, 1, 1, 10, 4},
    {640, 480, 0, 0, 10, 1},    {3840, 2160, 1, 0, 10, 10},
    // Desktops too small even for 1x still get 1x.
    {320, 200, 0, 0, 0, 1},     {300, 180, 1, 1, 4, 1},
};

TEST(DisplayScale, LargestWholeScaleThatFits)
{
    for (const ScaleCase &c : scale_cases)
        EXPECT_EQ(c.scale, choose_scale(c.w, c.h, c.fullscreen, c.aspect, c.wanted))
            << c.w << "x" << c.h << (c.fullscreen ? " fullscreen" : " window")
            << (c.aspect ? " aspect" : "") << " wanted " << c.wanted;
}

TEST(DisplayScale, PictureHeightWithAndWithoutAspect)
{
    EXPECT_EQ(1000, picture_height(5, 0));
    EXPECT_EQ(1200, picture_height(5, 1));
    EXPECT_EQ(240, picture_height(1, 1));
    EXPECT_EQ(2400, picture_height(10, 1));
}

// At every scale the rows run through all 200 game rows in order. Without
// the 4:3 look each game row gets exactly `scale` rows; with it each gets
// the nearest whole number to 1.2 x scale, floor or ceiling, and its first
// row lies within one row of where it ideally starts (exactly 6 at 5x).
TEST(DisplayRows, EveryGameRowInOrderEvenlySpread)
{
    for (int aspect = 0; aspect <= 1; aspect++) {
        for (int scale = 1; scale <= DISPLAY_MAX_SCALE; scale++) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (aspect ? " aspect" : ""));
            int h = picture_height(scale, aspect);
            double ideal = (double)h / SCREEN_HEIGHT;
            int count[SCREEN_HEIGHT] = {};
            int first[SCREEN_HEIGHT];
            int prev = 0;
            for (int r = 0; r < h; r++) {
                int g = source_row(r, h);
                ASSERT_GE(g, prev) << "row " << r;
                ASSERT_LE(g, prev + 1) << "row " << r;
                ASSERT_LT(g, SCREEN_HEIGHT) << "row " << r;
                if (count[g]++ == 0)
                    first[g] = r;
                prev = g;
            }
            for (int g = 0; g < SCREEN_HEIGHT; g++) {
                ASSERT_GE(count[g], (int)std::floor(ideal)) << "game row " << g;
                ASSERT_LE(count[g], (int)std::ceil(ideal)) << "game row " << g;
                ASSERT_LE(std::fabs(first[g] - g * ideal), 1.0) << "game row " << g;
            }
            if (!aspect || scale == 5) {
                for (int g = 0; g < SCREEN_HEIGHT; g++)
                    ASSERT_EQ(first[g], g * (int)ideal) << "game row " << g;
            }
        }
    }
}

}  // namespace
