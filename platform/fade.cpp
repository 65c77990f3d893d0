// The palette fades the game calls, fade_in and fade_out, in place of
// Allegro's (ours are the ones the program links to). The steps are
// Allegro's, one per beat of the 70 Hz clock, the last palette a beat after
// the last step; but the time between steps is slept on the clock, where
// Allegro polls with 1 ms rest() calls, each step is shown at once, and a
// fade that changes nothing on the screen (a black screen fading to black)
// only sets its last palette.
#include "clock.h"
#include "display.h"
#include "signals.h"

#include <allegro.h>

#include <cerrno>
#include <ctime>

static const long long BEAT_NS = NS_PER_S / DISPLAY_FRAME_RATE;

// Steps c = k * speed / 2 of 64 for k = 0, 1, ... while c < 64, the
// first a beat after the start.
static void fade_between(const RGB *from, const RGB *to, int speed)
{
    if (speed < 1)
        speed = 1;
    if (!picture_differs_between(from, to)) {
        set_palette_range(to, 0, PAL_SIZE - 1, FALSE);
        return;
    }
    PALETTE step;
    long long start = now_ns();
    for (int k = 0;; k++) {
        sleep_until(start + (k + 1) * BEAT_NS);
        check_signals();
        int c = k * speed / 2;
        if (c >= 64)
            break;
        fade_interpolate(from, to, step, c, 0, PAL_SIZE - 1);
        set_palette_range(step, 0, PAL_SIZE - 1, FALSE);
    }
    set_palette_range(to, 0, PAL_SIZE - 1, FALSE);
}

void fade_in(AL_CONST PALETTE p, int speed)
{
    fade_between(black_palette, p, speed);
}

void fade_out(int speed)
{
    PALETTE now;
    get_palette(now);
    fade_between(now, black_palette, speed);
}
