// The page's loop: the browser calls the game's passes (run_frame) once an
// animation frame, at the display's own rate. The game's 30 Hz ticks come
// from the clock (a pass runs every tick due); its 70 Hz frames keep the
// present's slots: a pass that presented is followed by another only once
// the next slot has begun, in the same callback when the display is slower
// than 70 Hz, so a screen that draws every slot draws 70 a second on any
// display, and shows the latest of them.
//
// The native loop (run_screens) makes the first pass itself; its first
// wait lands here and hands the rest to the browser. When the game ends
// its loop, the page's run ends as a native run does, without the window.
#include "web.h"

#include "display.h"
#include "frame.h"
#include "shutdown.h"

#include "clock.h"

#include <emscripten.h>

#include <cstdio>

// Passes in one callback at most: a display far slower than 70 Hz, or a
// stalled tab, draws fewer frames rather than a burst.
static const int MOST_PASSES = 3;

static int browser_loop;
static int presented;  // the last pass presented

static void end_in_page(void)
{
    emscripten_cancel_main_loop();
    EM_ASM({ if (Module.gameEnded) Module.gameEnded(); });
    end_game(END_NORMAL, 0, stdout, "Zelbrik has ended.\n");
}

static void browser_callback(void)
{
    run_web_turn();
    for (int n = 0; n < MOST_PASSES && !(presented && now_ns() < next_present_ns()); n++) {
        long before = display_presents();
        if (!run_frame()) {
            end_in_page();
            return;
        }
        presented = display_presents() != before;
        // A pass that showed nothing waits for the next callback.
        if (!presented)
            break;
    }
    refresh_screen();
}

void hand_loop_to_browser(void)
{
    if (browser_loop)
        return;
    browser_loop = 1;
    emscripten_set_main_loop(browser_callback, 0, 1);
}
