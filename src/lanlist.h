// The list of games hosted on this network, shown by --join alone: a
// screen of the paced loop that probes (platform/lan.h) and lets the
// player choose one.
#ifndef ZELBRIK_LANLIST_H
#define ZELBRIK_LANLIST_H

#include "netgame.h"

#include "frame.h"
#include "lan.h"

#include <cstddef>

// Enters the list on the loop and runs it on b: 1 with n set to join the
// chosen game (its address and port), 0 after Escape or the window closed.
int choose_lan_game(Net_Setup *n, BITMAP *b);

extern const Screen lan_list_screen;

// The same games for another list (setup's Play together): a probe a
// second, the games heard within the last three.
//
// Opens the probing socket and sends the first probe: 0, or -1 with why.
int look_for_lan_games(char *why, size_t why_size);
// Probes when a second has passed since the last probe, then fills list
// with up to max games heard; returns how many. Call it each pass.
int heard_lan_games(Lan_Game *list, int max);
// One word on a game: "waiting", "playing" or "other version".
const char *lan_game_state(const Lan_Game *g);
// Where to join g as HOST:PORT into where, and NULL; or why it cannot be
// joined (it plays a match, or is another version).
const char *lan_game_address(const Lan_Game *g, char *where, size_t size);

#endif
