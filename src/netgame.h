// A network session: the command line's choice, the handshake's check,
// the loop of the match and the figures it leaves.
#ifndef ZELBRIK_NETGAME_H
#define ZELBRIK_NETGAME_H

#include "packet.h"
#include "sync.h"

#include <allegro.h>

#include <cstddef>

// What the command line asked for: host on port, or join address at port,
// or join by code; through server at server_port when one is named.
struct Net_Setup {
    int host;
    int port;
    char address[256];
    char code[8];          // --join CODE, in capitals; else empty
    char server[128];      // the rendezvous server; empty: direct only
    int server_port;
    int no_relay;          // [network] relay = no
    const char *failure;   // a line to show instead of meeting (no server for a code)
};

// How a network session ended.
enum Net_Result {
    NET_CANCELLED,   // Escape before the other player came
    NET_DECIDED,     // the match ran to its end
    NET_LEFT,        // this player left with Escape, Y
    NET_OTHER_LEFT,  // the other player did
    NET_LOST,        // the other side went silent or away
    NET_DESYNC       // the two states differ
};

// Figures of the last network match, for the benchmarks.
struct Net_Stats {
    double seconds;
    long sent, received;  // bytes, ENet's headers included
    long resimulated;     // ticks played again
    long held, stalled;   // slots given up to stay in step, or waiting
    long dropped;         // datagrams refused
    int rtt_ms;           // the round trip at the end
};
extern Net_Stats net_stats;

// Reads a join code, or HOST[:PORT] into n (an IPv4 address or a name,
// then a port from 1 to 65535): NULL, or why not. Exactly six code
// characters with no dot or colon are a code, so a one-word host name
// needs its port.
const char *read_join_address(const char *text, Net_Setup *n);

// NULL when the two hellos can play together, else the line that says why.
const char *compare_hello(const Net_Packet *mine, const Net_Packet *theirs, char *line,
                          size_t size);

// The network screens' parts: a starfield under centred lines (big, one
// of them, four times the size); a line over the picture in b until a key;
// a failure before a match, until a key (show_refusal), which refuse also
// writes to stderr, ending the run with status 1.
void draw_lines(BITMAP *b, const char *const *lines, int n, const char *big = NULL);
void show_message(BITMAP *b, const char *text);
void show_refusal(BITMAP *b, const char *why);
[[noreturn]] void refuse(BITMAP *b, const char *why);

// A guest (or a watcher by code) gives up connecting after this long, and
// give_up refuses with the likeliest cause: nothing answered, no way
// through the routers, or a relay that carried nothing.
enum { CONNECT_GIVE_UP_MS = 15000 };
[[noreturn]] void give_up(const Net_Setup *n, BITMAP *b);

// This side's hello; the host's names the match by its seed.
void make_hello(Net_Packet *p, int host, unsigned seed);

// Another match on the same link, as the two players agree after one ran
// to its end: open while the link waits for the question, agreed when both
// said yes (the next run_net_session then plays it on these hellos, the
// host's seed), refused when the other side said no or went.
struct Net_Rematch {
    int open, agreed, refused;
    int heard;  // theirs came while this side finished its match
    Net_Packet mine, theirs;
};
extern Net_Rematch rematch;

// After a match that ran to its end: "Rematch? (Y/N)" on the last
// picture until both answer, either says no, or 30 s pass. 1 when both
// said yes; otherwise the link is closed and 0.
int agree_rematch(const Net_Setup *n, BITMAP *b);

// The loop of a network match on a set-up match and sync; the replay is
// ended here. Returns a Net_Result other than NET_CANCELLED.
int play_net_match(Match *m, BITMAP *buffer1, BITMAP *buffer2, Sync *s);
// A signal while a network match is played: its replay ends there, as
// interrupted, with the ticks final on both sides; 1 if there was one.
int end_net_match_now(void);

// The waiting or connecting screen (skipped for an agreed rematch), the
// handshake, the match with its closing message. Returns a Net_Result; a mismatch in the handshake ends
// the run with status 1.
int run_net_session(const Net_Setup *n, BITMAP *buffer1, BITMAP *buffer2, Replay *rec);

#endif
