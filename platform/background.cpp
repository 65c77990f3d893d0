// Allegro's background turns on a thread of our own.
//
// Allegro runs its background routines (on X, the window's events: keys,
// focus, exposed parts, and the check that the X server is still there) on a
// thread that wakes every millisecond, about a thousand times a second on a
// screen where nothing happens, and then asks the X server whether anything
// came. Allegro reaches that thread through a table of routines of its own,
// _bg_man_pthreads; before allegro_init we fill the table with ours. Our
// thread waits on the X connection itself: a turn runs as soon as the X
// server sends something, and at least every 10 ms for the rest. Allegro's
// X input routine also waits for the X server on every turn (a round trip,
// which is what sends on the requests the game left in Xlib's buffer); ours
// hands it the turn only when events came.
#include "background.h"

#include "clock.h"
#include "mixer_thread.h"

#include <allegro.h>
#include <xalleg.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

static const int MOST_ROUTINES = 8;
// The longest sleep between two turns, for routines that do not wait on the
// X server.
static const int TURN_MS = 10;
// Events that no routine takes yet (before the window is up) leave the
// connection readable; turns then come at most this often.
static const long SHORTEST_TURN_NS = 1000000;

static std::atomic<bg_func> routines[MOST_ROUTINES];
static std::mutex turn_lock;
static std::condition_variable turn_changed;
static int disabled;  // how many times the routines are held off
static int in_turn;   // 1 while the routines run
static std::thread::id turns_thread;
static std::thread *turns;  // never destroyed, as Allegro's own thread
static std::atomic<bool> running(false);
static int served;

static void run_turn(void)
{
    {
        std::unique_lock<std::mutex> hold(turn_lock);
        turn_changed.wait(hold, [] { return disabled == 0 || !running; });
        if (!running)
            return;
        in_turn = 1;
    }
    for (std::atomic<bg_func> &r : routines) {
        bg_func f = r.load();
        if (f)
            f(1);
    }
    std::lock_guard<std::mutex> hold(turn_lock);
    in_turn = 0;
    turn_changed.notify_all();
}

static void serve(void)
{
    // Signals go to the game's own thread, as with Allegro's threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, NULL);
    ask_short_slice();
    long long last = 0;
    while (running) {
        Display *d = _xwin.display;
        pollfd p = {d ? ConnectionNumber(d) : -1, POLLIN, 0};
        poll(&p, 1, TURN_MS);
        long long wait = last + SHORTEST_TURN_NS - now_ns();
        if (wait > 0) {
            timespec t = {0, (long)wait};
            nanosleep(&t, NULL);
        }
        run_turn();
        last = now_ns();
    }
}

static int start_turns(void)
{
    running = true;
    turns = new std::thread(serve);
    turns_thread = turns->get_id();
    return 0;
}

static void stop_turns(void)
{
    {
        std::lock_guard<std::mutex> hold(turn_lock);
        running = false;
        turn_changed.notify_all();
    }
    if (turns && turns->joinable())
        turns->join();
}

static int add_routine(bg_func f)
{
    for (std::atomic<bg_func> &r : routines) {
        bg_func none = NULL;
        if (r.compare_exchange_strong(none, f))
            return 0;
    }
    return -1;
}

// A routine dropped is not running when this returns: Allegro closes the
// X display right after dropping its input routine, which a turn under way
// on our thread could still be in.
static int drop_routine(bg_func f)
{
    for (std::atomic<bg_func> &r : routines) {
        bg_func was = f;
        if (r.compare_exchange_strong(was, NULL)) {
            std::unique_lock<std::mutex> hold(turn_lock);
            if (std::this_thread::get_id() != turns_thread)
                turn_changed.wait(hold, [] { return !in_turn; });
            return 0;
        }
    }
    return -1;
}

// Holding the routines off waits for a turn under way to end (unless it is
// that turn which asks).
static void hold_off(void)
{
    std::unique_lock<std::mutex> hold(turn_lock);
    disabled++;
    if (std::this_thread::get_id() != turns_thread)
        turn_changed.wait(hold, [] { return !in_turn; });
}

static void let_run(void)
{
    std::lock_guard<std::mutex> hold(turn_lock);
    if (disabled > 0)
        disabled--;
    turn_changed.notify_all();
}

static int held_off(void)
{
    std::lock_guard<std::mutex> hold(turn_lock);
    return disabled;
}

// Allegro's X input hook, run on its turn with the display locked. Reading
// what the connection holds needs no round trip; a connection found closed
// ends the game through the lost-display handler.
static void take_x_input(void)
{
    if (_xwin.display && XEventsQueued(_xwin.display, QueuedAfterReading) > 0)
        _xwin_private_handle_input();
}

void serve_background_apart(void)
{
    if (served)
        return;
    served = 1;
    _bg_man_pthreads.init = start_turns;
    _bg_man_pthreads.exit = stop_turns;
    _bg_man_pthreads.register_func = add_routine;
    _bg_man_pthreads.unregister_func = drop_routine;
    _bg_man_pthreads.enable_interrupts = let_run;
    _bg_man_pthreads.disable_interrupts = hold_off;
    _bg_man_pthreads.interrupts_disabled = held_off;
    _xwin_input_handler = take_x_input;
}
