// In-process figures: what a match frame costs to compose, beside a tight
// loop of our own doing the same per-pixel work, and how long loading the
// datafile and saving the options take. Runs the game's own routines on the
// real datafile, under Allegro without a display.
//
//   frame_bench DATAFILE WORKDIR ROUNDS
//
// Prints one line per measurement and round, "NAME UNIT VALUE", for the
// benchmark script to gather. The game and the loop are timed in turns
// within each round, so that a noisy machine slows both alike and the
// ratio of the two stays meaningful.
#include "zelbrik.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const int FRAMES_PER_TURN = 200;

typedef std::chrono::steady_clock Clock;

static double micros_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// ---------------------------------------------------------------- set-up

static void start_allegro(void)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "frame_bench: cannot start Allegro\n");
        std::exit(2);
    }
    set_color_depth(8);
    set_color_conversion(COLORCONV_NONE);
}

static DATAFILE *load_checked(const char *path)
{
    DATAFILE *d = load_datafile(path);
    if (!d || check_datafile(d)) {
        std::fprintf(stderr, "frame_bench: cannot use %s\n", path);
        std::exit(2);
    }
    return d;
}


// A match in full swing: three balls, rockets both ways, and in the end
// sequence a half-shrunk portrait and the crossing sprite mid-screen.
static void set_scene(Match *m, int mode)
{
    setup_match(m, mode == 2 ? 1 : 0, 1);
    m->msg_flag = 2;
    cur_ball = 3;
    spawn_rocket(0, 60, 40, 3);
    spawn_rocket(1, 250, 120, 2);
    spawn_rocket(0, 160, 170, 3);
    if (mode == 3) {
        pl[0].lives = -1;
        check_loss(m);
        m->pic_w /= 2;
        m->pic_h /= 2;
        m->msg_x = 130;
    }
}

// ---------------------------------------------------------------- the loop

// Our own version of the frame: plain loops over the pixel rows, each
// sprite a masked copy. The status text is left out; it is a few hundred
// pixels against the tens of thousands of each full-screen step.
static void copy_masked(BITMAP *dst, BITMAP *src, int x, int y)
{
    int x0 = std::max(0, -x), y0 = std::max(0, -y);
    int x1 = std::min(src->w, dst->w - x), y1 = std::min(src->h, dst->h - y);
    for (int sy = y0; sy < y1; sy++) {
        const unsigned char *s = src->line[sy];
        unsigned char *d = dst->line[y + sy] + x;
        for (int sx = x0; sx < x1; sx++)
            if (s[sx])
                d[sx] = s[sx];
    }
}

// The shrinking portrait of the end sequence: nearest pixel, as Allegro's
// stretch does.
static void stretch_masked(BITMAP *dst, BITMAP *src, int x, int y, int w, int h)
{
    for (int dy = 0; dy < h && y + dy < dst->h; dy++) {
        const unsigned char *s = src->line[dy * src->h / h];
        unsigned char *d = dst->line[y + dy] + x;
        for (int dx = 0; dx < w && x + dx < dst->w; dx++) {
            unsigned char c = s[dx * src->w / w];
            if (c)
                d[dx] = c;
        }
    }
}

static void blend_layer(BITMAP *dst, BITMAP *src)
{
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        const unsigned char *s = src->line[y];
        unsigned char *d = dst->line[y];
        for (int x = 0; x < SCREEN_WIDTH; x++)
            if (s[x])
                d[x] = trans_table.data[s[x]][d[x]];
    }
}

static void fill(BITMAP *b, int colour)
{
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        std::memset(b->line[y], colour, SCREEN_WIDTH);
}

static void copy_all(BITMAP *dst, BITMAP *src)
{
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        std::memcpy(dst->line[y], src->line[y], SCREEN_WIDTH);
}

static void draw_icons(BITMAP *b, int icon, int count, int y)
{
    for (int side = 0; side < NUM_PLAYERS; side++)
        for (int l = 0; l < count; l++)
            copy_masked(b, GFX_BITMAP(icon), side == 0 ? 10 * l : 310 - 10 * l, y);
}

static void loop_frame(Match *m, BITMAP *buffer1, BITMAP *buffer2)
{
    fill(buffer1, 0);
    draw_stars(buffer1);
    if (game_mode != 3)
        fill(buffer2, 190);
    if (game_mode == 1) {
        copy_masked(buffer1, GFX_BITMAP(DAT_PORTRAIT_LEFT), 0, 0);
        copy_masked(buffer1, GFX_BITMAP(DAT_PORTRAIT_RIGHT), 175, 0);
    }
    blend_layer(buffer1, buffer2);
    copy_all(buffer2, buffer1);
    if (game_mode == 3 && m->v_dat > 0) {
        stretch_masked(buffer2, GFX_BITMAP(DAT_PORTRAIT_LEFT), 0, 0, m->pic_w, m->pic_h);
        copy_masked(buffer2, GFX_BITMAP(DAT_PORTRAIT_RIGHT), 175, 0);
    }
    draw_icons(buffer2, DAT_LIFE_ICON, 4, 10);
    draw_icons(buffer2, DAT_ROCKET_ICON, 3, 20);
    copy_masked(buffer2, GFX_BITMAP(DAT_PADDLE), pl[0].x, pl[0].y);
    copy_masked(buffer2, GFX_BITMAP(DAT_PADDLE), pl[1].x, pl[1].y);
    for (int r = 0; r < NUM_ROCKETS; r++)
        if (rocket[r].pl_owner >= 0) {
            copy_masked(buffer2, GFX_BITMAP(DAT_ROCKET_FRONT), rocket[r].x, rocket[r].y);
            copy_masked(buffer2, GFX_BITMAP(DAT_ROCKET_REAR), rocket[r].x - 10, rocket[r].y);
        }
    for (int i = 0; i < cur_ball; i++)
        copy_masked(buffer2, GFX_BITMAP(DAT_BALL), ball[i].x, ball[i].y);
    if (game_mode == 3)
        copy_masked(buffer2, GFX_BITMAP(m->msg_dat), m->msg_x, 100);
}

// ---------------------------------------------------------------- timing

// Microseconds per frame over one turn.
static double time_game(Match *m, BITMAP *b1, BITMAP *b2)
{
    Clock::time_point start = Clock::now();
    for (int i = 0; i < FRAMES_PER_TURN; i++)
        compose_frame(m, b1, b2);
    return micros_since(start) / FRAMES_PER_TURN;
}

static double time_loop(Match *m, BITMAP *b1, BITMAP *b2)
{
    Clock::time_point start = Clock::now();
    for (int i = 0; i < FRAMES_PER_TURN; i++)
        loop_frame(m, b1, b2);
    return micros_since(start) / FRAMES_PER_TURN;
}

static void bench_compose(int rounds, BITMAP *b1, BITMAP *b2)
{
    static const char *const mode_name[] = {"", "one_player", "two_players", "end_sequence"};
    for (int r = 0; r < rounds; r++) {
        for (int mode = 1; mode <= 3; mode++) {
            Match m;
            set_scene(&m, mode);
            // Which goes first alternates, so neither always meets a cold cache.
            double game, loop;
            if (r % 2 == 0) {
                game = time_game(&m, b1, b2);
                loop = time_loop(&m, b1, b2);
            } else {
                loop = time_loop(&m, b1, b2);
                game = time_game(&m, b1, b2);
            }
            std::printf("compose_%s us %.2f\n", mode_name[mode], game);
            std::printf("loop_%s us %.2f\n", mode_name[mode], loop);
            std::printf("ratio_%s x %.3f\n", mode_name[mode], game / loop);
        }
    }
}

static void bench_datafile(int rounds, const char *path)
{
    for (int r = 0; r < rounds; r++) {
        Clock::time_point start = Clock::now();
        DATAFILE *d = load_checked(path);
        double us = micros_since(start);
        unload_datafile(d);
        std::printf("datafile_load ms %.3f\n", us / 1000);
    }
}

// Every save is written out to the disk (the game syncs it), so this is
// mostly the disk's figure.
static void bench_options(int rounds, const char *workdir)
{
    if (chdir(workdir) != 0) {
        std::perror("frame_bench");
        std::exit(2);
    }
    for (int r = 0; r < rounds; r++) {
        Clock::time_point start = Clock::now();
        save_options();
        std::printf("options_save ms %.3f\n", micros_since(start) / 1000);
    }
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: frame_bench DATAFILE WORKDIR ROUNDS\n");
        return 2;
    }
    int rounds = std::max(1, std::atoi(argv[3]));
    std::setvbuf(stdout, NULL, _IOLBF, 0);
    start_allegro();
    gfx = load_checked(argv[1]);
    make_color_tables(GFX_PALETTE(DAT_GAME_PALETTE));
    BITMAP *b1 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    BITMAP *b2 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    clear(b1);
    clear(b2);
    bench_compose(rounds, b1, b2);
    destroy_bitmap(b1);
    destroy_bitmap(b2);
    bench_datafile(rounds, argv[1]);
    bench_options(rounds, argv[2]);
    return 0;
}
