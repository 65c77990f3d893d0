// How the game ends when the world around it ends it: SIGTERM, SIGINT,
// SIGHUP and SIGQUIT, a crash, and the X display going away.
#ifndef ZELBRIK_SIGNALS_H
#define ZELBRIK_SIGNALS_H

// Call first thing in main, before any thread starts: SIGTERM, SIGINT,
// SIGHUP and SIGQUIT are blocked in every thread from now on (so neither
// Allegro's handlers, which shut the library down inside the handler, nor
// the default action ever meet them) and taken by a thread of ours, which
// notes the first for the main thread to act on. Should the main thread not
// get to it within SIGNAL_GRACE_MS (stuck in Xlib on a frozen X server,
// or in a start-up that waits for one), that thread ends the process with
// the same status; a second signal ends it at once.
void catch_signals(void);

enum { SIGNAL_GRACE_MS = 800 };

// Call right after allegro_init, which puts its own handlers on SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT: ours write one line on standard
// error and then let the signal take its course as before the library
// started (the default action with its core, or a sanitizer's report).
void catch_crashes(void);

// Called by the main thread where it shows a frame or waits (the display's
// present and wait routines), never inside a library call: if a signal has
// come, stops the music thread, gives the display back, shuts Allegro down
// (display, keyboard, timers, sound) and ends the process with status 128
// + the signal's number. Otherwise returns at once.
void check_signals(void);

// Called once by check_signals, on the main thread and between two of its
// steps, before a signal ends the run: what the run keeps when it is
// stopped (the match being played). NULL: nothing.
extern void (*before_signal_end)(void);

// From now on a lost connection to the X server ends the game at once with
// "Zelbrik Error: Lost the X display '<name>'!" and status 1, whatever
// thread meets it. Call before Allegro opens the display.
void watch_display(void);

// A thread waits DISPLAY_WAIT_S seconds; then, unless Xlib has its
// connection or answer_display_wait was called, the X server accepted the
// connection but never answered, and the game ends with "Zelbrik Error:
// The X display '<name>' did not answer!" and status 1. Call before
// allegro_init, the other after.
void limit_display_wait(void);
void answer_display_wait(void);

enum { DISPLAY_WAIT_S = 10 };

#endif
