// The one paced loop of the screens, a pass at a time.
//
// Two clocks drive the game. The logic tick is Allegro's 30 Hz timer
// counting up aspeed; gspeed counts the ticks the game has taken, so
// `while (gspeed < aspeed)` is the accumulator that runs every tick due,
// however late the pass, and no tick twice. The picture has a 70 Hz beat,
// the refresh of the game's original screen: present_screen copies a
// changed picture out at most once a slot, and a fade takes one palette
// step a slot.
//
// A pass (run_frame) enters a screen that was asked for, takes a fade's
// step when one is due, or else runs the current screen's tick once per
// tick due and then its frame, which reads the keys and draws only what
// changed. No screen waits inside a pass, so another host (a browser's
// animation callback) can drive the same passes. Between passes the native
// loop sleeps: until a fade's next step while one runs, until the next
// tick on a screen that has ticks, otherwise a thirtieth of a second, and
// never past a key going down or up. A still menu thus presents nothing
// and wakes 30 times a second, once each time, to look at the keys, the
// pads and the window's close button.
#include "frame.h"

#include "zelbrik.h"

#include "clock.h"
#include "display.h"
#include "fade.h"

// A screen with ticks wakes for each tick as it comes (and at least this
// often, should the clock stop); the others look at the keys, the pads and
// the close button as often as a match takes its ticks, and at once when a
// key goes down or up.
static const long long TICKING_MOST_NS = NS_PER_S / 10;
static const long long LOOK_NS = NS_PER_S / 30;

static const Screen *current;
static const Screen *next_screen;
static int switching;  // next_screen is to be entered
static int again;      // the next pass is due at once
static Fade fade;
static long long fade_due;  // the fade's next step

void go_to_screen(const Screen *next)
{
    next_screen = next;
    switching = 1;
    again = 1;
}

void frame_again(void)
{
    again = 1;
}

static void start_fade(const RGB *from, const RGB *to, int speed)
{
    begin_fade(&fade, from, to, speed);
    if (!step_fade(&fade, &fade_due))
        again = 1;
}

void fade_screen_in(const RGB *p, int speed)
{
    start_fade(black_palette, p, speed);
}

void fade_screen_out(int speed)
{
    PALETTE now;
    get_palette(now);
    start_fade(now, black_palette, speed);
}

int run_frame(void)
{
    again = 0;
    // A fade that ends in this pass lets the screen go on in the same pass.
    if (fade.running && step_fade(&fade, &fade_due))
        return 1;
    while (switching) {
        switching = 0;
        current = next_screen;
        if (!current)
            return 0;
        if (current->enter)
            current->enter();
        if (fade.running)
            return 1;
    }
    if (!current)
        return 0;
    if (current->tick)
        while (gspeed < aspeed && !switching && !fade.running) {
            gspeed++;
            current->tick();
        }
    if (!switching && !fade.running && current->frame)
        current->frame();
    return 1;
}

void run_screens(void)
{
    while (run_frame()) {
        if (again)
            continue;
        if (fade.running)
            sleep_until(fade_due);
        else if (current->tick)
            wait_display_still(&aspeed, TICKING_MOST_NS);
        else
            wait_display_still(NULL, LOOK_NS);
    }
}
