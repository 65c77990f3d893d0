// Two simulations of one network match in one process, joined by a fake
// link that delays, jitters, reorders and loses datagrams as it is told:
// the sync tests and the network benchmark play their matches over it.
// Rules only: it needs no library.
#ifndef ZELBRIK_FAKE_LINK_H
#define ZELBRIK_FAKE_LINK_H

#include "delay.h"
#include "replay.h"
#include "sync.h"

// One machine: its own copy of the globals, kept while the other runs.
struct Machine {
    Sync sync;
    Match m;
    Match_State state;
    Replay rec;
    long stalls;  // slots in which its next tick could not run yet
};

struct Fake_Link {
    int delay_ms;    // one way
    int jitter_ms;   // plus or minus
    int loss_pct;
    int hold_every;  // a side 2 ticks ahead or more runs none in 1 slot of this many
    unsigned seed;   // of the delays and losses
};

// What went over the link.
struct Link_Traffic {
    long slots;      // of 1/30 s, until both sides ended the match
    long bytes;      // sent, both ways together
    long datagrams;
    long undecoded;  // datagrams that arrived and did not decode
};

// A player that changes what it holds every few ticks, so that guesses
// are often wrong, and fires now and then.
int scripted_input(int side, long t);

// Both machines set up for one two-player match: host a, guest b, each
// with its globals saved.
void start_machines(Machine *a, Machine *b, unsigned seed, int window, int input_delay);
// The machine's globals in place, and put away.
void enter_machine(Machine *x);
void leave_machine(Machine *x);

// Plays the match to its end over the link, or for max_slots: one slot of
// 1/30 s at a time, each machine stepping when it may (and holding back a
// tick when it runs ahead), sending one datagram and taking what arrived.
Link_Traffic play_over_link(Machine *a, Machine *b, const Fake_Link &link, long max_slots);

// The handshake's timing of the link over it: host and guest talk, a
// millisecond at a time, until both know the delay or max_ms have passed.
// Returns the milliseconds it took.
long agree_over_link(Delay_Talk *host, Delay_Talk *guest, const Fake_Link &link, long max_ms);

#endif
