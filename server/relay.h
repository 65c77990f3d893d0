// Sessions: a guest's join of a host, from the punching through the relay
// decision, and the relay itself, which passes datagrams between the two
// public endpoints within the byte allowances.
#ifndef ZELBRIK_SERVER_RELAY_H
#define ZELBRIK_SERVER_RELAY_H

#include "limits.h"
#include "rendezvous_proto.h"

#include <cstddef>
#include <vector>

// The relay is decided this long after the join if no side has connected;
// a decided session is kept a while for late STATUS questions, a relay
// until it falls silent.
static const long RELAY_AFTER_MS = 3000;
static const long PEER_PUSH_MS = 250;
static const long DECIDED_KEEP_MS = 10000;
static const long RELAY_SILENCE_MS = 30000;
// A host takes this many watchers; a watcher's feed is well under 1 KB a
// second, and its relay is given no more.
enum { RV_MAX_WATCHERS = 8, WATCHER_BYTES_PER_SECOND = 1024 };
// The largest datagram relayed (a whole UDP datagram within 1500 bytes).
enum { RV_MAX_RELAYED = 1472 };

struct Session {
    bool used;
    uint32_t id;
    int host;                        // the host's slot, or -1 once it has gone
    Rv_Endpoint host_pub, guest_pub;
    Rv_Endpoint guest_privates[RV_MAX_PRIVATE];
    int guest_private_count;
    int host_flags, guest_flags;
    long started_ms, decided_ms, relayed_ms, next_push_ms;
    int state;                       // Rv_Session_State
    bool host_heard;                 // the host has asked about it: no more pushes
    bool watch;                      // a watcher's, beside the host's match
    int host_version, guest_version; // of the protocol each side speaks
    Bucket to_host, to_guest;
    long relayed_bytes;
};

extern std::vector<Session> sessions;
extern int session_count, relay_count;

void start_sessions(int max);

// A new session of host slot for a guest at from (m its JOIN): its slot,
// or -1 when the table is full.
int add_session(int host, const Rv_Message *m, const Rv_Endpoint *from, long now_ms);
int find_session(uint32_t id);
int session_of_guest(const Rv_Endpoint *e);
void end_session(int slot);

// The host of slot is going: its sessions end, but for the relayed ones,
// which go on without it unless relayed_too (another game has taken its
// endpoint).
void forget_host(int slot, bool relayed_too);

// Makes the relay decision of a punching session: relayed, or why not.
void decide_session(int slot, long now_ms);

// Passes a datagram from an endpoint of a relayed session to the other
// one: true when from is such an endpoint (whether sent or dropped).
bool relay_datagram(const Rv_Endpoint *from, const unsigned char *data, size_t size, long now_ms);

#endif
