// What a match is: every value that decides the rest of it, listed once.
// A rollback puts these back, a replay's hash sums them, and the tests
// reset them; all three follow from GAME_STATE below. What lives beside a
// match but is never rolled back (sound events, the portraits' sizes, the
// prompt's saved counters) is in nongamestate.h. A new field picks its
// side: a value that a tick reads belongs here, anything else there.
#ifndef ZELBRIK_GAMESTATE_H
#define ZELBRIK_GAMESTATE_H

#include "facts.h"

#include <cstdint>

// Everything that moves: paddles, balls, rockets and stars each use their
// own subset of the fields.
struct Object {
    int x;
    int y;
    int dir;
    int lives;
    int rockets;
    int rocket_delay;
    int speed;
    int pl_owner;
};

// The per-match values that main keeps and lends to the match routines.
struct Match {
    int msg_flag;     // start countdown: 0, 1, then 2 while play runs
    int sec_counter;  // second events since the last extra ball
    int sec_flag;     // second events to exceed before the next extra ball
    int v_dat;        // end-of-match sample; above 0 in mode 3 = draw portraits
    int msg_x;        // crossing sprite position in mode 3
    int msg_dat;      // crossing sprite object in mode 3
    int pic_w;        // size of the loser's portrait in mode 3
    int pic_h;
    int loss_tested;  // the loss test ran since the last tick (for the record)
};

// The random stream of a match: the C library's generator with its state
// in the open, so that a match can be saved, restored and replayed.
enum { RANDOM_WORDS = 31 };
struct Random {
    uint32_t word[RANDOM_WORDS];
    int front;
    int rear;
};

// What a logic tick of a match takes from outside the game, and all of it:
// sampled once per tick in live play, stored in replays. The computer
// opponent is not in it; it plays from the state.
struct Tick_Input {
    int side[NUM_PLAYERS];  // TICK_UP | TICK_DOWN | TICK_FIRE held for each paddle
    int second;     // 1: this tick carries a second event
    int loss_test;  // 1: the loss test ran after the tick before this one
};

// The rolled-back state, in the order the hash takes it. G names a global:
// its type, its name, its array size (empty for one value) and the routine
// that sums one element of it; M names the Match that main lends, summed
// in its place in the order.
#define GAME_STATE(G, M) \
    G(int, game_mode, , hash_value) \
    G(int, cur_ball, , hash_value) \
    G(Object, pl, [NUM_PLAYERS], hash_paddle) \
    G(Object, ball, [NUM_BALLS], hash_ball) \
    G(Object, rocket, [NUM_ROCKETS], hash_rocket) \
    G(Object, stars, [NUM_STARS], hash_star) \
    M(hash_match) \
    G(Random, rng, , hash_random)

#define GAME_STATE_EXTERN(type, name, size, hash) extern type name size;
#define GAME_STATE_NO_MATCH(hash)
GAME_STATE(GAME_STATE_EXTERN, GAME_STATE_NO_MATCH)
#undef GAME_STATE_EXTERN

// The state as one value, for rollback and tests: a copy of each global of
// the list and of the match.
struct Match_State {
#define GAME_STATE_FIELD(type, name, size, hash) type name size;
    GAME_STATE(GAME_STATE_FIELD, GAME_STATE_NO_MATCH)
#undef GAME_STATE_FIELD
    Match m;
};

void save_state(Match_State *s, const Match *m);
void restore_state(const Match_State *s, Match *m);
// Every value of the list set to 0, and the match too: the tests' clean
// slate.
void clear_state(Match *m);

// A checksum of what decides the match's future: the objects, the counts,
// the random stream, the mode, the countdown and the end sequence. Each
// kind sums only the fields it uses; the rest hold whatever an earlier
// match left.
uint64_t hash_state(const Match *m);

#endif
