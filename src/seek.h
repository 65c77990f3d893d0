// Moving about in a replay: a state kept for each second of the match, a
// seek to any tick from the nearest of them, and the sync test, which
// plays a replay while rolling back and playing again every tick.
#ifndef ZELBRIK_SEEK_H
#define ZELBRIK_SEEK_H

#include "gamestate.h"
#include "replay.h"

#include <cstddef>
#include <vector>

// Ticks between two kept states: a second of the match.
enum { SEEK_EVERY = 30 };

// states[i] is the match before tick SEEK_EVERY * i; the states reach as
// far as the replay plays as recorded (playable ticks: all of them, or
// up to the first that differs).
struct Replay_Index {
    std::vector<Match_State> states;
    long playable;
};

// Plays r through unheard on m, set up from it, keeping a state each
// second, and puts m back at the start. 0, or -1 with why saying where
// the match parts from the recording (the index then stops there).
int index_replay(Replay_Index *x, Match *m, const Replay *r, char *why, size_t why_size);

// m, now at tick `at` (ticks played), put at tick t, clamped to
// 0..playable: from where it stands when t is no more than a second ahead,
// otherwise from the kept state before t, then played on with every
// tick's events dropped. Returns the tick it is at.
long seek_replay(const Replay_Index *x, Match *m, const Replay *r, long at, long t);

// The sync test's line, as --check-replay's: plays r, and after each tick
// puts the match back `depth` ticks (fewer at the start) and plays them
// again, comparing each tick's hash with the first time's and the
// recorded hashes. 0 with "ok", or 1 with the first tick that differs.
int sync_test_replay(const Replay *r, int depth, char *line, size_t line_size);
enum { SYNC_TEST_DEPTH = 8 };

#endif
