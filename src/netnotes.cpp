// The lines a network match draws over its play about the link: "your
// paddle" at the start, "Connection interrupted" with its countdown.
#include "netnotes.h"

#include "facts.h"

#include <cstdio>

// Whole seconds left of the wait for a silent link, 0 when not silent.
static long seconds_left(long silent)
{
    if (silent < INTERRUPTED_MS)
        return 0;
    long left = (INTERRUPTED_MS + RESUME_MS - silent + 999) / 1000;
    return left > 0 ? left : 0;
}

void draw_net_notes(BITMAP *b, int side, long elapsed, long silent)
{
    if (elapsed < YOUR_SIDE_MS) {
        // Above the countdown, pointing at the paddle.
        const char *line = side == 0 ? "<< Your paddle: the left one" : "Your paddle: the right one >>";
        textout_centre_ex(b, font, line, SCREEN_WIDTH / 2, 40, 255, 0);
    }
    if (silent >= INTERRUPTED_MS) {
        char line[40];
        std::snprintf(line, sizeof line, "giving up in %ld s", seconds_left(silent));
        rectfill(b, 60, 36, SCREEN_WIDTH - 61, 62, 0);
        textout_centre_ex(b, font, "Connection interrupted", SCREEN_WIDTH / 2, 40, 255, 0);
        textout_centre_ex(b, font, line, SCREEN_WIDTH / 2, 52, 255, 0);
    }
}

int net_notes_look(long elapsed, long silent)
{
    return (elapsed < YOUR_SIDE_MS) + 2 * (int)(silent >= INTERRUPTED_MS) + 4 * (int)seconds_left(silent);
}
