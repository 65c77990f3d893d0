// Shared set-up for the in-process tests: the real Allegro with no display,
// and the real generated datafile.
#ifndef ZELBRIK_TEST_SUPPORT_H
#define ZELBRIK_TEST_SUPPORT_H

#include "zelbrik.h"

#include <string>
#include <vector>

// Starts Allegro under SYSTEM_NONE once for the whole test program, in
// 8-bit colour with no conversion of loaded bitmaps.
void start_test_allegro(void);

// Loads the built zelbrik.dat into gfx once (by path: "#" needs a known
// executable name) and builds the colour tables from its palette with
// start-up's own routine. Returns gfx.
DATAFILE *load_test_datafile(void);

// Installs Allegro's digital "no sound" driver and sets use_sound, so that
// play_sfx fills the effect slots as it would with a sound card. Returns 0,
// or -1 with allegro_error set. Installing again does nothing while the
// driver is in; the voice reservation is dropped first, as the silent driver
// has no voices to give.
int start_silent_sound(void);

// Sets every global of the game back to zero, as at program start (the
// match's random stream included: it gives only zeros until seeded).
void reset_game_globals(void);

// A tick's record: the bits (TICK_UP, TICK_DOWN, TICK_FIRE) each side holds,
// and whether a second event and the loss test come with it.
Tick_Input tick_input(int left = 0, int right = 0, int second = 0, int loss_test = 0);

// A stream whose next draws are exactly draws, in order (28 at most), so that
// a table can say what a rule's draws are and what comes of them.
Random scripted_draws(const std::vector<int> &draws);

// How many draws take the stream from `from` to `to`: 0 to limit, or -1
// when no number of draws up to limit does.
int draws_between(const Random &from, const Random &to, int limit = 1000);

// A new empty directory under /tmp named after tag, for one test; and its
// removal with all it holds. Both end the program when they fail, as a test
// left in the wrong directory would prove nothing.
std::string make_test_dir(const char *tag);
void remove_test_dir(const std::string &dir);

#endif
