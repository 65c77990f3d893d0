// The network link of a two-machine match, over ENet (UDP): one host that
// listens for one guest, datagrams checked on arrival (packet.h), and
// limits on sizes and rates so that the other side cannot flood memory.
// Nothing listens unless net_listen was called.
#ifndef ZELBRIK_NET_H
#define ZELBRIK_NET_H

#include "packet.h"

#include <cstddef>

enum Net_Event {
    NET_NOTHING,    // nothing arrived
    NET_CONNECTED,  // the other side is there
    NET_PACKET,     // a well-formed datagram
    NET_GONE        // the other side left, timed out, or never answered
};

// Opens the link: the host listens on port of every address, the guest
// reaches host (a name or an address) at port. 0, or -1 with why filled.
int net_listen(int port, char *why, size_t why_size);
int net_connect(const char *host, int port, char *why, size_t why_size);

// The next event; a malformed datagram, one from a second guest or one
// beyond the rate limit is dropped and counted, never returned.
Net_Event net_poll(Net_Packet *p);

// Sends p: control datagrams are reliable, input ones and pings are sent
// once (each input repeats what the last ones held).
void net_send(const Net_Packet *p);

// The round trip in milliseconds as ENet measures it; 0 when unknown.
int net_rtt_ms(void);

// Milliseconds on a clock that only goes forward.
long net_clock_ms(void);

// Datagram bytes sent and received (ENet's headers included), and
// datagrams dropped, since the link was opened.
long net_bytes_sent(void);
long net_bytes_received(void);
long net_dropped(void);

// Says goodbye (waiting up to wait_ms for what is still on its way) and
// closes the link.
void net_close(int wait_ms);

#endif
