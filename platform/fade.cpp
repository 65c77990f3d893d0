// The palette fades: the stepped fade of fade.h, and on it the blocking
// fade_in and fade_out that the game calls in place of Allegro's (ours are
// the ones the program links to). The steps are Allegro's, one per beat of
// the 70 Hz clock, the last palette a beat after the last step; but the
// time between steps is slept on the clock, where Allegro polls with 1 ms
// rest() calls, each step is shown at once, and a fade that changes
// nothing on the screen (a black screen fading to black) only sets its
// last palette.
#include "fade.h"

#include "clock.h"
#include "display.h"
#include "signals.h"

#include <cstring>

static const long long BEAT_NS = NS_PER_S / DISPLAY_FRAME_RATE;

// Step k shows c = k * speed / 2 of 64, a beat after step k - 1, the first
// a beat after the start; the first k whose c reaches 64 shows `to`.
void begin_fade(Fade *f, const RGB *from, const RGB *to, int speed)
{
    f->speed = speed < 1 ? 1 : speed;
    std::memcpy(f->from, from, sizeof f->from);
    std::memcpy(f->to, to, sizeof f->to);
    f->next_step = 0;
    f->start = now_ns();
    f->running = 1;
    if (!picture_differs_between(from, to)) {
        set_palette_range(f->to, 0, PAL_SIZE - 1, FALSE);
        f->running = 0;
    }
}

int step_fade(Fade *f, long long *next_ns)
{
    if (!f->running)
        return 0;
    long long now = now_ns();
    // The latest step due: k with start + (k + 1) beats <= now.
    long long due = (now - f->start) / BEAT_NS - 1;
    if (due >= f->next_step) {
        check_signals();
        int k = (int)due;
        int last = (128 + f->speed - 1) / f->speed;  // the first k with c >= 64
        if (k >= last) {
            set_palette_range(f->to, 0, PAL_SIZE - 1, FALSE);
            f->running = 0;
            return 0;
        }
        PALETTE step;
        fade_interpolate(f->from, f->to, step, k * f->speed / 2, 0, PAL_SIZE - 1);
        set_palette_range(step, 0, PAL_SIZE - 1, FALSE);
        f->next_step = k + 1;
    }
    *next_ns = f->start + (long long)(f->next_step + 1) * BEAT_NS;
    return 1;
}

static void fade_between(const RGB *from, const RGB *to, int speed)
{
    static Fade f;
    begin_fade(&f, from, to, speed);
    long long next;
    while (step_fade(&f, &next))
        sleep_until(next);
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
