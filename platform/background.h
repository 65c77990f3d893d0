// Allegro's background turns (on X: the window's events, the keys among
// them) on a thread of our own that sleeps until the X server sends
// something, instead of Allegro's, which wakes every millisecond.
#ifndef ZELBRIK_BACKGROUND_H
#define ZELBRIK_BACKGROUND_H

// Call before allegro_init. Does nothing when called again.
void serve_background_apart(void);

#endif
