// The ends that come from outside: the ending signals, taken by a thread of
// our own and acted on by the main thread, crashes, and the X display
// going away.
#include "signals.h"

#include "clock.h"
#include "console.h"
#include "shutdown.h"

#include <allegro.h>
#include <xalleg.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

// ---------------------------------------------------------------- ending signals

static const int ENDING_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

static std::atomic<int> pending_signal;
static sigset_t ending_set;

// Waits for the ending signals for the whole run. The first is noted; the
// main thread then has the grace period to shut down in order, which it
// takes a few milliseconds to begin. Whatever holds it longer, the process
// ends all the same, and at once on a second signal.
static void *take_signals(void *)
{
    int sig;
    do
        sig = sigwaitinfo(&ending_set, NULL);
    while (sig < 0);
    pending_signal = sig;
    timespec grace = {SIGNAL_GRACE_MS / 1000, (SIGNAL_GRACE_MS % 1000) * 1000000L};
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (sigtimedwait(&ending_set, NULL, &grace) >= 0 || errno != EINTR)
            _exit(128 + sig);
        // Interrupted by something else: wait out what is left.
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long left = SIGNAL_GRACE_MS * 1000000LL - ((now.tv_sec - start.tv_sec) * 1000000000LL +
                                                        (now.tv_nsec - start.tv_nsec));
        if (left <= 0)
            _exit(128 + sig);
        grace = {(time_t)(left / 1000000000LL), (long)(left % 1000000000LL)};
    }
}

// ---------------------------------------------------------------- crashes

static const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static const char *const CRASH_NAMES[] = {"SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT"};
enum { CRASH_COUNT = sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0] };

// What each crash signal did before the library started.
static struct sigaction before_library[CRASH_COUNT];

// Nothing of the library here: it may be what crashed. A fault comes back
// when the handler returns and meets the action restored; a signal sent or
// raised is raised again for it.
static void note_crash(int sig, siginfo_t *info, void *)
{
    for (int i = 0; i < CRASH_COUNT; i++) {
        if (CRASH_SIGNALS[i] != sig)
            continue;
        write_stderr("Zelbrik Error: Crashed (");
        write_stderr(CRASH_NAMES[i]);
        write_stderr(")!\n");
        sigaction(sig, &before_library[i], NULL);
    }
    if (info->si_code <= 0)
        raise(sig);
}

void catch_signals(void)
{
    sigemptyset(&ending_set);
    for (int sig : ENDING_SIGNALS)
        sigaddset(&ending_set, sig);
    pthread_sigmask(SIG_BLOCK, &ending_set, NULL);
    for (int i = 0; i < CRASH_COUNT; i++)
        sigaction(CRASH_SIGNALS[i], NULL, &before_library[i]);
    pthread_t t;
    if (pthread_create(&t, NULL, take_signals, NULL) == 0)
        pthread_detach(t);
}

void catch_crashes(void)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = note_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    for (int sig : CRASH_SIGNALS)
        sigaction(sig, &sa, NULL);
}

// The same shut-down as at the end of a run, without the credits, after
// what the run keeps. The options file is saved in one go between two of
// these checks, so it is never left half-written by the game's own
// shut-down; the grace period leaves a replay's save time enough.
void (*before_signal_end)(void);

void check_signals(void)
{
    int sig = pending_signal;
    if (sig == 0)
        return;
    if (void (*keep)(void) = before_signal_end) {
        before_signal_end = NULL;
        keep();
    }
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

static std::atomic<int> display_answered;

static void *wait_for_display(void *)
{
    sleep_until(now_ns() + DISPLAY_WAIT_S * NS_PER_S);
    // Once Xlib has its connection the server has answered; what the
    // library does with it after that may take long on a slow machine.
    if (display_answered || _xwin.display)
        return NULL;
    const char *name = getenv("DISPLAY");
    char line[256];
    std::snprintf(line, sizeof line, "Zelbrik Error: The X display '%s' did not answer!\n",
                  name && name[0] ? name : "?");
    end_game(END_DISPLAY_LOST, 1, stderr, line);
}

void limit_display_wait(void)
{
    pthread_t t;
    if (pthread_create(&t, NULL, wait_for_display, NULL) == 0)
        pthread_detach(t);
}

void answer_display_wait(void)
{
    display_answered = 1;
}
