// The list of games hosted on this network, shown by --join alone: a
// screen of the paced loop that probes (platform/lan.h) and lets the
// player choose one.
#ifndef ZELBRIK_LANLIST_H
#define ZELBRIK_LANLIST_H

#include "netgame.h"

#include "frame.h"

// Enters the list on the loop and runs it on b: 1 with n set to join the
// chosen game (its address and port), 0 after Escape or the window closed.
int choose_lan_game(Net_Setup *n, BITMAP *b);

extern const Screen lan_list_screen;

#endif
