// Games hosted on the same network: a hosting game answers probes on a
// fixed discovery port, and a game looking for one sends a probe to every
// broadcast address (and the loopback) and lists who answered. An answer
// is never larger than its probe, and a host answers only so many a
// second, so nothing here can be used to flood a third party.
#ifndef ZELBRIK_LAN_H
#define ZELBRIK_LAN_H

#include <cstddef>
#include <cstdint>

// The UDP port where hosting games listen for probes (the game's own
// default port is the next one up).
#define LAN_PORT 24679

// A game that answered.
struct Lan_Game {
    uint32_t addr;     // IPv4, a.b.c.d as (a << 24 | b << 16 | c << 8 | d)
    int port;          // where it hosts
    int waiting;       // 1: it waits for a player; 0: it plays a match
    char name[33];     // its machine's name
    char version[16];  // its program's version
    long heard_ms;     // when it last answered (lan_clock_ms)
};

// ------------------------------------------------------------ hosting

// Starts answering probes: 0, or -1 with why filled (the port is taken by
// a program that does not share it). Several games on one machine share
// the port, and each hears the broadcasts.
int lan_answer_start(char *why, size_t why_size);

// Answers the probes that have come since, saying port and whether the
// game is waiting. Never waits; does nothing when not started.
void lan_answer(int port, int waiting);

void lan_answer_stop(void);

// ------------------------------------------------------------ looking

// Opens the socket that probes: 0, or -1 with why filled.
int lan_look_start(char *why, size_t why_size);

// Sends one probe to each broadcast address of this machine's interfaces
// that are up, to the limited broadcast and to the loopback.
void lan_probe(void);

// Takes the answers that came (never waits) and fills list with up to max
// games heard within the last forget_ms, in the order first heard; returns
// how many.
int lan_games(Lan_Game *list, int max, long forget_ms);

void lan_look_stop(void);

// Milliseconds on a clock that only goes forward.
long lan_clock_ms(void);

#endif
