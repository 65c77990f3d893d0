// The match as a whole: the datafile check, the colour tables, match set-up,
// logic ticks fed by tick records, the live sampling of those records, frame
// composition and the end sequence, without a display.
#include "test_support.h"
#include "step.h"

#include "input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

const unsigned SEED = 4711;

// A pixel that no sprite of a match covers: between the portraits, below
// the countdown pictures and clear of both paddle columns.
const int FREE_X = 165;
const int FREE_Y = 195;

class MatchTest : public ::testing::Test {
protected:
    BITMAP *buffer1 = nullptr;
    BITMAP *buffer2 = nullptr;
    Match m{};

    void SetUp() override
    {
        load_test_datafile();
        reset_game_globals();
        buffer1 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        buffer2 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        clear(buffer1);
        clear(buffer2);
    }

    void TearDown() override
    {
        destroy_bitmap(buffer1);
        destroy_bitmap(buffer2);
        use_sound = 0;
    }

    // Moves every star off the screen so that single pixels can be checked.
    static void hide_stars()
    {
        for (Object &s : stars) {
            s.x = -100;
            s.y = -100;
        }
    }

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

// The silent sound driver, so that the tests can see in the effect slots
// which sample starts where.
void start_effects()
{
    ASSERT_EQ(start_silent_sound(), 0) << allegro_error;
    std::memset(sfx, 0, sizeof sfx);
    opt.sfx_volume = 255;
}

std::vector<DATAFILE> copy_of_datafile()
{
    std::vector<DATAFILE> copy;
    for (int n = 0; gfx[n].type != DAT_END; n++)
        copy.push_back(gfx[n]);
    copy.push_back(gfx[copy.size()]);
    return copy;
}

}  // namespace

// ---------------------------------------------------------------- datafile

TEST(DatafileCheck, AcceptsTheBuiltDatafileAndRefusesShortOrMistypedOnes)
{
    load_test_datafile();
    EXPECT_EQ(check_datafile(gfx), nullptr);

    std::vector<DATAFILE> d = copy_of_datafile();
    d[12].type = DAT_END;
    EXPECT_STREQ(check_datafile(d.data()), "it holds 12 objects, not 39");

    struct Case {
        int object;
        int wrong_type;
        const char *why;
    } cases[] = {
        {DAT_GAME_PALETTE, DAT_BITMAP, "object 0 is not a palette"},
        {DAT_MENU_FONT, DAT_BITMAP, "object 6 is not a font"},
        {SND_TYPING, DAT_DATA, "object 25 is not a sample"},
        {DAT_MUSIC, DAT_DATA, "object 38 is not a music module"},
        {DAT_MENU_MESSAGE + 4, DAT_SAMPLE, "object 37 is not a bitmap"},
    };
    for (const Case &c : cases) {
        d = copy_of_datafile();
        d[c.object].type = c.wrong_type;
        EXPECT_STREQ(check_datafile(d.data()), c.why) << "object " << c.object;
    }
}

TEST(DatafileCheck, RefusesPicturesThatAreNotEightBit)
{
    load_test_datafile();
    std::vector<DATAFILE> d = copy_of_datafile();
    BITMAP *deep = create_bitmap_ex(24, 8, 8);
    d[DAT_BALL].dat = deep;
    EXPECT_STREQ(check_datafile(d.data()), "object 1 is not a bitmap");
    destroy_bitmap(deep);
}

// ---------------------------------------------------------------- colour tables

TEST(ColourTables, SourceZeroLeavesEveryDestinationAsItWas)
{
    load_test_datafile();
    for (int dest = 0; dest < 256; dest++)
        ASSERT_EQ(trans_table.data[0][dest], dest) << "destination " << dest;

    // And through the drawing call the match uses.
    BITMAP *dest = create_bitmap(16, 16);
    BITMAP *layer = create_bitmap(16, 16);
    for (int i = 0; i < 256; i++)
        putpixel(dest, i % 16, i / 16, i);
    clear(layer);
    putpixel(layer, 3, 3, 190);
    draw_trans_sprite(dest, layer, 0, 0);
    for (int i = 0; i < 256; i++) {
        int expected = i == 3 * 16 + 3 ? trans_table.data[190][i] : i;
        ASSERT_EQ(getpixel(dest, i % 16, i / 16), expected) << "pixel " << i;
    }
    destroy_bitmap(dest);
    destroy_bitmap(layer);
}

TEST(ColourTables, BlendWeighsTheSourceAt175)
{
    load_test_datafile();
    const RGB *pal = GFX_PALETTE(DAT_GAME_PALETTE);
    // A blend lands between its two colours, much nearer the source.
    for (int dest : {0, 100, 254, 255}) {
        const RGB &s = pal[190], &d = pal[dest], &b = pal[trans_table.data[190][dest]];
        int expected = (s.b * 175 + d.b * 80) / 255;
        EXPECT_NEAR(b.b, expected, 8) << "destination " << dest;
    }
}

// The match-end trails: an old frame is blended over the black of each new
// one. Whatever colour a pixel started in, it must end in colour 0 (which
// lets the new frame show through untouched) within FADE_BOUND frames.
const int FADE_BOUND = 16;

TEST(ColourTables, TrailsOverBlackFadeToColourZero)
{
    load_test_datafile();
    for (int c = 1; c < 256; c++) {
        int x = c, steps = 0;
        while (x != 0 && steps < FADE_BOUND) {
            x = trans_table.data[x][0];
            steps++;
        }
        EXPECT_EQ(x, 0) << "colour " << c << " still shows after " << FADE_BOUND << " frames";
    }

    // Only that last step differs from the library's own table: a colour it
    // cannot darken any more over black, and every such colour is a shade
    // close to black (8 of 63 at most in each of red, green and blue).
    const RGB *pal = GFX_PALETTE(DAT_GAME_PALETTE);
    static COLOR_MAP plain;
    create_trans_table(&plain, pal, 175, 175, 175, NULL);
    for (int x = 0; x < 256; x++)
        for (int y = 0; y < 256; y++) {
            if (trans_table.data[x][y] == plain.data[x][y])
                continue;
            EXPECT_EQ(y, 0) << "source " << x << " over " << y;
            EXPECT_EQ(trans_table.data[x][y], 0);
            EXPECT_EQ(plain.data[x][y], x);
            EXPECT_LE(std::max({pal[x].r, pal[x].g, pal[x].b}), 8) << "colour " << x;
        }
}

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
    EXPECT_EQ(gspeed, 0);
    EXPECT_EQ(aspeed.load(), 0);
    EXPECT_EQ(x_.load(), 0);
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

// Live play fills each tick's record from the keys held and the tenths
// counter that the second timer advances.
TEST(LiveTicks, RecordTheHeldKeysAndTheTenthsCounter)
{
    start_test_allegro();
    reset_game_globals();
    auto release_keys = [] {
        for (int k = 0; k < KEY_MAX; k++)
            key[k] = 0;
    };
    const struct {
        const char *what;
        std::initializer_list<int> keys;
        int left, right;
    } cases[] = {
        {"nothing", {}, 0, 0},
        {"W", {KEY_W}, TICK_UP, 0},
        {"S", {KEY_S}, TICK_DOWN, 0},
        {"A", {KEY_A}, TICK_FIRE, 0},
        {"W, S and A", {KEY_W, KEY_S, KEY_A}, TICK_UP | TICK_DOWN | TICK_FIRE, 0},
        {"Up", {KEY_UP}, 0, TICK_UP},
        {"Down", {KEY_DOWN}, 0, TICK_DOWN},
        {"Enter", {KEY_ENTER}, 0, TICK_FIRE},
        {"S and Up", {KEY_S, KEY_UP}, TICK_DOWN, TICK_UP},
        {"keys that play no part", {KEY_Q, KEY_SPACE, KEY_LEFT, KEY_D, KEY_ESC}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        release_keys();
        for (int k : c.keys)
            key[k] = -1;  // how Allegro marks a pressed key
        Tick_Input in = tick_input(7, 7, 1, 1);
        live_tick_input(&in);
        EXPECT_EQ(in.side[0], c.left);
        EXPECT_EQ(in.side[1], c.right);
        EXPECT_EQ(in.second, 0);
        EXPECT_EQ(in.loss_test, 0) << "the match loop sets the loss test's mark";
    }
    release_keys();

    const struct {
        int tenths, second, left;
    } counters[] = {
        {0, 0, 0},
        {9, 0, 9},    // nine tenths are not a second
        {10, 1, 0},
        {13, 1, 0},   // the tenths beyond ten are dropped
    };
    for (const auto &c : counters) {
        x_ = c.tenths;
        Tick_Input in{};
        live_tick_input(&in);
        EXPECT_EQ(in.second, c.second) << c.tenths << " tenths";
        EXPECT_EQ(x_.load(), c.left) << c.tenths << " tenths";
    }
    x_ = 0;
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
        int pan;            // where it is heard
        int shrinking;      // portrait whose size pic_w/pic_h start from
        int draws;          // draws the test takes
    } cases[] = {
        {0, -1, 2, 7, 0, DAT_CROSS_LEFT_LOST, SND_COMPUTER_WINS + 1, 255, DAT_PORTRAIT_LEFT, 1},
        {0, -3, 0, 2, 1, DAT_CROSS_LEFT_LOST, SND_COMPUTER_WINS + 2, 255, DAT_PORTRAIT_LEFT, 1},
        {0, 0, -1, 3, 4, DAT_CROSS_COMPUTER_LOST + 3, SND_PLAYER_WINS + 1, 10, DAT_PORTRAIT_RIGHT, 2},
        {0, 0, -1, 8, 2, DAT_CROSS_COMPUTER_LOST, SND_PLAYER_WINS + 2, 10, DAT_PORTRAIT_RIGHT, 2},
        {0, 0, -1, 5, 3, DAT_CROSS_COMPUTER_LOST + 1, SND_PLAYER_WINS, 10, DAT_PORTRAIT_RIGHT, 2},
        {0, -1, -1, 0, 1, DAT_CROSS_LEFT_LOST, SND_COMPUTER_WINS, 255, DAT_PORTRAIT_LEFT, 1},
        {1, -1, 3, 1, 1, DAT_CROSS_LEFT_LOST, -1, 0, 0, 0},
        {1, 2, -1, 1, 1, DAT_CROSS_RIGHT_LOST, -1, 0, 0, 0},
        {1, -2, -1, 1, 1, DAT_CROSS_LEFT_LOST, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " lives " << c.left << "/" << c.right
                                        << " draws " << c.draw0 << ", " << c.draw1);
        use_sound = 0;
        setup_match(&m, c.flag, SEED);
        start_effects();
        pl[0].lives = c.left;
        pl[1].lives = c.right;
        rng = scripted_draws({c.draw0, c.draw1});
        const Random before = rng;
        check_loss(&m);
        play_events();

        EXPECT_EQ(game_mode, 3);
        EXPECT_EQ(cur_ball, 4);
        EXPECT_EQ(m.msg_x, -50);
        EXPECT_EQ(m.msg_dat, c.crossing);
        EXPECT_EQ(draws_between(before, rng), c.draws);
        if (c.sample < 0) {
            EXPECT_EQ(m.v_dat, -1);
            EXPECT_EQ(sfx[0].playing, 0) << "no end-of-match sample in a two-player match";
            continue;
        }
        EXPECT_EQ(m.v_dat, c.sample);
        EXPECT_EQ(sfx[0].playing, 1);
        EXPECT_EQ(sfx[0].number, m.v_dat);
        EXPECT_EQ(sfx[0].pan, c.pan);
        EXPECT_EQ(m.pic_w, GFX_BITMAP(c.shrinking)->w);
        EXPECT_EQ(m.pic_h, GFX_BITMAP(c.shrinking)->h);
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

// ---------------------------------------------------------------- frames

TEST_F(MatchTest, PlayFieldIsTintedAndSpritesAreNot)
{
    setup_match(&m, 1, SEED);
    hide_stars();
    stars[0] = Object{FREE_X, FREE_Y - 10, 0, 0, 0, 0, 3, 0};
    compose_frame(&m, buffer1, buffer2);

    EXPECT_EQ(getpixel(buffer2, FREE_X, FREE_Y), trans_table.data[190][0]);
    EXPECT_EQ(getpixel(buffer2, FREE_X, FREE_Y - 10), trans_table.data[190][254]);

    // The first ball, drawn over the tint at its own colours.
    BITMAP *sprite = GFX_BITMAP(DAT_BALL);
    int cx = sprite->w / 2, cy = sprite->h / 2;
    int c = getpixel(sprite, cx, cy);
    ASSERT_NE(c, 0);
    EXPECT_EQ(getpixel(buffer2, ball[0].x + cx, ball[0].y + cy), c);
}

TEST_F(MatchTest, CountdownShowsTheTwoPicturesInTurn)
{
    setup_match(&m, 1, SEED);
    hide_stars();
    BITMAP *first = GFX_BITMAP(DAT_COUNTDOWN_1);
    BITMAP *second = GFX_BITMAP(DAT_COUNTDOWN_2);
    // A pixel where the two pictures differ and the first is not blank.
    int px = -1, py = -1;
    for (int y = 0; y < first->h && px < 0; y++)
        for (int x = 0; x < first->w; x++)
            if (getpixel(first, x, y) != 0 && getpixel(first, x, y) != getpixel(second, x, y)) {
                px = x;
                py = y;
                break;
            }
    ASSERT_GE(px, 0) << "the countdown pictures look alike";
    ball[0].x = 0;  // out of the way
    ball[0].y = 150;

    int expected[3] = {getpixel(first, px, py), -1, trans_table.data[190][0]};
    expected[1] = getpixel(second, px, py) ? getpixel(second, px, py) : trans_table.data[190][0];
    for (int flag = 0; flag <= 2; flag++) {
        m.msg_flag = flag;
        compose_frame(&m, buffer1, buffer2);
        EXPECT_EQ(getpixel(buffer2, 115 + px, 75 + py), expected[flag]) << "msg_flag " << flag;
    }
}

TEST_F(MatchTest, PortraitsShowThroughTheTintOnlyAgainstTheComputer)
{
    BITMAP *portrait = GFX_BITMAP(DAT_PORTRAIT_RIGHT);
    int px = portrait->w / 2, py = portrait->h / 2;
    int c = getpixel(portrait, px, py);
    ASSERT_NE(c, 0);
    for (int flag : {0, 1}) {
        setup_match(&m, flag, SEED);
        hide_stars();
        ball[0].x = 0;
        m.msg_flag = 2;
        compose_frame(&m, buffer1, buffer2);
        int expected = flag == 0 ? trans_table.data[190][c] : trans_table.data[190][0];
        EXPECT_EQ(getpixel(buffer2, 175 + px, py), expected) << "flag " << flag;
    }
}

TEST_F(MatchTest, EndSequenceBlendsThePreviousFrameIntoTheNext)
{
    lose_match(1, 1);
    hide_stars();
    clear_to_color(buffer2, 200);

    compose_frame(&m, buffer1, buffer2);
    int once = trans_table.data[200][0];
    EXPECT_EQ(getpixel(buffer2, FREE_X, FREE_Y), once);
    compose_frame(&m, buffer1, buffer2);
    EXPECT_EQ(getpixel(buffer2, FREE_X, FREE_Y), trans_table.data[once][0]);

    // The crossing sprite at its place on row 100.
    BITMAP *cross = GFX_BITMAP(m.msg_dat);
    m.msg_x = 100;
    compose_frame(&m, buffer1, buffer2);
    for (int y = 0; y < cross->h; y++)
        for (int x = 0; x < cross->w; x++)
            if (getpixel(cross, x, y)) {
                ASSERT_EQ(getpixel(buffer2, 100 + x, 100 + y), getpixel(cross, x, y));
            }
}

// Frame after frame of the end sequence, a field left in a dark brown (a
// shade the library's table keeps as it is over black) clears to colour 0.
TEST_F(MatchTest, EndSequenceTrailsClearAway)
{
    lose_match(1, 1);
    hide_stars();
    clear_to_color(buffer2, 17);
    for (int frame = 0; frame < FADE_BOUND; frame++)
        compose_frame(&m, buffer1, buffer2);
    EXPECT_EQ(getpixel(buffer2, FREE_X, FREE_Y), 0);
}

// The names and the icons of lives and rockets stay on top of the trails.
TEST_F(MatchTest, StatusIsDrawnInTheEndSequence)
{
    lose_match(1, 1);
    hide_stars();
    pl[0].y = pl[1].y = 100;  // clear of the status rows
    clear(buffer2);
    compose_frame(&m, buffer1, buffer2);

    BITMAP *expected = create_bitmap(SCREEN_WIDTH, 30);
    clear(expected);
    draw_bars(expected);
    int status_pixels = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            if (int c = getpixel(expected, x, y)) {
                status_pixels++;
                ASSERT_EQ(getpixel(buffer2, x, y), c) << "at " << x << ", " << y;
            }
    destroy_bitmap(expected);
    EXPECT_GT(status_pixels, 100);  // both names, four lives, six rockets
}

TEST_F(MatchTest, LosersPortraitIsDrawnAtTheShrinkingSize)
{
    lose_match(0, 0);
    hide_stars();
    // Balls and paddles below the part of the portraits that is checked.
    for (Object &b : ball)
        b.y = 185;
    pl[0].y = pl[1].y = 182;

    BITMAP *left = GFX_BITMAP(DAT_PORTRAIT_LEFT);
    BITMAP *right = GFX_BITMAP(DAT_PORTRAIT_RIGHT);
    const int w = left->w * 3 / 4, h = left->h * 3 / 4;
    BITMAP *expected = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    clear(expected);
    stretch_sprite(expected, left, 0, 0, w, h);
    draw_sprite(expected, right, 175, 0);

    auto frame_at = [&](int pic_w, int pic_h) {
        clear(buffer2);
        m.pic_w = pic_w;
        m.pic_h = pic_h;
        compose_frame(&m, buffer1, buffer2);
    };

    // Below the status display, everywhere over the two portraits.
    frame_at(w, h);
    int compared = 0;
    for (int y = 30; y < h; y++)
        for (int x = 0; x < 175 + right->w; x++)
            if (getpixel(expected, x, y)) {
                ASSERT_EQ(getpixel(buffer2, x, y), getpixel(expected, x, y)) << x << "," << y;
                compared++;
            }
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(getpixel(buffer2, w + 1, h + 1), 0) << "nothing beyond the shrunken size";

    // Nothing at all once either size has run out; the winner stays whole.
    for (auto size : {std::pair<int, int>{0, h}, std::pair<int, int>{w, 0}}) {
        frame_at(size.first, size.second);
        for (int y = 30; y < h; y++)
            for (int x = 0; x < 175; x++)
                ASSERT_EQ(getpixel(buffer2, x, y), 0) << x << "," << y;
        int rc = getpixel(right, right->w / 2, right->h / 2);
        EXPECT_EQ(getpixel(buffer2, 175 + right->w / 2, right->h / 2), rc ? rc : 0);
    }
    destroy_bitmap(expected);
}

TEST_F(MatchTest, NoPortraitsAfterATwoPlayerMatch)
{
    lose_match(1, 0);
    hide_stars();
    ball[0].x = ball[1].x = ball[2].x = ball[3].x = 250;
    BITMAP *portrait = GFX_BITMAP(DAT_PORTRAIT_LEFT);
    int px = portrait->w / 2, py = portrait->h / 2;
    ASSERT_NE(getpixel(portrait, px, py), 0);
    clear(buffer2);
    compose_frame(&m, buffer1, buffer2);
    EXPECT_EQ(getpixel(buffer2, px, py), 0);
}
