// The fades in the browser: the stepped fade as on the desktop, while the
// blocking fade_in and fade_out, which only the network match's close
// calls, set their last palette at once, since a page cannot wait.
// Allegro's declarations first, so that the page's fades keep their name.
#include <allegro.h>

#define fade_in fade_in_waiting
#define fade_out fade_out_waiting
#include "../fade.cpp"
#undef fade_in
#undef fade_out

void fade_in(AL_CONST PALETTE p, int)
{
    set_palette(p);
}

void fade_out(int)
{
    set_palette(black_palette);
}
