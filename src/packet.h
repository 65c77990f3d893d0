// The datagrams of a network match: what each kind holds, and their bytes.
// Every datagram has a fixed size or a bounded one; decoding checks each
// field, so a datagram from the other side is either one of these, whole
// and within its limits, or nothing.
#ifndef ZELBRIK_PACKET_H
#define ZELBRIK_PACKET_H

#include "facts.h"

#include <cstddef>
#include <cstdint>

// The port a host listens on unless told otherwise.
#define NET_DEFAULT_PORT 24680

enum {
    NET_MAX_INPUTS = 32,     // input records in one datagram
    NET_MAX_PACKET = 64,     // bytes in the largest datagram
    NET_PROGRAM_SIZE = 16,   // the program's version, NUL-padded
    NET_MAX_TICK = 1 << 24,  // no tick count reaches this (six days of play)
    NET_WATCH_TICKS = 48     // replay records in one datagram to a watcher
};

// Why a host turned a peer away (PACKET_REFUSE).
enum {
    REFUSE_PLAYING = 1,  // a player is here already
    REFUSE_FULL = 2      // every watcher's place is taken
};

enum Net_Kind {
    PACKET_HELLO = 'H',   // who we are; the host's also says which match
    PACKET_INPUT = 'I',   // our input records and what we hold of the other's
    PACKET_QUIT = 'Q',    // we left the match, our replay cut after tick `tick`
    PACKET_DESYNC = 'D',  // our state after tick `tick` differs from yours
    // After the hellos: the host times round trips, then says the delay.
    PACKET_PING = 'P',    // the host's: echo `stamp`
    PACKET_PONG = 'O',    // the guest's: the stamp of a ping, echoed
    PACKET_DELAY = 'L',   // the host's: both sides use input delay `delay`
    // A watcher says PACKET_WATCH (a hello's fields) instead of a hello;
    // the host answers with its hello, then the match's replay records
    // and its end. Either kind of newcomer may be refused.
    PACKET_WATCH = 'W',
    PACKET_TICKS = 'T',   // the host's: replay records first .. first + count - 1
    PACKET_END = 'E',     // the host's: the match ended after `tick` ticks, as `ending`
    PACKET_REFUSE = 'X'   // the host's: not you, for reason `refusal`
};

struct Net_Packet {
    int kind;
    // PACKET_HELLO, PACKET_WATCH (whose seed, mode, date and share are 0)
    char program[NET_PROGRAM_SIZE];  // always NUL-terminated
    int simulation;
    uint64_t datafile;
    uint32_t seed;
    int mode;  // the host's: the match's game_mode; the guest's: 0
    int64_t date;  // the host's: when the match began, for both replays; 0 unknown
    uint64_t share;  // this side's random share of the datagram token; 0 none
    // PACKET_INPUT: one side's bits (TICK_UP | TICK_DOWN | TICK_FIRE) for
    // ticks first .. first + count - 1
    uint32_t first;
    int count;
    unsigned char input[NET_MAX_INPUTS];
    uint32_t ack;        // the sender holds our records of ticks 0 .. ack - 1
    uint32_t run;        // ticks the sender has simulated
    // 0 (none sent), or a multiple of REPLAY_HASH_EVERY: the sender's
    // state hash after that tick
    uint32_t hash_tick;
    uint64_t hash;
    // PACKET_TICKS: the records (replay.h's packed ticks), first and count above
    unsigned char ticks[NET_WATCH_TICKS];
    // PACKET_DESYNC, PACKET_END, PACKET_QUIT
    uint32_t tick;
    int ending;   // PACKET_END: MATCH_DECIDED .. MATCH_INTERRUPTED
    int refusal;  // PACKET_REFUSE: REFUSE_...
    // PACKET_PING, PACKET_PONG: the host's clock when it sent the ping
    uint32_t stamp;
    // PACKET_DELAY: 0 .. MAX_INPUT_DELAY ticks
    int delay;
};

// The bytes of p in out (NET_MAX_PACKET bytes of room); returns how many.
size_t encode_packet(const Net_Packet *p, unsigned char *out);

// 0 with p filled when data is a whole, well-formed datagram; -1 otherwise.
int decode_packet(const unsigned char *data, size_t size, Net_Packet *p);

#endif
