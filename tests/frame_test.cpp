// The screens' paced loop, one pass at a time, with screens that count
// what the loop asks of them.
#include "frame.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

struct Calls {
    int enter, tick, frame;
};
Calls a, b;
int switch_on_tick;  // the tick of screen A that goes to B; 0 for none

extern const Screen screen_b;

void a_enter() { a.enter++; }
void a_tick()
{
    if (++a.tick == switch_on_tick)
        go_to_screen(&screen_b);
}
void a_frame() { a.frame++; }
void b_enter() { b.enter++; }
void b_frame() { b.frame++; }

const Screen screen_a = {a_enter, a_tick, a_frame};
const Screen screen_b = {b_enter, NULL, b_frame};
// Enters, and hands over at once, as the menu's fresh entry does.
const Screen screen_hop = {[] { go_to_screen(&screen_a); }, NULL, NULL};

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = b = Calls{};
        switch_on_tick = 0;
        gspeed = 0;
        aspeed = 0;
    }
};

// Each tick due runs once, however many came since the last pass, then
// one frame; a pass with no tick due runs only the frame.
TEST_F(FrameLoop, EveryTickDueOnceThenOneFrame)
{
    aspeed = 3;
    go_to_screen(&screen_a);
    ASSERT_EQ(run_frame(), 1);
    EXPECT_EQ(a.enter, 1);
    EXPECT_EQ(a.tick, 3);
    EXPECT_EQ(a.frame, 1);
    EXPECT_EQ(gspeed, 3);
    ASSERT_EQ(run_frame(), 1);
    EXPECT_EQ(a.enter, 1);
    EXPECT_EQ(a.tick, 3);
    EXPECT_EQ(a.frame, 2);
    aspeed = 4;
    run_frame();
    EXPECT_EQ(a.tick, 4);
    EXPECT_EQ(a.frame, 3);
}

// Once a screen has asked for the next, it gets no more calls: neither the
// ticks still due nor its frame. The next screen is entered on the next
// pass, and a screen without ticks leaves the counts alone.
TEST_F(FrameLoop, ASwitchEndsThePassOfTheScreenThatAskedForIt)
{
    switch_on_tick = 2;
    aspeed = 5;
    go_to_screen(&screen_a);
    run_frame();
    EXPECT_EQ(a.tick, 2);
    EXPECT_EQ(a.frame, 0);
    EXPECT_EQ(b.enter, 0);
    run_frame();
    EXPECT_EQ(b.enter, 1);
    EXPECT_EQ(b.frame, 1);
    EXPECT_EQ(a.tick, 2);
    EXPECT_EQ(gspeed, 2);
}

// A screen that hands over in its enter costs no pass; NULL ends the loop.
TEST_F(FrameLoop, HandOverOnEnterAndTheEnd)
{
    go_to_screen(&screen_hop);
    ASSERT_EQ(run_frame(), 1);
    EXPECT_EQ(a.enter, 1);
    EXPECT_EQ(a.frame, 1);
    go_to_screen(NULL);
    EXPECT_EQ(run_frame(), 0);
    EXPECT_EQ(a.frame, 1);
    EXPECT_EQ(run_frame(), 0);
}

}  // namespace
