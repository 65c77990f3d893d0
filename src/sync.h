// A match played by two machines that each simulate it, exchanging only
// their players' input records (packet.h carries them).
#ifndef ZELBRIK_SYNC_H
#define ZELBRIK_SYNC_H

#include "gamestate.h"
#include "replay.h"

#include <vector>

// The host steers the left paddle, the guest the right one. Each tick's
// local input is used `delay` ticks after it was taken; the other side's input may be
// guessed for up to `window` ticks (the last one known is assumed held),
// and when the real one differs the match is put back to the tick before
// it and played again, silently. With a window of 0 this is plain
// lockstep, and the delay must then be at least 1.
enum { SYNC_RING = 16, SYNC_MAX_WINDOW = SYNC_RING - 2, SYNC_MAX_LEAD = 64 };
struct Net_Packet;
struct Sync {
    int side;    // 0: this machine steers the left paddle, 1: the right
    int delay;   // ticks from taking a local input to the tick that uses it
    int window;  // ticks that may run on a guessed input
    std::vector<unsigned char> local;   // this side's input for tick t
    std::vector<unsigned char> remote;  // the other side's, as far as known
    long run;        // ticks simulated; the match's state is after them
    long confirmed;  // ticks simulated on known inputs only: final
    long acked;      // local records the other side holds
    long remote_run; // the other side's run, as last heard
    long over;       // ticks when a final tick ended the match, else 0
    long desync;     // the tick after which the two states differ, else 0
    long told_end;   // where the other side, leaving, cut its replay, else -1
    long remote_hash_tick;  // the other side's latest hash and its tick
    uint64_t remote_hash;
    long resimulated;       // ticks played again after a wrong guess
    long packets;           // datagrams made
    int every_rollback;     // tests: play every tick again once it is known
    unsigned char guess[SYNC_RING];  // the remote input tick t ran on
    int ended[SYNC_RING];            // tick t ended the match
    uint64_t hash_after[SYNC_RING];  // the state hash after tick t
    Match_State before[SYNC_RING];   // the state before tick t
    Replay *rec;  // the final ticks go into it
};

// The tick record of a network match: the two sides' bits, a second event
// every 30th tick and the loss test before every tick.
Tick_Input net_tick_input(long t, int left, int right);

void start_sync(Sync *s, int side, int delay, int window, Replay *rec);
// 1 when the next tick may run now.
int sync_can_step(const Sync *s);
// Takes this side's input for tick run + delay and runs tick run.
void sync_step(Sync *s, Match *m, int input);
// What the other side said: its inputs, what it holds of ours, its hash.
// Late inputs that differ from the guess put the match back and play it
// again. Anything out of place is ignored.
void sync_receive(Sync *s, Match *m, const Net_Packet *p);
// The next PACKET_INPUT for the other side: every record not yet held.
void sync_packet(Sync *s, Net_Packet *p);
// Ticks this side is ahead of the other, given the round trip.
long sync_lead(const Sync *s, int rtt_ms);
// The replay's end: the state put back to the last final tick first. A
// match that did not run to its end keeps only the ticks both sides hold
// final (sync_common_end), so that both sides' files are the same; the
// side that leaves says where it cut (told_end), and the other cuts there.
long sync_common_end(const Sync *s);
void end_sync(Sync *s, Match *m, int ending);

#endif
