// The replay theatre: a shown replay paused, stepped, sped up or slowed
// down and sought through with the keys, and the overlay that says what
// is shown. The shown match (match.cpp) plays the ticks it is given and
// draws the overlay over each frame on the screen, never into the frame.
#ifndef ZELBRIK_THEATRE_H
#define ZELBRIK_THEATRE_H

#include "gamestate.h"
#include "replay.h"

#include <allegro.h>

// The replay r shown on m, set up from it and still at its start: its
// states kept for seeking, at x1, playing, the overlay up.
void start_theatre(Match *m, const Replay *r);

// For each 30 Hz tick of the loop: the replay's ticks to play in it (0
// while paused; x2 two, x1/2 one in every other tick).
int theatre_ticks_due(void);

// One look at the keys, for the match at tick *at, which a seek moves.
enum { THEATRE_STAY, THEATRE_LEAVE, THEATRE_STEP };
int read_theatre_keys(Match *m, long *at);

// Above x2 the effects are not heard (the music is).
int theatre_muted(void);
// 1 while paused: the picture stands still, the end sequence's trails too.
int theatre_paused(void);
// 1 once since the picture or the overlay has changed without a tick (a
// seek, a key, the overlay hiding): the frame is to be shown again.
int take_theatre_redraw(void);
// 1 once after a seek: the frame underneath is to be composed afresh.
int take_theatre_seek(void);

// The overlay over the frame on b while it is up: the match at tick at.
void draw_theatre(BITMAP *b, long at);

#endif
