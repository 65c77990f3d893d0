// The stepped fade, against the real clock: each look returns at once, the
// steps are Allegro's, and the last palette comes a beat after the last step.
#include "fade.h"
#include "clock.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(SteppedFade, StepsOnTheBeatWithoutBlocking)
{
    start_test_allegro();
    PALETTE white;
    for (int i = 0; i < PAL_SIZE; i++)
        white[i].r = white[i].g = white[i].b = 63;
    const int speed = 5;
    const long long beat = NS_PER_S / 70;
    static Fade f;
    begin_fade(&f, black_palette, white, speed);
    long long start = f.start, next = 0, end = 0;
    int last_level = -1;
    for (;;) {
        long long t0 = now_ns();
        int going = step_fade(&f, &next);
        ASSERT_LT(now_ns() - t0, 5000000LL) << "a look waited";
        PALETTE now;
        get_palette(now);
        if (!going) {
            end = now_ns();
            break;
        }
        // What is shown is one of Allegro's steps, never going back.
        int level = now[7].r;
        EXPECT_GE(level, last_level);
        last_level = level;
        ASSERT_LT(next - start, 60 * beat) << "the fade does not end";
        sleep_until(next);
    }
    PALETTE now;
    get_palette(now);
    EXPECT_EQ(now[7].r, 63);
    // Steps 0 to 25 (c = k * 5 / 2 < 64), the last palette at step 26,
    // 27 beats after the start.
    EXPECT_GE(end - start, 27 * beat);
    EXPECT_LT(last_level, 63);
    EXPECT_EQ(step_fade(&f, &next), 0);
}

}  // namespace
