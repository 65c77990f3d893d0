// Allegro with no display and no timers (SYSTEM_NONE), for work done
// faster than real time: bitmaps, the datafile (the copy appended to the
// program too) and a mixer driven by the caller.
#ifndef ZELBRIK_HEADLESS_H
#define ZELBRIK_HEADLESS_H

// Starts Allegro under SYSTEM_NONE in 8-bit colour with no conversion of
// loaded bitmaps, and gives it what that system lacks: the program's own
// path (for the datafile "#") and mutexes (for the mixer). 0, or -1 with
// allegro_error set. Never install timers under it: that crashes.
int start_headless_allegro(void);

#endif
