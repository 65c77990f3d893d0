// The rendezvous datagrams between a game and zelbrik-server: what each
// kind holds, its limits and its bytes. Shared by the server and the game.
// Every datagram has a bounded size; decoding checks each field, so a
// datagram is either one of these, whole and within its limits, or nothing.
// docs/RENDEZVOUS.md describes the exchange.
#ifndef ZELBRIK_RENDEZVOUS_PROTO_H
#define ZELBRIK_RENDEZVOUS_PROTO_H

#include <cstddef>
#include <cstdint>

// The port a server listens on unless told otherwise.
#define RV_DEFAULT_PORT 24690

enum {
    RV_VERSION = 2,         // the protocol's own version, in every datagram
    RV_OLDEST_VERSION = 1,  // the oldest still read (and answered in its own)
    RV_HEAD = 5,            // the mark, the version and the kind
    RV_CODE_SIZE = 6,       // characters in a join code
    RV_PROGRAM_SIZE = 16,   // the game's version, NUL-padded
    RV_MAX_PRIVATE = 4,     // private endpoints a side reports
    RV_MAX_MESSAGE = 80,    // bytes in the largest rendezvous datagram
    RV_MIN_REQUEST = 22,    // bytes in the smallest request (a STATUS)
    RV_COOKIE_SIZE = 17     // bytes in a COOKIE, the only reply to an unverified sender
};

enum Rv_Kind {
    // game to server; each carries the sender's cookie and a nonce that
    // the reply repeats
    RV_REGISTER = 'R',   // host: give me a code
    RV_JOIN = 'J',       // guest: put me in touch with the host of this code
    RV_KEEP = 'K',       // host: I am still here (waiting or playing)
    RV_STATUS = 'S',     // either side: how is this session going (and I am connected)
    RV_LEAVE = 'Q',      // host: drop my code; either side: end this session
    // server to game
    RV_COOKIE = 'C',     // show this cookie and send again
    RV_CODE = 'O',       // your code, and your public endpoint as seen here
    RV_PEER = 'P',       // the other side's endpoints, for punching
    RV_STATE = 'T',      // where a session stands
    RV_ERROR = 'E'       // a request refused, and why
};

// RV_REGISTER, RV_JOIN, RV_PEER: flags
enum {
    RV_FLAG_NO_RELAY = 1,  // the side named refuses the relay
    RV_FLAG_MAPPED = 2,    // its last private endpoint is its router's mapping
    RV_FLAGS_1 = 3,        // every flag of version 1
    // version 2
    RV_FLAG_AGAIN = 4,     // REGISTER: the same game again, keep its code
    RV_FLAG_WATCH = 8,     // JOIN, PEER: the joining side only watches
    RV_FLAGS = 15          // every flag there is
};

// RV_KEEP: the host's state
enum { RV_WAITING = 0, RV_PLAYING = 1 };
// RV_STATUS: the sender's state
enum { RV_TRYING = 0, RV_CONNECTED = 1 };
// RV_PEER: whom the receiver plays
enum { RV_ROLE_HOST = 0, RV_ROLE_GUEST = 1 };

// RV_STATE: a session's state
enum Rv_Session_State {
    RV_PUNCH = 0,         // both are punching; wait_ms until the relay decision
    RV_DIRECT = 1,        // a side reported connected: no relay
    RV_RELAYED = 2,       // the server relays between the two public endpoints
    RV_NO_RELAY = 3,      // not connected, and a side refused the relay
    RV_RELAY_FULL = 4,    // not connected, and the server relays no more matches
    RV_ENDED = 5          // the relay ended (a side left, or it fell silent)
};
enum { RV_LAST_STATE = RV_ENDED };

// RV_ERROR: the reason
enum Rv_Reason {
    RV_ERR_UNKNOWN_CODE = 1,    // no host has this code here
    RV_ERR_BUSY = 2,            // the host is in a match
    RV_ERR_FULL = 3,            // the server takes no more hosts or sessions
    RV_ERR_VERSION = 4,         // the host runs another version (in program)
    RV_ERR_WRONG_SERVER = 5,    // the code's first character names another server
    RV_ERR_EXPIRED = 6,         // this code is gone: register again
    RV_ERR_UNKNOWN_SESSION = 7, // no such session here, or not yours
    RV_ERR_WATCHERS = 8         // version 2: the host has all the watchers it takes
};
enum { RV_LAST_REASON = RV_ERR_WATCHERS };

// An IPv4 endpoint: addr is a.b.c.d as (a << 24 | b << 16 | c << 8 | d).
struct Rv_Endpoint {
    uint32_t addr;
    uint16_t port;
};

struct Rv_Message {
    int version;                     // 0 sends RV_VERSION; decoding gives the sender's
    int kind;
    uint32_t nonce;                  // all; the server's own pushes carry 0
    uint64_t cookie;                 // requests and RV_COOKIE
    char program[RV_PROGRAM_SIZE];   // REGISTER, JOIN, ERROR(VERSION): NUL-terminated
    int flags;                       // REGISTER, JOIN, PEER
    char code[RV_CODE_SIZE + 1];     // JOIN, KEEP, LEAVE (or empty), CODE; NUL-terminated
    int private_count;               // REGISTER, JOIN, PEER
    Rv_Endpoint privates[RV_MAX_PRIVATE];
    Rv_Endpoint seen;                // CODE: yours; PEER: the other side's public one
    int state;                       // KEEP, STATUS, STATE
    uint32_t session;                // STATUS, LEAVE, PEER, STATE (never 0 but in LEAVE)
    int role;                        // PEER
    int ttl;                         // CODE: seconds the code still lives
    int wait_ms;                     // STATE: until the relay decision
    int reason;                      // ERROR
};

// The mark every rendezvous datagram starts with. Read as an ENet header
// it has the compressed flag and a peer number above any game's peer
// count, so ENet would drop it: the game's intercept hook can take these
// datagrams off its own socket and leave the rest to ENet.
extern const unsigned char RV_MARK[3];

// True when data starts with the mark (whatever follows).
bool rv_is_rendezvous(const unsigned char *data, size_t size);

// True when c is one of the code characters.
bool rv_code_char(int c);
extern const char RV_ALPHABET[];   // 31 characters, no look-alikes
enum { RV_ALPHABET_SIZE = 31 };

// The bytes of m in out (RV_MAX_MESSAGE bytes of room); returns how many,
// 0 for a message that cannot be sent as it is (of no kind, or out of range).
size_t rv_encode(const Rv_Message *m, unsigned char *out);

// 0 with m filled when data is a whole, well-formed datagram; -1 otherwise.
int rv_decode(const unsigned char *data, size_t size, Rv_Message *m);

// True for the kinds a game sends to the server.
bool rv_is_request(int kind);

#endif
