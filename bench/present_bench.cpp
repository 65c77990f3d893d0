// What presenting one frame to the real display costs: the display
// module's present_screen, on the X server named by $DISPLAY, in a window
// at 1x and at 5x. Every frame differs from the last in every row, the
// most the presenting routine ever has to copy.
//
//   present_bench ROUNDS
//
// Prints "present_1x ms VALUE" and "present_5x ms VALUE" lines, the mean
// wall time of a present over each round, and "present_shown_1x ms VALUE"
// and the like, the same until the X server has carried it out (a round
// trip after it), which counts the work the server does for it. The
// present is called when its slot of the 70 Hz clock has already come, so
// it copies without waiting.
#include "display.h"

#include <allegro.h>
#include <xalleg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const int PRESENTS_PER_ROUND = 30;
static const int BENCH_SCALES[] = {1, 5};

typedef std::chrono::steady_clock Clock;

// A grey ramp, and a picture whose every pixel changes from one frame to
// the next.
static void set_grey_palette(void)
{
    PALETTE pal;
    for (int i = 0; i < 256; i++)
        pal[i].r = pal[i].g = pal[i].b = i / 4;
    set_palette(pal);
}

static void draw_picture(int frame)
{
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            screen->line[y][x] = (unsigned char)(x + y + frame * 128);
}

// Waits, without sleeping, until the next slot of the 70 Hz clock has
// passed, so that the present that follows does not sleep.
static void let_slot_pass(void)
{
    Clock::time_point until = Clock::now() + std::chrono::microseconds(1000000 / DISPLAY_FRAME_RATE + 500);
    while (Clock::now() < until) {
    }
}

struct Present_Time {
    double returned, shown;
};

static double ms_since(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

static Present_Time time_present(int frame)
{
    draw_picture(frame);
    let_slot_pass();
    Clock::time_point start = Clock::now();
    present_screen();
    Present_Time t;
    t.returned = ms_since(start);
    XLOCK();
    XSync(_xwin.display, False);
    XUNLOCK();
    t.shown = ms_since(start);
    return t;
}

static void bench_scale(int scale, int rounds)
{
    Display_Options o = {0, scale, 0};
    if (open_display(&o) != 0 || display_scale() != scale) {
        std::fprintf(stderr, "present_bench: cannot open a %dx window\n", scale);
        close_display();
        return;
    }
    set_grey_palette();
    time_present(0);  // the first present sets the clock going
    for (int r = 0; r < rounds; r++) {
        Present_Time total = {0, 0};
        for (int i = 0; i < PRESENTS_PER_ROUND; i++) {
            Present_Time t = time_present(i + 1);
            total.returned += t.returned;
            total.shown += t.shown;
        }
        std::printf("present_%dx ms %.4f\n", scale, total.returned / PRESENTS_PER_ROUND);
        std::printf("present_shown_%dx ms %.4f\n", scale, total.shown / PRESENTS_PER_ROUND);
    }
    close_display();
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: present_bench ROUNDS\n");
        return 2;
    }
    int rounds = std::max(1, std::atoi(argv[1]));
    std::setvbuf(stdout, NULL, _IOLBF, 0);
    if (allegro_init() != 0) {
        std::fprintf(stderr, "present_bench: cannot start Allegro: %s\n", allegro_error);
        return 2;
    }
    set_color_depth(8);
    install_keyboard();
    install_timer();
    for (int scale : BENCH_SCALES)
        bench_scale(scale, rounds);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
