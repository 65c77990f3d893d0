// The ends that come from outside: SIGTERM, SIGINT and SIGHUP, noted by our
// handlers and acted on by the main thread, and the X display going away.
#include "signals.h"

#include "shutdown.h"

#include <allegro.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// ---------------------------------------------------------------- signals

static const int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

static volatile sig_atomic_t pending_signal;

// Runs on whichever thread the signal lands: it only notes the signal, for
// the main thread to act on. A second signal while the first is waiting
// means the shut-down itself is stuck; then the process ends at once.
static void note_signal(int sig)
{
    if (pending_signal != 0)
        _exit(128 + pending_signal);
    pending_signal = sig;
}

void catch_signals(void)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : ENDING_SIGNALS)
        sigaddset(&sa.sa_mask, sig);
    // Reads, writes and waits going on elsewhere carry on undisturbed.
    sa.sa_flags = SA_RESTART;
    for (int sig : ENDING_SIGNALS)
        sigaction(sig, &sa, NULL);
}

// The same shut-down as at the end of a run, without the credits. The
// options file is saved in one go between two of these checks (the
// handler lets its writes carry on), so it is never left half-written.
void check_signals(void)
{
    int sig = pending_signal;
    if (sig == 0)
        return;
    end_game(END_SIGNAL, 128 + sig, stderr, NULL);
}

// ---------------------------------------------------------------- display

// Xlib calls this from whichever thread first finds the connection gone:
// Allegro's event thread, the music thread's mixer or the game's own
// drawing, often with Allegro's display lock held. It must not return into
// Xlib; end_game then ends the process at once, without the shut-down.
static int display_lost(Display *d)
{
    const char *name = d ? DisplayString(d) : NULL;
    char line[256];
    std::snprintf(line, sizeof line, "Zelbrik Error: Lost the X display '%s'!\n",
                  name && name[0] ? name : "?");
    end_game(END_DISPLAY_LOST, 1, stderr, line);
}

void watch_display(void)
{
    XSetIOErrorHandler(display_lost);
}
