// The input delay of a network match, agreed in the handshake: the host
// times a few round trips with pings the guest echoes, decides the delay
// (its setting, or from the round trip) and tells the guest, so that both
// sides hold their inputs for the same number of ticks. The clock is the
// caller's, so that a test can run both sides in one process.
#ifndef ZELBRIK_DELAY_H
#define ZELBRIK_DELAY_H

#include "packet.h"

enum {
    DELAY_AUTO = -1,      // a setting: take it from the round trip
    DELAY_ROUND_TRIPS = 5 // round trips timed before the host decides
};

struct Delay_Talk {
    int host;
    int setting;      // the host's: DELAY_AUTO or 0 .. MAX_INPUT_DELAY
    int pings;        // sent
    long last_ping;   // when, on the caller's clock
    int rtt[DELAY_ROUND_TRIPS];
    int timed;        // round trips in rtt
    int told;         // the host has sent the delay
    int delay;        // the agreed delay once known, else -1
};

// The delay for a round trip: the one-way time in ticks, rounded, at most
// MAX_INPUT_DELAY.
int delay_for_round_trip(int rtt_ms);

void start_delay_talk(Delay_Talk *d, int host, int setting);

// What this side sends now, if anything (1 with *out filled): the host's
// pings, then its decision, which is final on the host once returned.
// fallback_rtt_ms stands for the round trip when too few pings came back.
int delay_talk_send(Delay_Talk *d, long now_ms, int fallback_rtt_ms, Net_Packet *out);

// Takes a datagram; 1 with *reply filled when it must be answered at once
// (the guest's echo of a ping). Other kinds are ignored.
int delay_talk_receive(Delay_Talk *d, long now_ms, const Net_Packet *p, Net_Packet *reply);

// The median of the round trips timed, or -1 when none was.
int delay_talk_rtt(const Delay_Talk *d);

#endif
