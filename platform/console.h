// The console the game writes its lines to, made safe before anything else
// opens a file or a connection.
#ifndef ZELBRIK_CONSOLE_H
#define ZELBRIK_CONSOLE_H

// Standard input, output and error that were closed are opened on
// /dev/null, so that no file or connection opened later (the X server's)
// takes their numbers and receives the console's lines. Writing to a pipe
// whose reader has gone fails instead of ending the game: the console is
// never worth the game. Call first thing in main.
void guard_console(void);

// Writes text straight to standard error with write(2), for places where
// stdio may not be used: signal handlers and a dead display.
void write_stderr(const char *text);

#endif
