// What a network match's picture says over the play about the link: which
// paddle is this side's, in the match's first seconds, and the countdown
// of a link gone silent. Drawn on the screen only: the match never sees it.
#ifndef ZELBRIK_NETNOTES_H
#define ZELBRIK_NETNOTES_H

#include <allegro.h>

// Silence after which the match stands still and says so, and how long it
// then waits for the link to come back before it ends as lost.
static const int INTERRUPTED_MS = 1000;
static const int RESUME_MS = 10000;
// How long the match's start names this side's paddle.
static const int YOUR_SIDE_MS = 2000;

// The notes over b for side (0 left, 1 right), elapsed ms into the match
// and silent ms since the other side was last heard.
void draw_net_notes(BITMAP *b, int side, long elapsed, long silent);

// A number that changes whenever the notes' picture does (below 1024).
int net_notes_look(long elapsed, long silent);

#endif
