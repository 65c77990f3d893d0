// The volume bar of the options page, drawn on a memory bitmap with the
// real menu font from zelbrik.dat.
#include "screens.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

struct BarCase {
    int columns;
    std::vector<int> colours;
};

const BarCase bar_cases[] = {
    {1, {240}},
    {2, {240, 247}},
    {3, {240, 245, 250}},
    {5, {240, 243, 246, 249, 252}},
    {9, {240, 241, 243, 245, 246, 248, 250, 251, 253}},
    {15, {240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254}},
    {40, {240, 240, 240, 241, 241, 241, 242, 242, 243, 243, 243, 244, 244, 244,
          245, 245, 246, 246, 246, 247, 247, 247, 248, 248, 249, 249, 249, 250,
          250, 250, 251, 251, 252, 252, 252, 253, 253, 253, 254, 254}},
    {51, {240, 240, 240, 240, 241, 241, 241, 242, 242, 242, 242, 243, 243, 243,
          244, 244, 244, 244, 245, 245, 245, 246, 246, 246, 247, 247, 247, 247,
          248, 248, 248, 249, 249, 249, 249, 250, 250, 250, 251, 251, 251, 252,
          252, 252, 252, 253, 253, 253, 254, 254, 254}},
};

class ShadeBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        load_test_datafile();
        b = create_bitmap(320, 200);
        clear_to_color(b, 0);
        h = text_height(GFX_FONT(DAT_MENU_FONT));
    }
    void TearDown() override { destroy_bitmap(b); }

    BITMAP *b = nullptr;
    int h = 0;
};

// Every column is one colour from top to bottom, one text line high, and
// nothing is drawn around the bar.
TEST_F(ShadeBar, ColumnsFollowTheSinglePrecisionRamp)
{
    ASSERT_GT(h, 1);
    for (const BarCase &c : bar_cases) {
        SCOPED_TRACE(c.columns);
        ASSERT_EQ((int)c.colours.size(), c.columns);
        clear_to_color(b, 0);
        draw_shade_bar(b, 255, 240, 128, 50, c.columns);
        for (int i = 0; i < c.columns; i++) {
            for (int yy = 50; yy < 50 + h; yy++)
                ASSERT_EQ(getpixel(b, 128 + i, yy), c.colours[i]) << "column " << i << " row " << yy;
            EXPECT_EQ(getpixel(b, 128 + i, 49), 0);
            EXPECT_EQ(getpixel(b, 128 + i, 50 + h), 0);
        }
        EXPECT_EQ(getpixel(b, 127, 50), 0);
        EXPECT_EQ(getpixel(b, 128 + c.columns, 50), 0);
    }
}

TEST_F(ShadeBar, NoColumnsDrawNothing)
{
    for (int columns : {0, -1, -1000}) {
        draw_shade_bar(b, 255, 240, 128, 50, columns);
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(getpixel(b, x, 50), 0) << columns;
    }
}

// A length far beyond the buffer (an edited options file) returns at once,
// the bar running to the right edge.
TEST_F(ShadeBar, HugeLengthStopsAtTheRightEdge)
{
    auto start = std::chrono::steady_clock::now();
    draw_shade_bar(b, 255, 240, 128, 50, 2000000000);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(getpixel(b, 128, 50), 240);
    EXPECT_EQ(getpixel(b, 319, 50 + h - 1), 240);
    EXPECT_EQ(getpixel(b, 127, 50), 0);
}

// With a mode other than 0 the splash only resets the timing counters.
TEST(Splash, OtherModeOnlyResetsTheCounters)
{
    start_test_allegro();
    gspeed = 7;
    aspeed = 8;
    x_ = 9;
    zelbrik_intros(NULL, 1);
    EXPECT_EQ(gspeed, 0);
    EXPECT_EQ(aspeed.load(), 0);
    EXPECT_EQ(x_.load(), 0);
}

}  // namespace
