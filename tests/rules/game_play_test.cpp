// The play mechanics as the rules play them: ball motion, paddles and the
// computer, collisions, rockets and stars. Paddles are steered by tick
// records as a match feeds them; what is heard is read from the events
// raised. Where a rule draws random numbers, the tables give the draws it
// will get (a scripted stream) and what a player sees come of them, and
// count the draws taken.
#include "rules_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A fixed seed makes the tests that use the real generator draw the same numbers on each run, so a
// failure can be repeated. The starfield test also runs with the two seeds after it.
const unsigned SEED = 4711;

// The rules work on globals (ball, pl, rocket, stars, rng, events, game_mode, cur_ball), so a test
// sets those, calls one rule and reads them back. SetUp runs once per test, not once per table
// row. A loop over cases must therefore set again whatever its rule reads or the row before it
// changed, such as the event count, lives or rocket slots.
class PlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_rules_state();
        // Owner 0 means player 1, so a slot filled with zeros would count as a rocket in flight.
        // Clearing sets the owners to -1, which marks the slots free.
        clear_rockets();
        // Tests that do not script their draws, such as the one for the uncarried ball, take them
        // from this stream.
        seed_random(&rng, SEED);
        // The paddle columns. Tests that set only a paddle's y rely on these two values.
        pl[0].x = 10;
        pl[1].x = 310;
    }
};

// ---------------------------------------------------------------- balls

TEST_F(PlayTest, BallSteps)
{
    // In the end sequence (mode 3) a ball that leaves comes back the same
    // way, but costs no life and makes no sound.
    enum { STAYS, LOST_LEFT, LOST_RIGHT, LEAVES_LEFT, LEAVES_RIGHT };
    // Bit 0 of dir means right and bit 1 means down, so 0 is up-left and 3 is down-right. A ball
    // may stand on 5 or 315 across and on 5 or 190 down; the edge rule applies only when a step
    // ends beyond them. From y 7 at speed 2 it reaches 5 and flies on. From y 6 at speed 3 it
    // would reach 3, so it ends at 6 with the down bit flipped, dir 1 to 3, while x still moves to
    // 103.
    const struct {
        const char *what;
        int mode, x, y, dir, speed;
        int fate, x2, y2, dir2;  // x2, y2, dir2 only for a ball that stays
    } cases[] = {
        {"up-left", 1, 100, 100, 0, 2, STAYS, 98, 98, 0},
        {"up-right", 1, 100, 100, 1, 3, STAYS, 103, 97, 1},
        {"down-left", 1, 100, 100, 2, 2, STAYS, 98, 102, 2},
        {"down-right", 1, 100, 100, 3, 3, STAYS, 103, 103, 3},
        {"reaches x 5", 1, 7, 100, 0, 2, STAYS, 5, 98, 0},
        {"reaches x 315", 1, 313, 100, 3, 2, STAYS, 315, 102, 3},
        {"reaches y 5", 1, 100, 7, 1, 2, STAYS, 102, 5, 1},
        {"reaches y 190", 1, 100, 188, 2, 2, STAYS, 98, 190, 2},
        {"top bounce", 1, 100, 6, 1, 3, STAYS, 103, 6, 3},
        {"top bounce left", 1, 100, 6, 0, 3, STAYS, 97, 6, 2},
        {"bottom bounce", 1, 100, 189, 2, 2, STAYS, 98, 189, 0},
        {"bottom bounce right", 1, 100, 189, 3, 2, STAYS, 102, 189, 1},
        {"lost left", 1, 6, 100, 0, 2, LOST_LEFT, 0, 0, 0},
        {"lost left at speed 3", 2, 7, 100, 2, 3, LOST_LEFT, 0, 0, 0},
        {"lost right", 1, 314, 100, 1, 2, LOST_RIGHT, 0, 0, 0},
        {"lost in a corner", 2, 6, 6, 0, 2, LOST_LEFT, 0, 0, 0},
        {"leaves left in the end sequence", 3, 6, 100, 0, 2, LEAVES_LEFT, 0, 0, 0},
        {"leaves right in the end sequence", 3, 314, 100, 3, 3, LEAVES_RIGHT, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        events.count = 0;
        game_mode = c.mode;
        pl[0].lives = 4;
        pl[1].lives = 4;
        // Zeroed so that the check at the end of the loop can tell whether moving ball 0 touched
        // its neighbour.
        ball[1] = Object{};
        // The fields are filled in the order x, y, dir, lives, rockets, rocket_delay, speed,
        // pl_owner. The same order holds for the players, rockets and stars built this way below.
        ball[0] = Object{c.x, c.y, c.dir, 0, 0, 0, c.speed, 0};
        // A lost ball's three draws put it at (130, 50) heading down-left.
        rng = scripted_draws({130, 50, 2});
        // Copied after the script is loaded and before the move, so that the number of draws taken
        // between the two states is what this one move used.
        const Random before = rng;
        move_ball(0);
        if (c.fate == STAYS) {
            EXPECT_EQ(ball[0].x, c.x2);
            EXPECT_EQ(ball[0].y, c.y2);
            EXPECT_EQ(ball[0].dir, c.dir2);
            EXPECT_EQ(sounds_raised(), Sounds{});
            EXPECT_EQ(pl[0].lives, 4);
            EXPECT_EQ(pl[1].lives, 4);
            EXPECT_EQ(draws_between(before, rng), 0);
        } else {
            EXPECT_EQ(ball[0].x, 130);
            EXPECT_EQ(ball[0].y, 50);
            EXPECT_EQ(ball[0].dir, 2);
            // Re-entry redraws place and direction but keeps the speed the ball was lost with.
            EXPECT_EQ(ball[0].speed, c.speed);
            EXPECT_EQ(draws_between(before, rng), 3);
            // The loss is heard where the step took the ball, past the edge and before it is put
            // back: from x 6 at speed 2 the sound is at 4, not at the new column 130.
            int out_x = c.fate == LOST_LEFT ? c.x - c.speed : c.x + c.speed;
            if (c.fate == LOST_LEFT || c.fate == LOST_RIGHT)
                EXPECT_EQ(sounds_raised(), (Sounds{{SND_BALL_LOST, out_x}}));
            else
                EXPECT_EQ(sounds_raised(), Sounds{});
            EXPECT_EQ(pl[0].lives, c.fate == LOST_LEFT ? 3 : 4);
            EXPECT_EQ(pl[1].lives, c.fate == LOST_RIGHT ? 3 : 4);
        }
        EXPECT_EQ(ball[1].x, 0) << "only the given ball moves";
    }
}

// Where a lost ball comes back: its column from the first draw, held to
// 100..150; its height from the second, 0..189; its direction from the third.
TEST_F(PlayTest, LostBallReentersFromThreeDrawsInTheOrderColumnHeightDirection)
{
    // The rows follow from remainders: the column is the draw modulo 320, then held to 100..150;
    // the height is the draw modulo 190; the direction is the draw modulo 4. So draws 125, 379, 7
    // give column 125, height 189 and direction 3. In the last row 127, 97 and 3 are the
    // remainders of 2147483647, which is RAND_MAX with glibc.
    const struct {
        int draw_x, draw_y, draw_dir;
        int x, y, dir;
    } cases[] = {
        {0, 0, 0, 100, 0, 0},
        {99, 189, 3, 100, 189, 3},
        {100, 190, 4, 100, 0, 0},
        {101, 17, 1, 101, 17, 1},
        {125, 379, 7, 125, 189, 3},
        {150, 5, 2, 150, 5, 2},
        {151, 6, 1, 150, 6, 1},
        {319, 44, 6, 150, 44, 2},
        {320, 1, 1, 100, 1, 1},         // a full turn of the columns: 0
        {470, 2, 2, 150, 2, 2},         // 150 again
        {421, 3, 3, 101, 3, 3},
        {RAND_MAX, RAND_MAX, RAND_MAX, 127, 97, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "draws " << c.draw_x << ", " << c.draw_y << ", " << c.draw_dir);
        game_mode = 1;
        pl[0].lives = pl[1].lives = 4;
        // From x 6 heading left at speed 2 the ball reaches 4, one short of the limit, so this
        // single move loses it on player 1's side and takes the three draws.
        ball[0] = Object{6, 100, 0, 0, 0, 0, 2, 0};
        rng = scripted_draws({c.draw_x, c.draw_y, c.draw_dir});
        const Random before = rng;
        move_ball(0);
        EXPECT_EQ(ball[0].x, c.x);
        EXPECT_EQ(ball[0].y, c.y);
        EXPECT_EQ(ball[0].dir, c.dir);
        EXPECT_EQ(ball[0].speed, 2);
        EXPECT_EQ(pl[0].lives, 3);
        EXPECT_EQ(draws_between(before, rng), 3);
    }
}

// A ball can re-enter at a height from 0 to 4, inside the bounce zone. Starting at y 2 and heading
// down, the first step reaches only 4, which counts as a bounce: the ball ends at 6 but is turned
// up. The second step heads for 4, ends at 6 again and is turned down. The third runs free to 8.
TEST_F(PlayTest, LowBallNeedsThreeStepsToGetClearOfTheTop)
{
    game_mode = 1;
    ball[0] = Object{100, 2, 3, 0, 0, 0, 2, 0};
    const int expected[][2] = {{6, 1}, {6, 3}, {8, 3}};  // y and dir after each step
    for (const auto &e : expected) {
        move_ball(0);
        EXPECT_EQ(ball[0].y, e[0]);
        EXPECT_EQ(ball[0].dir, e[1]);
    }
}

TEST_F(PlayTest, ReenteredBallsStayInTheirRanges)
{
    // Of every 320 column draws, 170 end at 150 and 101 at 100: all three
    // kinds of outcome turn up within a few hundred losses.
    game_mode = 3;
    seed_random(&rng, SEED);
    int at_100 = 0, at_150 = 0, between = 0;
    // Mode 3 charges no life for a loss, so 500 losses in a row leave the players' lives out of
    // it. The ball is put back beside the left edge in each round, which makes each move a loss.
    for (int n = 0; n < 500; n++) {
        ball[0] = Object{6, 100, 0, 0, 0, 0, 2, 0};
        move_ball(0);
        const Object &b = ball[0];
        ASSERT_GE(b.x, 100);
        ASSERT_LE(b.x, 150);
        ASSERT_GE(b.y, 0);
        ASSERT_LE(b.y, 189);
        ASSERT_GE(b.dir, 0);
        ASSERT_LE(b.dir, 3);
        at_100 += b.x == 100;
        at_150 += b.x == 150;
        between += b.x > 100 && b.x < 150;
    }
    // The 320 column remainders split into 101 that end at 100 (0 to 100), 49 that stay between
    // (101 to 149) and 170 that end at 150 (150 to 319). In 500 losses that is about 158, 77 and
    // 266, far enough apart for the order of the two ends to hold.
    EXPECT_GT(at_100, 0);
    EXPECT_GT(at_150, at_100);
    EXPECT_GT(between, 0);
}

// ---------------------------------------------------------------- paddles

TEST_F(PlayTest, TickRecordsSteerThePaddles)
{
    const int UP = TICK_UP, DOWN = TICK_DOWN;
    // A paddle moves 3 a tick, and the limit is tested on the place it starts from, not on where
    // it lands. Up needs y above 0 and down needs y below 180, so from 1 it goes to -2 and from
    // 179 to 182, and there it stops. Up is tried first and down only when up did not move the
    // paddle, which is why holding both at y 0 gives 3.
    const struct {
        const char *what;
        int mode, left, right;  // what each side holds
        int y0, y1, want0, want1;
    } cases[] = {
        {"nothing held", 2, 0, 0, 100, 100, 100, 100},
        {"left up", 2, UP, 0, 100, 100, 97, 100},
        {"left down", 2, DOWN, 0, 100, 100, 103, 100},
        {"left up and down: up wins", 2, UP | DOWN, 0, 100, 100, 97, 100},
        {"left up and down at the top: down", 2, UP | DOWN, 0, 0, 100, 3, 100},
        {"left up from 1 goes to -2", 2, UP, 0, 1, 100, -2, 100},
        {"left up at -2 stays", 2, UP, 0, -2, 100, -2, 100},
        {"left down from 179 goes to 182", 2, DOWN, 0, 179, 100, 182, 100},
        {"left down at 180 stays", 2, DOWN, 0, 180, 100, 180, 100},
        {"right up", 2, 0, UP, 50, 100, 50, 97},
        {"right down", 2, 0, DOWN, 50, 100, 50, 103},
        {"right up and down at the top", 2, 0, UP | DOWN, 50, 0, 50, 3},
        {"right down from 179", 2, 0, DOWN, 50, 179, 50, 182},
        {"right up at -2 stays", 2, 0, UP, 50, -2, 50, -2},
        {"both sides at once", 2, DOWN, UP, 50, 60, 53, 57},
        {"the right side's record does nothing against the computer", 1, 0, UP | DOWN, 50, 100, 50, 100},
        {"left up against the computer", 1, UP, 0, 50, 100, 47, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        game_mode = c.mode;
        cur_ball = 0;  // nothing for the computer to chase
        pl[0].y = c.y0;
        pl[1].y = c.y1;
        Tick_Input in = tick_input(c.left, c.right);
        get_input(&in);
        EXPECT_EQ(pl[0].y, c.want0);
        EXPECT_EQ(pl[1].y, c.want1);
    }
}

TEST_F(PlayTest, FiringNeedsStockAndAnEndedDelay)
{
    // A shot needs at least one rocket in stock and a delay of 0 or less; a delay of -1 counts as
    // ended. In a one-player game the right side's fire bit is ignored, because the computer
    // decides for that paddle.
    const struct {
        const char *what;
        int mode, side, rockets, delay;
        bool fires;
    } cases[] = {
        {"left, full stock", 2, 0, 3, 0, true},
        {"left, last rocket", 2, 0, 1, 0, true},
        {"left, negative delay", 2, 0, 2, -1, true},
        {"left, delay running", 2, 0, 3, 1, false},
        {"left, no stock", 2, 0, 0, 0, false},
        {"right", 2, 1, 3, 0, true},
        {"right, delay running", 2, 1, 3, 2, false},
        {"right, no stock", 2, 1, 0, 0, false},
        {"right against the computer", 1, 1, 3, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        events.count = 0;
        clear_rockets();
        game_mode = c.mode;
        cur_ball = 0;
        pl[0] = Object{10, 40, 0, 4, 3, 0, 0, 0};
        pl[1] = Object{310, 150, 0, 4, 3, 0, 0, 0};  // too far for the computer to fire
        // Only the tested side gets the row's stock and delay, and only that side holds fire
        // below. The other keeps a full stock, so a shot charged to the wrong side would show.
        pl[c.side].rockets = c.rockets;
        pl[c.side].rocket_delay = c.delay;
        Tick_Input in = c.side == 0 ? tick_input(TICK_FIRE) : tick_input(0, TICK_FIRE);
        get_input(&in);
        const Object &p = pl[c.side];
        if (c.fires) {
            // The rocket starts at the paddle's own position and takes the lowest free slot, here
            // 0 since the table was just cleared. Direction 3 flies right and 2 flies left.
            EXPECT_EQ(rocket[0].pl_owner, c.side);
            EXPECT_EQ(rocket[0].x, p.x);
            EXPECT_EQ(rocket[0].y, p.y);
            EXPECT_EQ(rocket[0].dir, c.side == 0 ? 3 : 2);
            EXPECT_EQ(p.rockets, c.rockets - 1);
            EXPECT_EQ(p.rocket_delay, 2);
            EXPECT_EQ(sounds_raised(), (Sounds{{SND_ROCKET_LAUNCH, c.side == 0 ? 10 : 310}}));
        } else {
            EXPECT_EQ(rocket[0].pl_owner, -1);
            EXPECT_EQ(p.rockets, c.rockets);
            // A refused shot leaves the delay as it was: get_input does not count it down.
            EXPECT_EQ(p.rocket_delay, c.delay);
            EXPECT_EQ(sounds_raised(), Sounds{});
        }
        // One tick with fire held launches one rocket, so the next slot must still be free.
        EXPECT_EQ(rocket[1].pl_owner, -1);
    }
}

TEST_F(PlayTest, HeldFireShootsThreeTimesWithPauses)
{
    game_mode = 2;
    cur_ball = 0;
    pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
    const Tick_Input fire = tick_input(TICK_FIRE);
    std::string shots;
    // Ten seconds of holding fire; the delay counts down at each second event.
    for (int second = 0; second < 10; second++) {
        // The digits are the stock after each call. The first shot leaves 2 and sets the delay to
        // 2; the countdown below makes it 1, so the second call is refused; it then reaches 0 and
        // the third call fires. The stock reads 2, 2, 1, 1, 0 and then stays at 0 for the
        // remaining calls.
        get_input(&fire);
        shots += std::to_string(pl[0].rockets);
        if (pl[0].rocket_delay > 0)
            pl[0].rocket_delay--;
    }
    EXPECT_EQ(shots, "2211000000");
}

TEST_F(PlayTest, FullRocketTableChargesNothing)
{
    game_mode = 2;
    cur_ball = 0;
    // Both owners are spread over the slots so that none is free. The heights 10 * r mark the
    // rockets, so one overwritten by a new launch would be noticed at the end of the test.
    for (int r = 0; r < NUM_ROCKETS; r++)
        rocket[r] = Object{160, 10 * r, 3, 0, 0, 0, 0, r % 2};
    pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
    pl[1] = Object{310, 100, 0, 4, 2, 0, 0, 0};
    Tick_Input in = tick_input(TICK_FIRE, TICK_FIRE);
    get_input(&in);
    // Stock, delay and sound belong to a launch that found a slot. If they were changed before the
    // slot search, a player would pay for a rocket that did not appear.
    EXPECT_EQ(pl[0].rockets, 3);
    EXPECT_EQ(pl[0].rocket_delay, 0);
    EXPECT_EQ(pl[1].rockets, 2);
    EXPECT_EQ(pl[1].rocket_delay, 0);
    EXPECT_EQ(sounds_raised(), Sounds{});
    for (int r = 0; r < NUM_ROCKETS; r++)
        EXPECT_EQ(rocket[r].y, 10 * r);
}

// The computer's paddle after one call, from balls and player 1's rockets.
TEST_F(PlayTest, ComputerChasesBallsAndRockets)
{
    struct Thing {
        int x, y, owner;  // owner -2 marks a ball
    };
    const int BALL = -2;
    // The computer looks at the balls in play in index order, then at the rockets, and stops at
    // the first one that makes it step. A ball counts beyond x 150, and player 1's rocket beyond x
    // 200. One that is level, or lies past the limit the paddle already stands at, does not end
    // the search: at y 180 the ball at 190 cannot pull it lower, so the next ball, at 50, takes it
    // to 177.
    const struct {
        const char *what;
        int cur_ball, y1;
        std::vector<Thing> things;
        int want;
    } cases[] = {
        {"nothing", 1, 100, {}, 100},
        {"ball below on its half", 1, 100, {{151, 150, BALL}}, 103},
        {"ball above on its half", 1, 100, {{151, 50, BALL}}, 97},
        {"ball at 150 is ignored", 1, 100, {{150, 150, BALL}}, 100},
        {"ball level", 1, 100, {{200, 100, BALL}}, 100},
        {"lower index wins", 2, 100, {{200, 150, BALL}, {200, 50, BALL}}, 103},
        {"level ball leaves the search open", 2, 100, {{200, 100, BALL}, {200, 50, BALL}}, 97},
        {"blocked at the bottom, later ball above", 2, 180, {{200, 190, BALL}, {200, 50, BALL}}, 177},
        {"blocked at the top, later ball below", 2, 0, {{200, -5, BALL}, {200, 50, BALL}}, 3},
        {"steps down from 179", 1, 179, {{200, 190, BALL}}, 182},
        {"balls not in play are ignored", 1, 100, {{100, 0, BALL}, {200, 150, BALL}}, 100},
        {"player 1's rocket past 200", 0, 100, {{201, 150, 0}}, 103},
        {"player 1's rocket above", 0, 100, {{250, 20, 0}}, 97},
        {"rocket at 200 is ignored", 0, 100, {{200, 150, 0}}, 100},
        {"own rocket is ignored", 0, 100, {{250, 150, 1}}, 100},
        {"free slot is ignored", 0, 100, {{250, 150, -1}}, 100},
        {"one step a tick: ball before rocket", 1, 100, {{200, 150, BALL}, {250, 20, 0}}, 103},
        {"ball ignored, rocket followed", 1, 100, {{120, 150, BALL}, {250, 20, 0}}, 97},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clear_rockets();
        // Balls a row does not name are parked at x 0, outside the computer's half, which also
        // removes those left by the row before.
        for (Object &b : ball)
            b = Object{0, 0, 0, 0, 0, 0, 2, 0};
        game_mode = 1;
        cur_ball = c.cur_ball;
        pl[0] = Object{10, 300, 0, 4, 3, 0, 0, 0};  // far from level: no shot
        pl[1] = Object{310, c.y1, 0, 4, 3, 0, 0, 0};
        int nb = 0, nr = 0;
        for (const Thing &t : c.things) {
            // Balls and rockets are counted apart, so both fill their tables from slot 0 in the
            // order the row lists them. A ball listed beyond cur_ball lands in a slot that is not
            // in play, as one row needs.
            if (t.owner == BALL) {
                ball[nb].x = t.x;
                ball[nb].y = t.y;
                nb++;
            } else {
                rocket[nr] = Object{t.x, t.y, 2, 0, 0, 0, 0, t.owner};
                nr++;
            }
        }
        // the computer drives its paddle whatever the right side's record holds
        Tick_Input in = tick_input(0, TICK_UP | TICK_DOWN);
        get_input(&in);
        EXPECT_EQ(pl[1].y, c.want);
    }
}

TEST_F(PlayTest, ComputerFiresWhenThePaddlesAreLevel)
{
    // Level means at most 10 apart, measured after both paddles have moved in this tick. With its
    // own step, 113 becomes 110 against 100 and it fires; with player 1's step, 100 becomes 97
    // against 87 and it fires. Before those steps both pairs were 13 apart.
    const struct {
        const char *what;
        int y0, y1, rockets, delay;
        bool left_up;  // the left side's record holds up
        int ball_y;    // -1: no ball on the computer's half
        bool fires;
    } cases[] = {
        {"level", 100, 100, 3, 0, false, -1, true},
        {"10 below", 100, 110, 3, 0, false, -1, true},
        {"10 above", 100, 90, 1, 0, false, -1, true},
        {"11 below", 100, 111, 3, 0, false, -1, false},
        {"11 above", 100, 89, 3, 0, false, -1, false},
        {"delay running", 100, 100, 3, 1, false, -1, false},
        {"no stock", 100, 100, 0, 0, false, -1, false},
        {"level after its own step", 100, 113, 3, 0, false, 0, true},
        {"level after player 1's step", 100, 87, 3, 0, true, -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        events.count = 0;
        clear_rockets();
        game_mode = 1;
        cur_ball = 1;
        // Without a ball to chase, ball 0 is put at x 100, on player 1's half, where the computer
        // ignores it. It stays in play, so the row still runs through the ball search.
        ball[0] = Object{c.ball_y < 0 ? 100 : 200, c.ball_y, 0, 0, 0, 0, 2, 0};
        pl[0] = Object{10, c.y0, 0, 4, 3, 0, 0, 0};
        pl[1] = Object{310, c.y1, 0, 4, c.rockets, c.delay, 0, 0};
        Tick_Input in = tick_input(c.left_up ? TICK_UP : 0);
        get_input(&in);
        if (c.fires) {
            EXPECT_EQ(rocket[0].pl_owner, 1);
            EXPECT_EQ(rocket[0].x, 310);
            // The launch height is the paddle's height after its step, 110 in the row that starts
            // at 113.
            EXPECT_EQ(rocket[0].y, pl[1].y);
            EXPECT_EQ(rocket[0].dir, 2);
            EXPECT_EQ(pl[1].rockets, c.rockets - 1);
            EXPECT_EQ(pl[1].rocket_delay, 2);
            EXPECT_EQ(sounds_raised(), (Sounds{{SND_ROCKET_LAUNCH, 310}}));
        } else {
            EXPECT_EQ(rocket[0].pl_owner, -1);
            EXPECT_EQ(pl[1].rockets, c.rockets);
            EXPECT_EQ(pl[1].rocket_delay, c.delay);
        }
    }
}

TEST_F(PlayTest, NoComputerInATwoPlayerGame)
{
    game_mode = 2;
    cur_ball = 1;
    // In a one-player game this ball would pull the right paddle down to 103, and with the paddles
    // 3 apart it would then fire. Both temptations are set so that staying still means the
    // computer did not run.
    ball[0] = Object{200, 150, 0, 0, 0, 0, 2, 0};
    pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
    pl[1] = Object{310, 100, 0, 4, 3, 0, 0, 0};
    Tick_Input in = tick_input();
    get_input(&in);
    EXPECT_EQ(pl[1].y, 100);
    EXPECT_EQ(rocket[0].pl_owner, -1);
}

// ---------------------------------------------------------------- collisions

TEST_F(PlayTest, RocketsAgainstPaddles)
{
    // Paddles at (10, 100) and (310, 100): boxes x 0..20 / 300..320, y 90..120.
    const struct {
        // Both box edges count as inside. A box reaches 10 to either side of the paddle's x, 10
        // above its y and 20 below it, so the rows try the four corners and then one pixel outside
        // each side.
        const char *what;
        int x, y, owner;
        int lost0, lost1;  // lives lost by each side
    } cases[] = {
        {"player 1's rocket in the right box", 310, 105, 0, 0, 1},
        {"top-left corner", 300, 90, 0, 0, 1},
        {"bottom-right corner", 320, 120, 0, 0, 1},
        {"top-right corner", 320, 90, 0, 0, 1},
        {"bottom-left corner", 300, 120, 0, 0, 1},
        {"left of the box", 299, 105, 0, 0, 0},
        {"right of the box", 321, 105, 0, 0, 0},
        {"above the box", 310, 89, 0, 0, 0},
        {"below the box", 310, 121, 0, 0, 0},
        {"player 2's rocket in the left box", 0, 120, 1, 1, 0},
        {"own rocket", 310, 105, 1, 0, 0},
        {"free slot", 310, 105, -1, 0, 0},
        {"any negative owner is free", 10, 105, -3, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        events.count = 0;
        clear_rockets();
        cur_ball = 0;
        pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
        pl[1] = Object{310, 100, 0, 4, 3, 0, 0, 0};
        // Slot 4, with the slots before it free, shows that the search passes over free slots
        // instead of ending at the first one.
        rocket[4] = Object{c.x, c.y, c.owner == 0 ? 3 : 2, 0, 0, 0, 0, c.owner};
        check_collision();
        EXPECT_EQ(pl[0].lives, 4 - c.lost0);
        EXPECT_EQ(pl[1].lives, 4 - c.lost1);
        bool hit = c.lost0 + c.lost1 > 0;
        // A hit frees the slot by its owner alone; the position stays, as the next check shows. A
        // miss must keep the owner exactly, even the -3 of a free slot.
        EXPECT_EQ(rocket[4].pl_owner, hit ? -1 : c.owner);
        EXPECT_EQ(rocket[4].x, c.x);
        EXPECT_EQ(sounds_raised(), hit ? (Sounds{{SND_ROCKET_HIT, c.x}}) : Sounds{});
    }
}

TEST_F(PlayTest, TwoRocketsInOneBoxCostTwoLives)
{
    pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
    pl[1] = Object{310, 100, 0, 4, 3, 0, 0, 0};
    // Both rockets lie in the box x 300..320, y 90..120, in slots far apart. The scan must go on
    // after the first hit, or the second rocket would still be flying and only one life would be
    // gone.
    rocket[0] = Object{302, 95, 3, 0, 0, 0, 0, 0};
    rocket[5] = Object{306, 110, 3, 0, 0, 0, 0, 0};
    check_collision();
    EXPECT_EQ(pl[1].lives, 2);
    EXPECT_EQ(pl[0].lives, 4);
    EXPECT_EQ(rocket[0].pl_owner, -1);
    EXPECT_EQ(rocket[5].pl_owner, -1);
}

// A ball touching a paddle: speed by the height of the contact, sent back
// horizontally with a vertical part from one draw (even: up, odd: down),
// then carried clear with full steps.
TEST_F(PlayTest, BallsAgainstPaddles)
{
    // In the rows, d is the ball's y minus the paddle's y, and contact needs d from -10 to 20.
    // Below 0 the speed is kept and the ball is not carried. From 0 to 5 and from 15 to 20 the
    // speed becomes 3, and from 6 to 14 it becomes 2. For d 20 the ball leaves (310, 120) up-left
    // at speed 3 and passes x 307, 304 and 301 before 298 is outside the box, at y 108.
    const struct {
        const char *what;
        int side;            // paddle touched; both paddles stand at y 100
        int x, y, dir, speed;
        int draw;            // what the reversal draws
        int new_speed;       // 0: no contact
        int want_x, want_y, want_dir;  // where the ball ends up
    } cases[] = {
        {"d -11: no contact", 0, 15, 89, 0, 2, 0, 0, 0, 0, 0},
        {"d 21: no contact", 0, 15, 121, 0, 2, 0, 0, 0, 0, 0},
        {"x 21: no contact", 0, 21, 110, 0, 2, 0, 0, 0, 0, 0},
        {"x 299: no contact", 1, 299, 110, 1, 2, 0, 0, 0, 0, 0},
        {"d -10: speed kept, not carried", 0, 15, 90, 0, 2, 7, 2, 15, 90, 3},
        {"d -1: speed kept, not carried", 1, 305, 99, 3, 3, 4, 3, 305, 99, 0},
        {"d 0", 0, 15, 100, 2, 2, 1, 3, 21, 106, 3},
        {"d 5", 0, 15, 105, 0, 2, 2, 3, 21, 99, 1},
        {"d 6", 0, 15, 106, 0, 3, 3, 2, 21, 112, 3},
        {"d 14", 1, 305, 114, 1, 3, 0, 2, 299, 108, 0},
        {"d 15", 1, 305, 115, 3, 2, 5, 3, 299, 121, 2},
        {"d 20", 1, 310, 120, 3, 2, 8, 3, 298, 108, 0},
        {"right edge of the left box", 0, 20, 110, 0, 2, 9, 2, 22, 112, 3},
        {"left edge of the right box", 1, 300, 104, 3, 3, 6, 3, 297, 101, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        events.count = 0;
        game_mode = 1;
        cur_ball = 1;
        pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
        pl[1] = Object{310, 100, 0, 4, 3, 0, 0, 0};
        ball[0] = Object{c.x, c.y, c.dir, 0, 0, 0, c.speed, 0};
        // One scripted number is enough because a contact takes one draw, and the carrying steps
        // take none as long as the ball is not lost on the way.
        rng = scripted_draws({c.draw});
        const Random before = rng;
        check_collision();
        const Object &b = ball[0];
        // A new_speed of 0 marks a row without contact: the ball must be exactly as it was, with
        // no draw taken and no sound raised.
        if (c.new_speed == 0) {
            EXPECT_EQ(b.x, c.x);
            EXPECT_EQ(b.y, c.y);
            EXPECT_EQ(b.dir, c.dir);
            EXPECT_EQ(b.speed, c.speed);
            EXPECT_EQ(sounds_raised(), Sounds{});
            EXPECT_EQ(draws_between(before, rng), 0);
            continue;
        }
        EXPECT_EQ(b.speed, c.new_speed);
        EXPECT_EQ(b.x, c.want_x);
        EXPECT_EQ(b.y, c.want_y);
        EXPECT_EQ(b.dir, c.want_dir);
        EXPECT_EQ(draws_between(before, rng), 1);
        // No bounce or loss on the way: the paddle's sound alone.
        EXPECT_EQ(sounds_raised(), (Sounds{{SND_PADDLE, c.x}}));
        EXPECT_EQ(pl[0].lives, 4);
        EXPECT_EQ(pl[1].lives, 4);
    }
}

TEST_F(PlayTest, CarryingStopsAboveThePaddleTop)
{
    // d 1 gives speed 3; sent up, the ball is above the paddle after one step.
    cur_ball = 1;
    pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
    // The right paddle is moved far down so that the left one alone can be touched.
    pl[1] = Object{310, 300, 0, 4, 3, 0, 0, 0};
    // From (15, 101) the first step up-right at speed 3 reaches (18, 98). There d is -2, which
    // ends the carrying although x 18 still lies within the box's 0..20.
    ball[0] = Object{15, 101, 2, 0, 0, 0, 2, 0};
    rng = scripted_draws({0});
    check_collision();
    EXPECT_EQ(ball[0].dir, 1);
    EXPECT_EQ(ball[0].speed, 3);
    EXPECT_EQ(ball[0].x, 18);  // still inside the column
    EXPECT_EQ(ball[0].y, 98);
}

TEST_F(PlayTest, BallTurnedBackBehindThePaddleIsLostAtOnce)
{
    // Inside the left box but heading right: turned left and carried out.
    // The reversal's draw comes first, then the re-entry's three.
    game_mode = 1;
    cur_ball = 1;
    pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
    pl[1] = Object{310, 100, 0, 4, 3, 0, 0, 0};
    // The reversal flips the horizontal direction whichever paddle is touched, so a ball inside
    // the left box that heads right is sent left. With d 10 its speed is 2, and the odd first draw
    // sends it down. One step takes it from x 5 to 3, beyond the left limit of 5, so it is lost
    // there and placed at (130, 60) by the other three draws.
    ball[0] = Object{5, 110, 1, 0, 0, 0, 2, 0};
    rng = scripted_draws({1, 130, 60, 3});
    const Random before = rng;
    check_collision();
    EXPECT_EQ(pl[0].lives, 3);
    EXPECT_EQ(pl[1].lives, 4);
    EXPECT_EQ(ball[0].x, 130);
    EXPECT_EQ(ball[0].y, 60);
    EXPECT_EQ(ball[0].dir, 3);
    EXPECT_EQ(draws_between(before, rng), 4);
    // The order matters: the paddle is heard where it was touched, then the loss where the ball
    // went out.
    EXPECT_EQ(sounds_raised(), (Sounds{{SND_PADDLE, 5}, {SND_BALL_LOST, 3}}));
}

TEST_F(PlayTest, BallsOutOfPlayAreNotTested)
{
    // Balls 0 and 1 are in play but stand in mid-field, where they touch nothing. Balls 2 and 3
    // stand inside the paddle boxes with indexes at or past cur_ball, so any sound or turn would
    // come from testing a ball that is not in play.
    cur_ball = 2;
    pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
    pl[1] = Object{310, 100, 0, 4, 3, 0, 0, 0};
    ball[0] = Object{160, 100, 0, 0, 0, 0, 2, 0};
    ball[1] = Object{160, 100, 0, 0, 0, 0, 2, 0};
    ball[2] = Object{15, 110, 0, 0, 0, 0, 2, 0};
    ball[3] = Object{305, 110, 1, 0, 0, 0, 2, 0};
    check_collision();
    EXPECT_EQ(ball[2].x, 15);
    EXPECT_EQ(ball[2].dir, 0);
    EXPECT_EQ(ball[3].x, 305);
    EXPECT_EQ(ball[3].dir, 1);
    EXPECT_EQ(sounds_raised(), Sounds{});
}

TEST_F(PlayTest, UncarriedBallIsTouchedAgainNextTick)
{
    cur_ball = 1;
    pl[0] = Object{10, 100, 0, 4, 3, 0, 0, 0};
    pl[1] = Object{310, 300, 0, 4, 3, 0, 0, 0};
    // With d -8 the ball is turned but not carried, so it is still in the box when the second call
    // comes, with no move in between.
    ball[0] = Object{15, 92, 0, 0, 0, 0, 2, 0};  // d -8
    check_collision();
    // The vertical part comes from the seeded stream, so only the horizontal half is checked: 1
    // and 3 head right after the first touch, 0 and 2 head left again after the second.
    EXPECT_TRUE(ball[0].dir == 1 || ball[0].dir == 3);
    check_collision();
    EXPECT_TRUE(ball[0].dir == 0 || ball[0].dir == 2);
    EXPECT_EQ(sounds_raised(), (Sounds{{SND_PADDLE, 15}, {SND_PADDLE, 15}}));
    EXPECT_EQ(ball[0].x, 15);
}


// ---------------------------------------------------------------- rockets

TEST_F(PlayTest, RocketSlotsFillFromTheLowestFree)
{
    // Each slot gets its own number in the fields, so that a clear that wrote more than the owner
    // would be seen.
    for (int r = 0; r < NUM_ROCKETS; r++)
        rocket[r] = Object{r, r, 3, r, r, r, r, 1};
    clear_rockets();
    for (int r = 0; r < NUM_ROCKETS; r++) {
        EXPECT_EQ(rocket[r].pl_owner, -1);
        EXPECT_EQ(rocket[r].x, r) << "freeing writes only the owner";
        EXPECT_EQ(rocket[r].lives, r);
    }

    // A result of 0 means the rocket was placed and 1 that the table was full. These four calls
    // fill slots 0 to 3.
    EXPECT_EQ(spawn_rocket(0, 10, 50, 3), 0);
    EXPECT_EQ(spawn_rocket(1, 310, 60, 2), 0);
    EXPECT_EQ(spawn_rocket(0, 10, 70, 3), 0);
    EXPECT_EQ(spawn_rocket(1, 310, 80, 2), 0);
    rocket[2].pl_owner = -1;
    // Slot 5 was free already; it gets another negative owner. The next three launches must then
    // take 2, 4 and 5 in that order, refilling the gap before going on to fresh slots.
    rocket[5].pl_owner = -7;
    EXPECT_EQ(spawn_rocket(1, 310, 90, 2), 0);
    EXPECT_EQ(rocket[2].pl_owner, 1);
    EXPECT_EQ(rocket[2].x, 310);
    EXPECT_EQ(rocket[2].y, 90);
    EXPECT_EQ(rocket[2].dir, 2);
    EXPECT_EQ(spawn_rocket(0, 10, 100, 3), 0);
    EXPECT_EQ(rocket[4].y, 100);
    EXPECT_EQ(spawn_rocket(0, 10, 110, 3), 0);
    EXPECT_EQ(rocket[5].pl_owner, 0) << "a negative owner marks a free slot";

    // Slots 0 to 5 are taken by now, so this fills the rest of the table.
    for (int r = 6; r < NUM_ROCKETS; r++)
        EXPECT_EQ(spawn_rocket(1, 310, 120 + r, 2), 0);
    Object before[NUM_ROCKETS];
    std::memcpy(before, rocket, sizeof rocket);
    // The copy taken just before is compared as a whole, so a refused launch may not change any
    // field of any slot.
    EXPECT_EQ(spawn_rocket(0, 10, 5, 3), 1);
    EXPECT_EQ(std::memcmp(before, rocket, sizeof rocket), 0);
}

TEST_F(PlayTest, RocketsFlyFourPixelsAndLeaveBeyondTheEdges)
{
    // A rocket is freed when its new x is below 0 or above 320, so 316 may land on 320 and stay,
    // while 317 reaches 321 and goes. The x beyond the edge is kept in the freed slot. The height
    // does not change in flight.
    const struct {
        int x, dir, owner;
        int want_x;
        bool freed;
    } cases[] = {
        {100, 3, 0, 104, false},
        {100, 2, 1, 96, false},
        {316, 3, 0, 320, false},
        {317, 3, 0, 321, true},
        {4, 2, 1, 0, false},
        {3, 2, 1, -1, true},
        {100, 5, 0, 100, false},  // no direction, no motion
        {100, 3, -1, 100, false}, // free slot stays where it was
    };
    for (const auto &c : cases) {
        clear_rockets();
        rocket[3] = Object{c.x, 77, c.dir, 0, 0, 0, 0, c.owner};
        move_rockets();
        EXPECT_EQ(rocket[3].x, c.want_x) << c.x << " dir " << c.dir;
        EXPECT_EQ(rocket[3].y, 77);
        EXPECT_EQ(rocket[3].pl_owner, c.freed ? -1 : c.owner) << c.x << " dir " << c.dir;
    }
}

TEST_F(PlayTest, UnhinderedRocketsLastSeventyEightMoves)
{
    spawn_rocket(0, 10, 50, 3);
    spawn_rocket(1, 310, 60, 2);
    int moves = 0;
    // The limit of 1000 ends the loop should the rocket not leave, so that the test fails instead
    // of hanging.
    while (rocket[0].pl_owner >= 0 && moves < 1000) {
        EXPECT_EQ(rocket[1].pl_owner, 1);
        move_rockets();
        moves++;
    }
    // From x 10, 77 moves of 4 reach 318 and the 78th reaches 322, past 320. From 310 the same 77
    // moves reach 2 and the 78th reaches -2. Both sides' rockets thus last equally long, and the
    // check inside the loop holds until that last move.
    EXPECT_EQ(moves, 78);
    EXPECT_EQ(rocket[0].x, 322);
    EXPECT_EQ(rocket[1].x, -2);
    EXPECT_EQ(rocket[1].pl_owner, -1);
}

// ---------------------------------------------------------------- stars


// The field's one direction is drawn first, then each star's x, y and speed
// in turn (a speed draw of 0 becomes 1): 301 draws in all.
TEST_F(PlayTest, StarfieldDrawsDirectionThenEachStar)
{
    for (unsigned seed : {SEED, SEED + 1, SEED + 2}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        seed_random(&rng, seed);
        // A copy made before the call replays the same draws. Taken afterwards, it would start
        // where rand_stars stopped.
        Random r = rng;
        rand_stars();
        int rdir = next_random(&r) % 4;
        for (int s = 0; s < NUM_STARS; s++) {
            int x = next_random(&r) % 320;
            int y = next_random(&r) % 200;
            int speed = next_random(&r) % 4;
            ASSERT_EQ(stars[s].x, x) << s;
            ASSERT_EQ(stars[s].y, y) << s;
            ASSERT_EQ(stars[s].dir, rdir) << s;
            ASSERT_EQ(stars[s].speed, speed == 0 ? 1 : speed) << s;
        }
        // Both generators must have reached the same point. Matching stars alone would not show an
        // extra draw at the end, which would shift whatever is drawn next.
        EXPECT_EQ(draws_between(r, rng), 0) << "301 draws in all";
    }
}

// One star moved over a field whose other stars drift without wrapping: a
// wrap takes one draw for its new place along the edge, a drift none.
TEST_F(PlayTest, StarsDriftAndWrap)
{
    // Stars use other directions than balls: 0 up, 1 down, 2 left, 3 right. A star may stand on
    // 320 or 200, just off screen, and wraps when a step goes beyond that or below 0. It then
    // enters at the opposite edge, at 0 or at 319 across and 199 down, and the draw modulo 200 or
    // 320 gives its place along that edge: 457 gives y 57 and 777 gives x 137.
    const struct {
        const char *what;
        int dir, speed, x, y;
        int draw;  // what a wrap draws
        int want_x, want_y;
        bool wraps;
    } cases[] = {
        {"up", 0, 2, 50, 60, 5, 50, 58, false},
        {"down", 1, 3, 50, 60, 5, 50, 63, false},
        {"left", 2, 1, 50, 60, 5, 49, 60, false},
        {"right", 3, 2, 50, 60, 5, 52, 60, false},
        {"right to 320 stays off screen", 3, 1, 319, 60, 5, 320, 60, false},
        {"right from 320 wraps", 3, 1, 320, 60, 457, 0, 57, true},
        {"right from 318 at speed 3 wraps", 3, 3, 318, 60, 199, 0, 199, true},
        {"left from 0 wraps", 2, 1, 0, 60, 200, 319, 0, true},
        {"left to 0 stays", 2, 2, 2, 60, 5, 0, 60, false},
        {"down to 200 stays off screen", 1, 2, 50, 198, 5, 50, 200, false},
        {"down from 199 wraps", 1, 2, 50, 199, 319, 319, 0, true},
        {"up past the top wraps", 0, 3, 50, 1, 777, 137, 199, true},
        {"up to 0 stays", 0, 1, 50, 1, 5, 50, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The other stars start in the middle at speed 1, so one step cannot wrap them, and any
        // draw counted below belongs to star 0.
        for (Object &s : stars)
            s = Object{160, 100, c.dir, 0, 0, 0, 1, 0};
        stars[0] = Object{c.x, c.y, c.dir, 0, 0, 0, c.speed, 0};
        rng = scripted_draws({c.draw});
        const Random before = rng;
        move_stars();
        EXPECT_EQ(stars[0].x, c.want_x);
        EXPECT_EQ(stars[0].y, c.want_y);
        EXPECT_EQ(draws_between(before, rng), c.wraps ? 1 : 0);
        EXPECT_EQ(stars[0].speed, c.speed);
        // Star 1 shows that the whole field moves, not just the first star: one pixel sideways for
        // directions 2 and 3, and an unchanged x when the drift is vertical.
        EXPECT_EQ(stars[1].x, c.dir == 2 ? 159 : (c.dir == 3 ? 161 : 160));
    }
}

}  // namespace
