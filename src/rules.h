// The rules of a match: its set-up, the logic tick and the routines the
// tick is made of, the loss test, and the random streams. They read and
// write the state of gamestate.h and raise events into nongamestate.h's
// list; they draw nothing, play nothing and read no clock or key.
#ifndef ZELBRIK_RULES_H
#define ZELBRIK_RULES_H

#include "gamestate.h"
#include "nongamestate.h"

// ---------------------------------------------------------------- match

// flag is the menu's choice: 0 one player against the computer, 1 two
// players. Every draw of the match comes from the stream seeded here.
void setup_match(Match *m, int flag, unsigned seed);
void reset_vars(void);
// One logic tick, from the state and the tick's record alone. Returns 1
// when the end sequence has run its course and the match is over.
int run_tick(Match *m, const Tick_Input *in);
// The loss test: a side below 0 lives has lost and the end sequence
// begins. Running it twice with no tick between changes nothing more.
void check_loss(Match *m);

void move_ball(int i);
void get_input(const Tick_Input *in);
void check_collision(void);
void clear_rockets(void);
int spawn_rocket(int owner, int x, int y, int dir);
void move_rockets(void);
void rand_stars(void);
void move_stars(void);

// ---------------------------------------------------------------- random

// Seeds r as srand(seed) seeds the C library's generator.
void seed_random(Random *r, unsigned seed);
// The next number of r, 0 to RAND_MAX: what rand() would give.
int next_random(Random *r);
// The next number of the match's stream, rng.
int game_rand(void);
// The run's stream, seeded once at start-up: the menu's message and the
// seed of each match.
void seed_session(unsigned seed);
int session_rand(void);

#endif
