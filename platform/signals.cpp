#include "signals.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

// Xlib calls this from whichever thread first finds the connection gone:
// Allegro's event thread, the music thread's mixer or the game's own
// drawing, often with Allegro's display lock held. It must not return into
// Xlib, and nothing may be shut down properly: allegro_exit would talk to
// the dead server, and the music thread's join could wait on a thread
// stuck in Xlib. So one line goes straight to standard error and the
// process ends at once; the kernel closes the sound device and files. The
// options file is only ever replaced by a rename, so it stays whole.
static int display_lost(Display *d)
{
    const char *name = d ? DisplayString(d) : NULL;
    char line[256];
    int n = std::snprintf(line, sizeof line, "Zelbrik Error: Lost the X display '%s'!\n",
                          name && name[0] ? name : "?");
    if (n > (int)sizeof line - 1)
        n = (int)sizeof line - 1;
    ssize_t written = write(STDERR_FILENO, line, n);
    (void)written;
    _exit(1);
}

void watch_display(void)
{
    XSetIOErrorHandler(display_lost);
}
