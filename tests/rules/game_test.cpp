// The match as the rules play it: set-up, logic ticks fed by tick records,
// the sounds a tick raises, the loss test and the end sequence.
#include "rules_support.h"
#include "step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const unsigned SEED = 4711;

class MatchTest : public ::testing::Test {
protected:
    Match m{};

    void SetUp() override { reset_rules_state(); }

    // A match of the menu's choice flag, in play, in which side loser has
    // just lost: the loss test has started the end sequence.
    void lose_match(int flag, int loser, unsigned seed = SEED)
    {
        setup_match(&m, flag, seed);
        m.msg_flag = 2;
        pl[loser].lives = -1;
        check_loss(&m);
    }

    // One logic tick with what each side holds, and with or without a
    // second event.
    int tick(int left = 0, int right = 0, int second = 0)
    {
        Tick_Input in = tick_input(left, right, second);
        return run_tick(&m, &in);
    }

    int second_tick(int left = 0) { return tick(left, 0, 1); }
};

}  // namespace

// ---------------------------------------------------------------- set-up

TEST_F(MatchTest, SetUpGivesEveryMatchTheSameStart)
{
    setup_match(&m, 1, 77);
    const uint64_t first_start = hash_state(&m);

    // A decided match leaves all sorts of state behind.
    game_mode = 3;
    cur_ball = 4;
    rocket[4].pl_owner = 1;
    pl[0].lives = -3;
    m.msg_x = 200;
    m.pic_w = 30;
    m.sec_counter = 17;
    for (int i = 0; i < 500; i++)
        game_rand();

    setup_match(&m, 1, 77);
    EXPECT_EQ(hash_state(&m), first_start) << "the seed alone decides the start";

    EXPECT_EQ(game_mode, 2);
    EXPECT_EQ(cur_ball, 1);
    EXPECT_EQ(m.msg_flag, 0);
    EXPECT_EQ(m.sec_flag, 120);
    EXPECT_EQ(m.sec_counter, 0);
    EXPECT_EQ(m.v_dat, -1);
    EXPECT_EQ(m.msg_x, 0);
    EXPECT_EQ(m.pic_w, 0);
    for (const Object &r : rocket)
        EXPECT_EQ(r.pl_owner, -1);
    for (const Object &p : pl) {
        EXPECT_EQ(p.lives, 4);
        EXPECT_EQ(p.rockets, 3);
        EXPECT_EQ(p.rocket_delay, 0);
    }
    EXPECT_EQ(pl[0].x, 10);
    EXPECT_EQ(pl[1].x, 310);
    for (const Object &b : ball) {
        EXPECT_EQ(b.x, 150);
        EXPECT_EQ(b.speed, 2);
    }

    setup_match(&m, 0, 77);
    EXPECT_EQ(game_mode, 1);
    setup_match(&m, 1, 78);
    EXPECT_NE(hash_state(&m), first_start) << "another seed, another start";
}

// The draws of a match's start come in the order left paddle, right paddle,
// each ball's height and direction (a height held to 10..180), then the
// starfield's 301.
TEST_F(MatchTest, SetUpDrawsPaddlesThenBallsThenStars)
{
    const struct {
        std::vector<int> draws;
        int left, right;
        int ball_y[NUM_BALLS], ball_dir[NUM_BALLS];
    } cases[] = {
        {{179, 180, 5, 1, 200, 6, 181, 3, 100, 2}, 179, 0, {10, 10, 180, 100}, {1, 2, 3, 2}},
        {{0, 359, 9, 4, 10, 7, 180, 0, 399, 5}, 0, 179, {10, 10, 180, 180}, {0, 3, 0, 1}},
    };
    for (const auto &c : cases) {
        rng = scripted_draws(c.draws);
        const Random before = rng;
        reset_vars();
        EXPECT_EQ(pl[0].y, c.left);
        EXPECT_EQ(pl[1].y, c.right);
        for (int i = 0; i < NUM_BALLS; i++) {
            EXPECT_EQ(ball[i].y, c.ball_y[i]) << "ball " << i;
            EXPECT_EQ(ball[i].dir, c.ball_dir[i]) << "ball " << i;
        }
        EXPECT_EQ(draws_between(before, rng), 10);
    }

    for (unsigned seed : {0u, 77u, 2147483648u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        setup_match(&m, 1, seed);
        Random seeded;
        seed_random(&seeded, seed);
        EXPECT_EQ(draws_between(seeded, rng, 400), 311);
        Object dealt[NUM_STARS];
        std::memcpy(dealt, stars, sizeof stars);
        rng = seeded;
        reset_vars();
        rand_stars();
        EXPECT_EQ(std::memcmp(dealt, stars, sizeof stars), 0) << "the stars come from the 11th draw on";
    }
}

TEST_F(MatchTest, BallHeightsAreClampedToTenAndOneHundredEighty)
{
    bool saw_low = false, saw_high = false;
    for (int seed = 0; seed < 200; seed++) {
        seed_random(&rng, seed);
        reset_vars();
        for (const Object &b : ball) {
            ASSERT_GE(b.y, 10);
            ASSERT_LE(b.y, 180);
            saw_low |= b.y == 10;
            saw_high |= b.y == 180;
        }
    }
    EXPECT_TRUE(saw_low);
    EXPECT_TRUE(saw_high);
}

// ---------------------------------------------------------------- ticks

TEST_F(MatchTest, OnlyTheStarsMoveDuringTheCountdown)
{
    setup_match(&m, 0, 5);
    Object ball0 = ball[0], left = pl[0];
    Object star0 = stars[0];

    // The left side holds up all along.
    tick(TICK_UP);
    EXPECT_EQ(ball[0].x, ball0.x);
    EXPECT_EQ(pl[0].y, left.y);
    EXPECT_NE(stars[0].x * 1000 + stars[0].y, star0.x * 1000 + star0.y);

    second_tick(TICK_UP);
    EXPECT_EQ(m.msg_flag, 1);
    EXPECT_EQ(ball[0].x, ball0.x);
    EXPECT_EQ(pl[0].y, left.y);
    second_tick(TICK_UP);
    EXPECT_EQ(m.msg_flag, 2);
    EXPECT_EQ(pl[0].y, left.y);
    // Play starts with the tick after the one that ended the countdown.
    tick(TICK_UP);
    EXPECT_NE(ball[0].x, ball0.x);
    EXPECT_NE(pl[0].y, left.y);
}

TEST_F(MatchTest, SecondEventsCountDownTheRocketDelays)
{
    setup_match(&m, 1, SEED);
    pl[0].rocket_delay = 2;
    pl[1].rocket_delay = 0;
    tick();
    EXPECT_EQ(pl[0].rocket_delay, 2) << "a tick without a second event";
    second_tick();
    EXPECT_EQ(pl[0].rocket_delay, 1);
    EXPECT_EQ(pl[1].rocket_delay, 0);
}


// What is heard comes out of the tick as events, in the order the rules
// raise them, each from where it happens, and the tick's end after them.
TEST_F(MatchTest, ATicksSoundsAreRaisedInOrderAndEndWithTheTick)
{
    setup_match(&m, 1, SEED);
    tick(TICK_FIRE);
    EXPECT_EQ(sounds_raised(), (Sounds{{TICK_END, 0}})) << "the countdown holds the fire";

    m.msg_flag = 2;
    pl[0].y = 60;
    pl[1].y = 0;
    ball[0] = Object{314, 100, 1, 0, 0, 0, 2, 0};
    tick(TICK_FIRE);
    EXPECT_EQ(pl[1].lives, 3);
    EXPECT_EQ(sounds_raised(), (Sounds{{SND_ROCKET_LAUNCH, 10}, {SND_BALL_LOST, 316}, {TICK_END, 0}}));

    // The list holds MAX_EVENTS; what comes beyond is dropped.
    for (int i = 0; i < MAX_EVENTS + 5; i++)
        raise_sound(SND_PADDLE, i, 0);
    Sounds held = sounds_raised();
    ASSERT_EQ(held.size(), (size_t)MAX_EVENTS);
    EXPECT_EQ(held.back(), std::make_pair((int)SND_PADDLE, MAX_EVENTS - 1));
}

TEST_F(MatchTest, BallsJoinAtTheHundredTwentyFirstAndThenAfter151Seconds)
{
    setup_match(&m, 1, 3);
    Object set_up[NUM_BALLS];
    std::memcpy(set_up, ball, sizeof ball);
    std::vector<int> joined;
    for (int second = 1; second <= 600; second++) {
        int before = cur_ball;
        second_tick();
        if (cur_ball != before) {
            joined.push_back(second);
            // A joining ball starts from its set-up state.
            EXPECT_EQ(std::memcmp(&ball[before], &set_up[before], sizeof(Object)), 0);
        }
    }
    ASSERT_EQ(joined.size(), 2u) << "no fourth ball during play";
    EXPECT_EQ(joined[0], 121);
    EXPECT_EQ(joined[1], 121 + 151);
}

// ---------------------------------------------------------------- loss test

// Against the computer the loss test draws: the crossing sprite first when
// the computer lost (one of four), then the sample (one of three). The
// table gives those draws and what is seen and heard.
TEST_F(MatchTest, LossTestOutcomes)
{
    struct Case {
        int flag;           // the menu's choice
        int left, right;    // lives when the test runs
        int draw0, draw1;   // the stream's next two draws
        int crossing;       // the sprite that crosses
        int sample;         // the end-of-match sample, or -1 for none
        int x;              // where it is heard: the winner's paddle
        int shrinking;      // side whose portrait size pic_w/pic_h start from
        int draws;          // draws the test takes
    } cases[] = {
        {0, -1, 2, 7, 0, DAT_CROSS_LEFT_LOST, SND_COMPUTER_WINS + 1, 310, 0, 1},
        {0, -3, 0, 2, 1, DAT_CROSS_LEFT_LOST, SND_COMPUTER_WINS + 2, 310, 0, 1},
        {0, 0, -1, 3, 4, DAT_CROSS_COMPUTER_LOST + 3, SND_PLAYER_WINS + 1, 10, 1, 2},
        {0, 0, -1, 8, 2, DAT_CROSS_COMPUTER_LOST, SND_PLAYER_WINS + 2, 10, 1, 2},
        {0, 0, -1, 5, 3, DAT_CROSS_COMPUTER_LOST + 1, SND_PLAYER_WINS, 10, 1, 2},
        {0, -1, -1, 0, 1, DAT_CROSS_LEFT_LOST, SND_COMPUTER_WINS, 310, 0, 1},
        {1, -1, 3, 1, 1, DAT_CROSS_LEFT_LOST, -1, 0, 0, 0},
        {1, 2, -1, 1, 1, DAT_CROSS_RIGHT_LOST, -1, 0, 0, 0},
        {1, -2, -1, 1, 1, DAT_CROSS_LEFT_LOST, -1, 0, 0, 0},
    };
    // Portraits of other sizes than the generator's, one for each side.
    const int w[NUM_PLAYERS] = {120, 131}, h[NUM_PLAYERS] = {150, 173};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " lives " << c.left << "/" << c.right
                                        << " draws " << c.draw0 << ", " << c.draw1);
        setup_match(&m, c.flag, SEED);
        sounds_raised();
        for (int i = 0; i < NUM_PLAYERS; i++) {
            portrait_w[i] = w[i];
            portrait_h[i] = h[i];
        }
        pl[0].lives = c.left;
        pl[1].lives = c.right;
        rng = scripted_draws({c.draw0, c.draw1});
        const Random before = rng;
        check_loss(&m);

        EXPECT_EQ(game_mode, 3);
        EXPECT_EQ(cur_ball, 4);
        EXPECT_EQ(m.msg_x, -50);
        EXPECT_EQ(m.msg_dat, c.crossing);
        EXPECT_EQ(draws_between(before, rng), c.draws);
        if (c.sample < 0) {
            EXPECT_EQ(m.v_dat, -1);
            EXPECT_EQ(sounds_raised(), Sounds{}) << "no end-of-match sample in a two-player match";
            continue;
        }
        EXPECT_EQ(m.v_dat, c.sample);
        EXPECT_EQ(sounds_raised(), (Sounds{{c.sample, c.x}}));
        EXPECT_EQ(m.pic_w, w[c.shrinking]);
        EXPECT_EQ(m.pic_h, h[c.shrinking]);
    }
}

TEST_F(MatchTest, NoLossKeepsPlayingAndMarksAOnePlayerMatch)
{
    setup_match(&m, 0, SEED);
    pl[0].lives = 0;
    pl[1].lives = 0;
    check_loss(&m);
    EXPECT_EQ(game_mode, 1);
    EXPECT_EQ(m.v_dat, 0);
    EXPECT_EQ(cur_ball, 1);

    setup_match(&m, 1, SEED);
    check_loss(&m);
    EXPECT_EQ(game_mode, 2);
    EXPECT_EQ(m.v_dat, -1);
}

// The order within a tick: the input first, then the collisions, then the
// balls' moves. Each case puts a ball that only one order hits: just above
// the reach of a paddle that holding up lifts into it, or inside the reach and
// heading out of it. A hit sends the ball back left, so it ends at x 18.
TEST_F(MatchTest, CollisionsComeAfterTheInputAndBeforeTheBallsMove)
{
    const struct {
        const char *what;
        int left, ball_y;  // what the left side holds
    } cases[] = {
        {"paddle lifted into the ball", TICK_UP, 88},
        {"ball about to leave the paddle's reach", 0, 95},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setup_match(&m, 1, SEED);
        m.msg_flag = 2;
        pl[0].y = 100;
        ball[0] = Object{20, c.ball_y, 3, 0, 0, 0, 2, 0};
        tick(c.left);
        EXPECT_EQ(ball[0].x, 18);
        EXPECT_TRUE(ball[0].dir == 0 || ball[0].dir == 2) << "dir " << ball[0].dir;
    }
}

// A rocket fired in a tick has flown its first four pixels by the tick's end.
TEST_F(MatchTest, RocketMovesInTheTickItIsFiredIn)
{
    setup_match(&m, 1, SEED);
    m.msg_flag = 2;
    tick(TICK_FIRE);
    ASSERT_EQ(rocket[0].pl_owner, 0);
    EXPECT_EQ(rocket[0].x, pl[0].x + 4);
    EXPECT_EQ(rocket[0].y, pl[0].y);
}

// In the end sequence the paddles stand, but the balls and the rockets
// still in flight keep moving.
TEST_F(MatchTest, BallsAndRocketsKeepMovingInTheEndSequence)
{
    lose_match(1, 0);
    ASSERT_EQ(game_mode, 3);
    ball[0] = Object{150, 100, 3, 0, 0, 0, 2, 0};
    ball[3] = Object{150, 100, 0, 0, 0, 0, 3, 0};
    spawn_rocket(1, 200, 50, 2);
    tick(TICK_UP, TICK_DOWN);  // which nobody heeds now
    EXPECT_EQ(ball[0].x, 152);
    EXPECT_EQ(ball[0].y, 102);
    EXPECT_EQ(ball[3].x, 147);
    EXPECT_EQ(ball[3].y, 97);
    EXPECT_EQ(rocket[0].x, 196);
}

TEST_F(MatchTest, EndSequenceLasts421TicksAndShrinksThePortrait)
{
    lose_match(0, 0, 8);
    Object right = pl[1];
    int lives[2] = {pl[0].lives, pl[1].lives};
    int w = m.pic_w, h = m.pic_h;

    int ticks = 1;
    while (!tick(TICK_DOWN | TICK_FIRE))
        ticks++;
    EXPECT_EQ(ticks, 421);
    EXPECT_EQ(m.msg_x, 371);
    EXPECT_EQ(m.pic_w, 0);
    EXPECT_EQ(m.pic_h, 0);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    // Nobody moves, nothing costs a life.
    EXPECT_EQ(pl[1].y, right.y);
    EXPECT_EQ(pl[0].lives, lives[0]);
    EXPECT_EQ(pl[1].lives, lives[1]);
}

// Ticks as live play records them: a second event every 30th, and the loss
// test run after every tick but the last.
TEST_F(MatchTest, AnIdlePlayerLosesToTheComputer)
{
    setup_match(&m, 0, 2024);
    int ticks = 0;
    while (game_mode != 3 && ticks < 30 * 60 * 20) {
        Tick_Input in = tick_input(0, 0, ticks % 30 == 0, ticks > 0);
        step_match(&m, &in, NULL);
        ticks++;
    }
    ASSERT_EQ(game_mode, 3) << "the match never ended";
    EXPECT_LT(pl[0].lives, 0);
    EXPECT_EQ(m.msg_dat, DAT_CROSS_LEFT_LOST);
    EXPECT_GE(m.v_dat, SND_COMPUTER_WINS);
    EXPECT_LE(m.v_dat, SND_COMPUTER_WINS + 2);
    EXPECT_EQ(cur_ball, 4);
}

// A record's loss-test mark stands for one or more loss tests after the
// tick before (live play runs one after every frame it draws): the tick
// then plays exactly as after those tests, and without the mark nobody has
// lost yet.
TEST_F(MatchTest, ReplayTickRunsTheMarkedLossTestBeforeTheTick)
{
    const struct {
        int flag, left, right;
    } cases[] = {
        {0, 1, 1}, {0, -1, 2}, {0, 2, -1}, {1, 1, 1}, {1, -1, 2}, {1, 2, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " lives " << c.left << "/" << c.right);
        setup_match(&m, c.flag, SEED);
        m.msg_flag = 2;
        pl[0].lives = c.left;
        pl[1].lives = c.right;
        Match_State start;
        save_state(&start, &m);
        const bool lost = c.left < 0 || c.right < 0;
        const Tick_Input marked = tick_input(TICK_UP, 0, 0, 1);
        const Tick_Input unmarked = tick_input(TICK_UP, 0, 0, 0);

        step_match(&m, &marked, NULL);
        const uint64_t replayed = hash_state(&m);
        EXPECT_EQ(game_mode, lost ? 3 : c.flag + 1);
        EXPECT_EQ(m.msg_x, lost ? -49 : 0) << "the crossing starts in this very tick";

        for (int tests = 1; tests <= 3; tests++) {
            restore_state(&start, &m);
            for (int t = 0; t < tests; t++)
                check_loss(&m);
            run_tick(&m, &unmarked);
            EXPECT_EQ(hash_state(&m), replayed) << tests << " loss tests";
        }

        restore_state(&start, &m);
        step_match(&m, &unmarked, NULL);
        EXPECT_EQ(game_mode, c.flag + 1) << "no loss test, no end";
    }
}
