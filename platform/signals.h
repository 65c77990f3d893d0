// How the game ends when the world around it ends it: SIGTERM, SIGINT or
// SIGHUP, and the X display going away.
#ifndef ZELBRIK_SIGNALS_H
#define ZELBRIK_SIGNALS_H

// From now on a lost connection to the X server ends the game at once with
// "Zelbrik Error: Lost the X display '<name>'!" and status 1, whatever
// thread meets it. Call before Allegro opens the display.
void watch_display(void);

// Puts our handlers for SIGTERM, SIGINT and SIGHUP in place of Allegro's,
// which shut the library down from inside the handler, on whatever thread
// the signal lands, and so abort or deadlock. Ours only note the signal.
// Call right after allegro_init, which installs Allegro's (no driver
// installs them again; allegro_exit puts the defaults back).
void catch_signals(void);

// Called by the main thread where it shows a frame or waits (the display's
// present and wait routines), never inside a library call: if a signal has
// come, stops the music thread, gives the display back, shuts Allegro down
// (display, keyboard, timers, sound) and ends the process with status 128
// + the signal's number. Otherwise returns at once.
void check_signals(void);

#endif
