// The sound mixer on a thread of its own.
//
// Allegro drives its sound driver from its background thread, which every
// 10 ms first handles the X input, with a round trip to the X server, and
// only then lets the driver mix. When the server is slow to answer (every
// core busy, a big picture on its way), the mixing waits with it and the
// music stalls; the background thread also never runs more than one turn
// to make up for a late one, so the lost sound is never made. Allegro finds
// its background thread through the pointer _unix_bg_man. Between
// allegro_init, which registers the X input, and install_sound we put a
// manager of our own there: what is registered from then on (the sound
// driver's update) runs on our thread, and everything else is handed on to
// Allegro's manager.
#include "mixer_thread.h"

#include <allegro.h>
#include <allegro/platform/aintunix.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------- slices

// The first version of the kernel's sched_attr, which the C library does not
// declare (the kernel's header clashes with <sched.h>).
struct Sched_Attr {
    std::uint32_t size;
    std::uint32_t sched_policy;
    std::uint64_t sched_flags;
    std::int32_t sched_nice;
    std::uint32_t sched_priority;
    std::uint64_t sched_runtime;
    std::uint64_t sched_deadline;
    std::uint64_t sched_period;
};

static const std::uint64_t SHORTEST_SLICE_NS = 100000;

void ask_short_slice(void)
{
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || sched_getscheduler(0) != SCHED_OTHER)
        return;
    Sched_Attr a{};
    a.size = sizeof a;
    a.sched_policy = SCHED_OTHER;
    a.sched_nice = nice;
    a.sched_runtime = SHORTEST_SLICE_NS;
    syscall(SYS_sched_setattr, 0, &a, 0);
}

// ---------------------------------------------------------------- the thread

// Allegro's background thread runs its updates every 10 ms; the drivers
// count on that rhythm.
static const long TURN_NS = 10000000;
// After a long stop (a suspended machine, a debugger) only this many turns
// are made up at once.
static const int MOST_TURNS_MADE_UP = 10;
static const int MOST_UPDATES = 4;

static bg_manager *allegro_manager;  // Allegro's own, which ours hands on to

static std::mutex updates_lock;      // held while the updates run
static bg_func updates[MOST_UPDATES];
// Never destroyed: the thread is joined at Allegro's shut-down, which may
// come after static objects are gone.
static std::thread *mixer;
static std::atomic<bool> mixing(false);

static void add_ns(timespec *t, long ns)
{
    t->tv_nsec += ns;
    while (t->tv_nsec >= 1000000000L) {
        t->tv_nsec -= 1000000000L;
        t->tv_sec++;
    }
}

static bool later(const timespec &a, const timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

static void run_updates(void)
{
    std::lock_guard<std::mutex> hold(updates_lock);
    for (bg_func f : updates)
        if (f)
            f(1);
}

// The turns due by now, from the one at *next on; moves *next to the last
// of them. Past MOST_TURNS_MADE_UP the clock starts afresh from now.
static int turns_due(timespec *next)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int turns = 1;
    for (;;) {
        timespec after = *next;
        add_ns(&after, TURN_NS);
        if (later(after, now))
            return turns;
        if (turns == MOST_TURNS_MADE_UP) {
            *next = now;
            return turns;
        }
        *next = after;
        turns++;
    }
}

// One turn each 10 ms on the monotonic clock; a late thread makes up the
// turns it missed, so the driver can send all the sound that is due.
static void mix(void)
{
    // Signals go to the game's own thread, as with Allegro's threads: a
    // handler that shuts Allegro down here would wait for itself.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, NULL);
    ask_short_slice();
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (mixing) {
        add_ns(&next, TURN_NS);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        for (int i = turns_due(&next); i > 0; i--)
            run_updates();
    }
}

// ---------------------------------------------------------------- our manager

// The thread starts with the first update, so a game without sound has none.
static int take_update(bg_func f)
{
    std::lock_guard<std::mutex> hold(updates_lock);
    for (bg_func &slot : updates) {
        if (!slot) {
            slot = f;
            if (!mixer) {
                mixing = true;
                mixer = new std::thread(mix);
            }
            return 0;
        }
    }
    return -1;
}

static int drop_update(bg_func f)
{
    {
        std::lock_guard<std::mutex> hold(updates_lock);
        for (bg_func &slot : updates) {
            if (slot == f) {
                slot = NULL;
                return 0;
            }
        }
    }
    return allegro_manager->unregister_func(f);
}

static int start_manager(void)
{
    return allegro_manager->init();
}

// Allegro's shut-down ends its background thread through here: ours ends
// first.
static void stop_manager(void)
{
    mixing = false;
    if (mixer && mixer->joinable())
        mixer->join();
    allegro_manager->exit();
}

static void enable_interrupts(void)
{
    allegro_manager->enable_interrupts();
}

static void disable_interrupts(void)
{
    allegro_manager->disable_interrupts();
}

static int interrupts_disabled(void)
{
    return allegro_manager->interrupts_disabled();
}

static bg_manager our_manager = {
    1, start_manager, stop_manager, take_update, drop_update,
    enable_interrupts, disable_interrupts, interrupts_disabled,
};

// ---------------------------------------------------------------- set-up

void run_mixer_apart(void)
{
    if (allegro_manager || !_unix_bg_man || !_unix_bg_man->multi_threaded)
        return;
    allegro_manager = _unix_bg_man;
    _unix_bg_man = &our_manager;
}
