// The server's answer to each datagram, and its timers: registering hosts,
// joining guests to them, the relay decision, expiry. Everything it sends
// goes through send_datagram, which the program points at its socket and
// the tests at their own list.
#ifndef ZELBRIK_SERVER_RENDEZVOUS_H
#define ZELBRIK_SERVER_RENDEZVOUS_H

#include "rendezvous_proto.h"

#include <cstddef>

struct Server_Counters {
    long received;           // datagrams
    long throttled;          // rendezvous datagrams beyond an address's allowance
    long malformed;          // with the mark, but not a well-formed request
    long stray;              // without the mark, from no relayed endpoint
    long cookies;            // COOKIE replies to unverified senders
    long registered, joined, relayed_sessions;
    long relayed_datagrams, relayed_bytes, relay_dropped;
    long sent, sent_bytes;
};

extern Server_Counters counters;
extern void (*send_datagram)(const Rv_Endpoint *to, const unsigned char *data, size_t size);
// The same from a lane's port (relay.h) other than the rendezvous port.
extern void (*send_on_lane)(int lane, const Rv_Endpoint *to, const unsigned char *data, size_t size);
void send_from_lane(int lane, const Rv_Endpoint *to, const unsigned char *data, size_t size);

// Empties every table and sizes them from config; picks new secrets.
void start_server(long now_ms);

// One datagram from an endpoint, to the rendezvous port or to a lane's.
// A lane answers only its host's STATUS (relay.h: open_lane), with a
// STATE; everything else without the mark there is relayed or dropped.
void receive_datagram(const unsigned char *data, size_t size, const Rv_Endpoint *from, long now_ms,
                      int lane = 0);

// The timers: pushes to hosts, relay decisions, expiry. Called at least
// every 50 ms.
void tick_server(long now_ms);

#endif
