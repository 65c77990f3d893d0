// What a match looks like, without a display: the colour tables, the
// frame composition of play, countdown and end sequence, the status rows,
// the rockets and the stars.
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

const unsigned SEED = 4711;

// A pixel that no sprite of a match covers: between the portraits, below
// the countdown pictures and clear of both paddle columns.
const int FREE_X = 165;
const int FREE_Y = 195;

class FrameTest : public ::testing::Test {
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
};

}  // namespace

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

// ---------------------------------------------------------------- frames

TEST_F(FrameTest, PlayFieldIsTintedAndSpritesAreNot)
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

TEST_F(FrameTest, CountdownShowsTheTwoPicturesInTurn)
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

TEST_F(FrameTest, PortraitsShowThroughTheTintOnlyAgainstTheComputer)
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

TEST_F(FrameTest, EndSequenceBlendsThePreviousFrameIntoTheNext)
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
TEST_F(FrameTest, EndSequenceTrailsClearAway)
{
    lose_match(1, 1);
    hide_stars();
    clear_to_color(buffer2, 17);
    for (int frame = 0; frame < FADE_BOUND; frame++)
        compose_frame(&m, buffer1, buffer2);
    EXPECT_EQ(getpixel(buffer2, FREE_X, FREE_Y), 0);
}

// The names and the icons of lives and rockets stay on top of the trails.
TEST_F(FrameTest, StatusIsDrawnInTheEndSequence)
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

// The loss test shrinks the loser's portrait from the loaded picture's
// own size, which start-up measures.
TEST_F(FrameTest, TheLosersPortraitShrinksFromTheLoadedPicturesSize)
{
    const int portrait[NUM_PLAYERS] = {DAT_PORTRAIT_LEFT, DAT_PORTRAIT_RIGHT};
    for (int i = 0; i < NUM_PLAYERS; i++)
        portrait_w[i] = portrait_h[i] = 0;
    measure_portraits();
    for (int loser = 0; loser < NUM_PLAYERS; loser++) {
        lose_match(0, loser);
        EXPECT_EQ(m.pic_w, GFX_BITMAP(portrait[loser])->w) << "side " << loser;
        EXPECT_EQ(m.pic_h, GFX_BITMAP(portrait[loser])->h) << "side " << loser;
    }
}

TEST_F(FrameTest, LosersPortraitIsDrawnAtTheShrinkingSize)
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

TEST_F(FrameTest, NoPortraitsAfterATwoPlayerMatch)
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

// ---------------------------------------------------------------- status

namespace {

class PlayDrawingTest : public SoundTest {
protected:
    BITMAP *frame = nullptr;
    BITMAP *expected = nullptr;

    void SetUp() override
    {
        SoundTest::SetUp();
        if (HasFatalFailure())
            return;
        clear_rockets();
        pl[0].x = 10;
        pl[1].x = 310;
        frame = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        expected = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        clear(frame);
        clear(expected);
    }

    void TearDown() override
    {
        destroy_bitmap(frame);
        destroy_bitmap(expected);
        SoundTest::TearDown();
    }

    // Compares the rows below the names with the icons drawn at xs.
    void expect_icons(int y, BITMAP *icon, std::initializer_list<int> xs)
    {
        clear(expected);
        for (int x : xs)
            draw_sprite(expected, icon, x, y);
        int differ = 0;
        for (int row = y; row < y + 10; row++)
            for (int col = 0; col < SCREEN_WIDTH; col++)
                differ += getpixel(frame, col, row) != getpixel(expected, col, row);
        EXPECT_EQ(differ, 0) << "row " << y;
    }
};

}  // namespace

TEST_F(PlayDrawingTest, IconsSitTenPixelsApartFromEachEdge)
{
    BITMAP *life = GFX_BITMAP(DAT_LIFE_ICON);
    BITMAP *stock = GFX_BITMAP(DAT_ROCKET_ICON);
    ASSERT_LE(life->h, 10);
    ASSERT_LE(stock->h, 10);

    pl[0].lives = 4;
    pl[0].rockets = 3;
    pl[1].lives = 4;
    pl[1].rockets = 3;
    draw_bars(frame);
    expect_icons(10, life, {0, 10, 20, 30, 310, 300, 290, 280});
    expect_icons(20, stock, {0, 10, 20, 310, 300, 290});

    clear(frame);
    pl[0].lives = 0;
    pl[0].rockets = 1;
    pl[1].lives = -3;
    pl[1].rockets = 0;
    draw_bars(frame);
    expect_icons(10, life, {});
    expect_icons(20, stock, {0});

    clear(frame);
    pl[0].lives = 1;
    pl[0].rockets = -1;
    pl[1].lives = 2;
    pl[1].rockets = 2;
    draw_bars(frame);
    expect_icons(10, life, {0, 310, 300});
    expect_icons(20, stock, {310, 300});
}

TEST_F(PlayDrawingTest, NamesInColour180OnATransparentBackground)
{
    // On a coloured sheet, so that an opaque text background would show.
    clear_to_color(frame, 3);
    draw_bars(frame);
    clear_to_color(expected, 3);
    textprintf_ex(expected, font, 0, 0, 180, -1, "Player 1");
    textprintf_ex(expected, font, 256, 0, 180, -1, "Player 2");
    int differ = 0, lit = 0;
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < SCREEN_WIDTH; col++) {
            differ += getpixel(frame, col, row) != getpixel(expected, col, row);
            lit += getpixel(frame, col, row) == 180;
        }
    EXPECT_GT(lit, 0);
    EXPECT_EQ(differ, 0);
}

// ---------------------------------------------------------------- rockets

TEST_F(PlayDrawingTest, RocketsAreDrawnFacingTheirFlight)
{
    BITMAP *front = GFX_BITMAP(DAT_ROCKET_FRONT);
    BITMAP *rear = GFX_BITMAP(DAT_ROCKET_REAR);
    spawn_rocket(0, 40, 50, 3);
    spawn_rocket(1, 200, 120, 2);
    spawn_rocket(1, 280, 170, 7);  // no direction: sound only
    draw_rockets(frame);

    draw_sprite(expected, front, 40, 50);
    draw_sprite(expected, rear, 30, 50);
    draw_sprite_h_flip(expected, front, 200, 120);
    draw_sprite_h_flip(expected, rear, 210, 120);
    int differ = 0, drawn = 0;
    for (int row = 0; row < SCREEN_HEIGHT; row++)
        for (int col = 0; col < SCREEN_WIDTH; col++) {
            differ += getpixel(frame, col, row) != getpixel(expected, col, row);
            drawn += getpixel(frame, col, row) != 0;
        }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(differ, 0);
    // Mirrored means mirrored: the left-flying rocket is not the right-flying
    // one moved (unless the sprites are symmetric, which ours are not).
    int mirrored_differs = 0;
    for (int row = 0; row < front->h; row++)
        for (int col = 0; col < front->w; col++)
            mirrored_differs += getpixel(front, col, row) != getpixel(front, front->w - 1 - col, row);
    EXPECT_GT(mirrored_differs, 0);

    EXPECT_EQ(sounds_raised(), Sounds{}) << "drawing plays nothing";
    for (const SFX &s : sfx)
        EXPECT_EQ(s.playing, 0) << "drawing plays nothing";
}

// ---------------------------------------------------------------- stars

TEST_F(PlayDrawingTest, StarsArePlottedStraightIntoTheRows)
{
    BITMAP *b = create_bitmap(100, 50);
    clear(b);
    for (Object &s : stars)
        s = Object{-50, -50, 0, 0, 0, 0, 1, 0};
    const struct {
        int x, y, speed;
    } plotted[] = {{0, 0, 1}, {99, 49, 2}, {60, 10, 3}, {10, 40, 1}};
    for (int i = 0; i < 4; i++)
        stars[i] = Object{plotted[i].x, plotted[i].y, 0, 0, 0, 0, plotted[i].speed, 0};
    // Off the bitmap: skipped, never clamped to an edge.
    stars[10] = Object{100, 5, 0, 0, 0, 0, 1, 0};
    stars[11] = Object{5, 50, 0, 0, 0, 0, 2, 0};
    stars[12] = Object{-1, 5, 0, 0, 0, 0, 3, 0};
    stars[13] = Object{5, -1, 0, 0, 0, 0, 1, 0};
    stars[14] = Object{320, 200, 0, 0, 0, 0, 1, 0};
    // A later star on the same pixel wins.
    stars[20] = Object{30, 30, 0, 0, 0, 0, 1, 0};
    stars[21] = Object{30, 30, 0, 0, 0, 0, 3, 0};

    // Neither the clipping rectangle nor the drawing mode has a say.
    set_clip_rect(b, 40, 5, 70, 20);
    drawing_mode(DRAW_MODE_XOR, NULL, 0, 0);
    draw_stars(b);
    solid_mode();
    set_clip_rect(b, 0, 0, b->w - 1, b->h - 1);

    EXPECT_EQ(getpixel(b, 0, 0), 247);
    EXPECT_EQ(getpixel(b, 99, 49), 251);
    EXPECT_EQ(getpixel(b, 60, 10), 254);
    EXPECT_EQ(getpixel(b, 10, 40), 247);
    EXPECT_EQ(getpixel(b, 30, 30), 254);
    int lit = 0;
    for (int row = 0; row < b->h; row++)
        for (int col = 0; col < b->w; col++)
            lit += getpixel(b, col, row) != 0;
    EXPECT_EQ(lit, 5);
    destroy_bitmap(b);
}
