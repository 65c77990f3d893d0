// Palette fades: the blocking fade_in and fade_out the game calls in place
// of Allegro's (declared by allegro.h, defined in fade.cpp), and the same
// fade taken a step at a time by a caller that must not block.
#ifndef ZELBRIK_FADE_H
#define ZELBRIK_FADE_H

#include <allegro.h>

struct Fade {
    PALETTE from;
    PALETTE to;
    int speed;
    int next_step;    // the step k not yet shown
    long long start;  // monotonic ns
    int running;
};

// From one palette to another at Allegro's speed (1 to 64). A fade that
// would change nothing on the screen sets its last palette now and is over.
void begin_fade(Fade *f, const RGB *from, const RGB *to, int speed);

// Shows the latest step that is due by now, or the last palette when the
// fade is over. 1 while it goes on, with *next_ns when the next step is due.
int step_fade(Fade *f, long long *next_ns);

#endif
