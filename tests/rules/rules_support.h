// What the tests of the rules share, and the game's tests with them: a
// clean slate of the rules' state, tick records, scripted random draws and
// the sounds a tick raised. Nothing here needs a library.
#ifndef ZELBRIK_RULES_SUPPORT_H
#define ZELBRIK_RULES_SUPPORT_H

#include "rules.h"

#include <string>
#include <utility>
#include <vector>

// Sets the rolled-back state, the match and the events back to zero, and
// the portraits to the sizes the asset generator paints (the match's
// random stream gives only zeros until seeded).
void reset_rules_state(void);

// A tick's record: the bits (TICK_UP, TICK_DOWN, TICK_FIRE) each side holds,
// and whether a second event and the loss test come with it.
Tick_Input tick_input(int left = 0, int right = 0, int second = 0, int loss_test = 0);

// A stream whose next draws are exactly draws, in order (28 at most), so that
// a table can say what a rule's draws are and what comes of them.
Random scripted_draws(const std::vector<int> &draws);

// How many draws take the stream from `from` to `to`: 0 to limit, or -1
// when no number of draws up to limit does.
int draws_between(const Random &from, const Random &to, int limit = 1000);

// The sounds raised since the list was last emptied, as (sample, x) in
// order; the end of a tick reads as (TICK_END, 0). The list is emptied.
enum { TICK_END = -1 };
typedef std::vector<std::pair<int, int>> Sounds;
Sounds sounds_raised(void);

// A file's bytes, read whole; empty when it cannot be read.
std::vector<unsigned char> read_bytes(const std::string &path);

#endif
