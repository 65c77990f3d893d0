// Watching a network match from a third machine: the host's side, which
// feeds each watcher the match's records, and the watcher's session.
#ifndef ZELBRIK_WATCH_H
#define ZELBRIK_WATCH_H

#include "netgame.h"

// The line for a host's refusal (REFUSE_...).
const char *refusal_line(int refusal);

// The host's: how many watch now.
int count_watchers(void);

// The host's: sends each watcher what it lacks of rec's records, a
// datagram at a time and a few a second; once the match has ended, the
// rest and the end, waiting a little for them to arrive.
void feed_watchers(const Replay *rec);
void finish_watchers(const Replay *rec);

// Watches the match hosted at n's address: the waiting screen, the match
// half a second behind the players, its result until a key. The replay
// is rec's. Returns 0 when no match was seen (Escape, refused, no host),
// 1 when rec holds one.
int run_watch(const Net_Setup *n, BITMAP *buffer1, BITMAP *buffer2, Replay *rec);

#endif
