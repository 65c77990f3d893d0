// The network link of a two-machine match, over ENet (UDP): one host that
// listens for one guest, datagrams checked on arrival (packet.h), and
// limits on sizes and rates so that the other side cannot flood memory.
// Nothing listens unless net_listen was called.
#ifndef ZELBRIK_NET_H
#define ZELBRIK_NET_H

#include "packet.h"

#include <cstddef>
#include <cstdint>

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

// Once the two have met: ENet never gives the link up for an unanswered
// resend, nor holds back datagrams for losses it saw; the game alone
// decides, from its own silence, when the other side is gone.
void net_keep_link(void);

// The round trip in milliseconds as ENet measures it; 0 when unknown.
int net_rtt_ms(void);

// Milliseconds on a clock that only goes forward.
long net_clock_ms(void);

// Datagram bytes sent and received (ENet's headers included), and
// datagrams dropped, since the link was opened.
long net_bytes_sent(void);
long net_bytes_received(void);
long net_dropped(void);
// Datagrams sent and received since the link was opened (each has 28
// bytes of IPv4 and UDP headers beside the counts above).
long net_datagrams(void);

// ---------------------------------------------------------------- by code
// A match by code shares the link's one socket with the rendezvous
// (meeting.h): its datagrams go out beside ENet's, the intercept takes
// them off before ENet sees them, and the guest tries several endpoints
// of the host at once, the first to answer becoming the link.

// An IPv4 endpoint: addr is a.b.c.d as (a << 24 | b << 16 | c << 8 | d).
struct Net_Address {
    uint32_t addr;
    uint16_t port;
};

// name (an address or a host name) at port: 0, or -1 when it has no
// IPv4 address.
int net_resolve(const char *name, int port, Net_Address *a);

// "a.b.c.d:port" in text (24 bytes of room).
void net_address_text(const Net_Address *a, char *text, size_t size);

// Opens the link for a match by code: on port (0: any free one), with
// room for peers ENet peers (the guest's tries). 0, or -1 with why filled.
int net_open(int port, int peers, char *why, size_t why_size);

// The port the link's socket is bound to; 0 when it is closed.
int net_port(void);

// Up to max IPv4 addresses of this machine's interfaces that are up, the
// loopback left out; returns how many.
int net_lan_addresses(uint32_t *addr, int max);

// One more ENet connect, to a; the first try that connects is the link and
// the others are dropped. 0, or -1 when there is no room.
int net_try(const Net_Address *a);

// Gives up every try not yet connected.
void net_drop_tries(void);

// The link's other end, once connected: 0, or -1.
int net_link_address(Net_Address *a);

// A datagram of our own from the link's socket.
void net_send_raw(const Net_Address *to, const void *data, size_t size);

// The time to live of what the socket sends; 0 puts the system's back.
void net_set_ttl(int ttl);

// Called with every datagram before ENet sees it; returns 1 to take it.
typedef int (*Net_Intercept)(const Net_Address *from, const unsigned char *data, size_t size);
void net_set_intercept(Net_Intercept f);

// ---------------------------------------------------------------- hosting
// A hosting link (net_listen, or net_open on a port of its own) takes as
// the link the first newcomer that says a hello while there is none, and
// up to NET_MAX_WATCHERS that say a watcher's hello; it answers each of
// these with the greeting (the host's hello). A player's hello while
// there is a link, or a watcher's with every place taken, is refused
// (PACKET_REFUSE); anything else from a newcomer, or silence for a
// second, is dropped unanswered. Watchers' own datagrams are dropped.
enum { NET_MAX_WATCHERS = 8 };
struct Net_Watcher {
    int in_use;
    long sent;     // the game's: replay records sent so far
    long next_ms;  // the game's: when the next may go
};
extern Net_Watcher net_watchers[NET_MAX_WATCHERS];

void net_set_greeting(const Net_Packet *hello);
// Lets the link go (its hello was refused); the next newcomer may be it.
void net_drop_link(void);
// Sends p reliably to watcher i.
void net_send_watcher(int i, const Net_Packet *p);
// 1 while something sent to watcher i is not yet acknowledged.
int net_watcher_busy(int i);
// Waits up to wait_ms until every watcher holds all that was sent to it.
void net_flush_watchers(int wait_ms);

// ---------------------------------------------------------------- token
// After the hellos every datagram of the match carries a token made from
// both sides' random shares (token.h): what arrives without it is dropped
// unseen, ENet's own datagrams and relayed ones alike. On a hosting link
// that is the player's peer's alone: watchers and newcomers go without.

// A random share for this side's hello, never 0.
uint64_t net_token_share(void);

// Both shares are known: datagrams with the token are taken from now on,
// and those without only until the other side's first one with it. No
// token when either share is 0 (an earlier game's hello).
void net_use_token(uint64_t host_share, uint64_t guest_share);

// Every datagram sent carries the token from now on: called once the
// other side is known to hold both shares.
void net_send_token(void);

// Says goodbye (waiting up to wait_ms for what is still on its way) and
// closes the link.
void net_close(int wait_ms);

#endif
