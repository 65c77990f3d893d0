// Matches recorded from scripted players the way the live loop records
// them, for the replay tests of the rules and of the game's files.
#ifndef ZELBRIK_SCRIPTED_MATCH_H
#define ZELBRIK_SCRIPTED_MATCH_H

#include "replay.h"

enum Style { IDLE, TRACKER };

// How a scripted match goes: the menu's choice (0 one player, 1 two), the
// seed, each side's style, and when the prompt is answered Y: after
// leave_at ticks, or leave_in_end ticks into the end sequence (-1: never).
struct Script {
    int flag;
    unsigned seed;
    int left, right;
    long leave_at;
    long leave_in_end;
    int ending = MATCH_LEFT;  // how a match that is not decided ends
};

// Plays the script as play_match plays a match, through the same hand-off
// (step.h): a frame with its loss test between ticks (except where the
// logic catches up, one tick in 45 here), the prompt after the frame, a
// second event every 30 ticks (out of step with the hashes, as the
// seconds' clock is). A match that goes on past 20 minutes fails the test.
Replay record_match(const Script &s);

// The small matches that the damage cases start from: two players left
// by the prompt after 180 ticks, six hashes; and a one-player match that
// the computer wins against an idle player.
const Script SMALL_LEFT = {1, 99, TRACKER, TRACKER, 180, -1};
const Script SMALL_DECIDED = {0, 7, IDLE, IDLE, -1, -1};

// Every field of the two replays alike (the format they were read from
// aside).
void expect_same(const Replay &a, const Replay &b);

#endif
