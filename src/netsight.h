// The network in sight: F3 in a network match shows the round trip, the
// ticks played again each second, how far this side runs ahead of the
// other, and the bytes a second each way, over the picture.
#ifndef ZELBRIK_NETSIGHT_H
#define ZELBRIK_NETSIGHT_H

#include "sync.h"

#include <allegro.h>

// Figures over the last whole second, and whether they are shown.
struct Net_Sight {
    int shown;
    int f3_held;
    long second_at;                       // when the second began, ms
    long resimulated, sent, received;     // the counts then
    long rolled_per_s, sent_per_s, received_per_s;
};
extern Net_Sight sight;

// Hidden, the counts taken from now.
void start_net_sight(const Sync *s);
// F3 going down shows or hides the figures; once a second they are taken.
void update_net_sight(const Sync *s);
// Draws the figures onto b (the screen, after the frame) when shown.
void draw_net_sight(BITMAP *b, const Sync *s);

#endif
