// The game's side of a rendezvous server (docs/RENDEZVOUS.md): the host
// registers and gets a join code, the guest joins by it, both learn the
// other's endpoints and punch towards them from the link's own socket
// (net.h), and take the server's relay when punching fails. The meeting
// never ends a connected match: a server that goes silent only stops
// being asked.
#ifndef ZELBRIK_MEETING_H
#define ZELBRIK_MEETING_H

#include "net.h"

#include <cstddef>

// The servers a game knows, in the order of their places: a code's first
// character names its server's place.
enum { MAX_SERVERS = 31, SERVER_NAME_SIZE = 128 };
struct Server_List {
    int count;
    char name[MAX_SERVERS][SERVER_NAME_SIZE];  // the host, as written
    int port[MAX_SERVERS];
};

// Reads "HOST[:PORT], ..." (empty: no server) into list: NULL, or why not.
const char *read_server_list(const char *text, Server_List *list);

// True when text is a join code: exactly 6 code characters, either case.
bool is_join_code(const char *text);

// The place in a server list (0 the first) that the code's first
// character names.
int code_server_place(const char *code);

// Where the meeting stands, as the screens tell it.
enum Meeting_Stage {
    MEET_OFF,         // no server in use
    MEET_ASKING,      // a request waits for the server's answer
    MEET_WAITING,     // the host has its code and waits for a guest
    MEET_PUNCHING,    // both know each other's endpoints and punch
    MEET_RELAYED,     // the server relays: the guest connects through it
    MEET_CONNECTED,   // the link is up (or the host plays direct)
    MEET_FAILED       // the server refused, or never answered (why says which)
};

struct Meeting {
    int stage;
    int hosting;
    char server_name[SERVER_NAME_SIZE];  // as configured, for the screens
    Net_Address server;
    char code[8];            // the host's, or the one joined
    Net_Address seen;        // the host's public endpoint as the server saw it
    int relayed;             // the link goes through the server
    char why[160];           // MEET_FAILED: the line the screens show
    long stage_since;        // net_clock_ms when the stage began
    Net_Address mapped;      // this side's router mapping (portmap.h), once made
    Net_Address peer_mapped; // the other side's, as the server passed it on
};
extern Meeting meeting;

// Starts a meeting through server (name at port) on the link's open
// socket: the host registers, the guest joins code, and both ask their
// router to map the link's port (portmap.h). no_relay: this side
// refuses the relay. 0, or -1 with meeting.why filled (the server's name
// has no address).
int meeting_host(const char *name, int port, int no_relay);
int meeting_join(const char *name, int port, const char *code, int no_relay);
// The same for a watcher: the host, waiting or playing, is introduced to
// it and punches towards it, but keeps its place for a guest.
int meeting_watch(const char *name, int port, const char *code, int no_relay);

// Each pass of the loop: requests sent again, KEEP every 15 s, punching
// every 20 ms, STATUS every 250 ms, the router mapping told to the server
// once made (and said on standard output), and a host's punching towards
// the watchers introduced to it; connected says the link is up, playing
// that the host is in a match.
void meeting_tick(int connected, int playing);

// True when the link, once up, came through a router mapping: it goes to
// the other side's mapped endpoint, or this side was reached from an
// endpoint the server never named, which only its own mapping lets in.
bool meeting_mapped_path(void);

// The host let a guest go that never said hello: it waits again.
void meeting_wait_again(void);

// A guest that the host let go before the hellos (its hello lost, say)
// knocks again where its link went: the host punches on towards it and a
// relay carries on, while the server would hold the code busy for a while
// yet. 0, or -1 when there is nowhere to knock.
int meeting_knock_again(void);

// The host stops hosting, or a match by code ends: the server may forget
// this side (sent three times, as LEAVE has no answer). Before net_close.
void meeting_leave(void);

#endif
