// The one way the game ends once Allegro has started: a normal quit, a
// fatal error, a signal and a lost display all come through end_game.
#ifndef ZELBRIK_SHUTDOWN_H
#define ZELBRIK_SHUTDOWN_H

#include <cstdio>

enum End_Kind {
    END_NORMAL,        // the player quit: the text screen is cleared first
    END_FATAL,         // something the game cannot do without failed
    END_SIGNAL,        // SIGTERM, SIGINT, SIGHUP or SIGQUIT
    END_DISPLAY_LOST   // the X server went away
};

// Says that Allegro has started, so that end_game shuts it down. Before
// this, and after a failed allegro_init, nothing of the library may be
// called, not even its shut-down.
void note_library_started(void);

// Stops the music thread, gives the library its own screen back and shuts
// Allegro down (display, keyboard, timers, sound), then writes text (when
// not NULL) to stream and ends the process with status. A lost display
// skips the shut-down: the library would talk to the dead server, and the
// music thread's join could wait on a thread stuck in Xlib. Its text goes
// straight to standard error and the kernel closes the sound device and
// files. A signal ends with _exit, as the process may be anywhere.
[[noreturn]] void end_game(End_Kind kind, int status, std::FILE *stream, const char *text);

#endif
