// Stand-ins for the DOS services the game was written around.
#ifndef ZELBRIK_DOS_H
#define ZELBRIK_DOS_H

#include <cstddef>

// Page locking for memory touched by the timer callbacks. Allegro's timer
// callbacks here run on an ordinary thread and need no locked memory, so
// these do nothing and report success.
int dpmi_lock_data(void *address, unsigned long size);
int dpmi_lock_code(void *address, unsigned long size);

// Clears the text screen, but only when standard output is a terminal, so
// that output sent to a file or a pipe stays clean.
void clrscr(void);

#endif
