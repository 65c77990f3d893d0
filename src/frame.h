// The one paced loop of the screens: a screen is a record of routines that
// the loop calls, and the loop never blocks inside a screen (see frame.cpp).
#ifndef ZELBRIK_FRAME_H
#define ZELBRIK_FRAME_H

#include <allegro.h>

struct Screen {
    void (*enter)(void);  // when it becomes the current screen
    void (*tick)(void);   // once for each logic tick due (30 a second), or NULL
    void (*frame)(void);  // once a pass, after the ticks: keys, and drawing what changed
};

// The screen the loop enters next, at once: the current one gets no more
// calls. NULL ends the loop.
void go_to_screen(const Screen *next);

// The next pass is due at once, without the wait between passes: for a
// screen that draws every 70 Hz slot (a present keeps the beat).
void frame_again(void);

// Palette fades taken a 70 Hz beat at a time by the loop; the current
// screen gets no calls until the fade is over (one that changes nothing on
// the screen is over at once).
void fade_screen_in(const RGB *p, int speed);
void fade_screen_out(int speed);

// One pass of the loop: a fade's step, or the ticks due and a frame of the
// current screen. Never waits, except that a present keeps its 70 Hz slot.
// 0 once the loop has ended.
int run_frame(void);

// The native loop: passes, with a sleep between them until the next tick,
// a key, or a fade's next step; returns when a screen ends the loop.
void run_screens(void);

#endif
