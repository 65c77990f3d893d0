// Sessions: a guest's join of a host, from the punching through the relay
// decision, and the relay itself, which passes datagrams between the two
// public endpoints within the byte allowances, each host's on a lane of
// its session's own.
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
// A relayed session's lane is the server's port that its host sends to for
// it: the host's one endpoint may be relayed to its guest and to its
// watchers at once, and the port tells them apart. Lane 0 is the
// rendezvous port; a host's relayed sessions each take a lane of their
// own, the lowest free. Guests and watchers send to lane 0, where their
// own endpoints tell the sessions apart.
enum { RV_LANES = 1 + RV_MAX_WATCHERS };
extern uint16_t lane_ports[RV_LANES];  // set by the program; 0: a lane not open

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
    int lane;                        // relayed: the lane of the host's datagrams
    Rv_Endpoint host_at;             // the host's endpoint on it (port 0: not heard there yet)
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

// Passes a datagram that came to lane from an endpoint of a relayed
// session to the other one: true when from is such an endpoint there
// (whether sent or dropped).
bool relay_datagram(int lane, const Rv_Endpoint *from, const unsigned char *data, size_t size, long now_ms);

// A host's STATUS for session on lane (> 0) from from: the session's slot
// when it is relayed on that lane and from is the host's address, from then
// on the host's endpoint there; -1 otherwise.
int open_lane(int lane, uint32_t session, const Rv_Endpoint *from);

#endif
