// The table of registered hosts, each under its join code: six code
// characters, the first this server's place in the games' list, the other
// five from getrandom. Fixed in size from the start; found by code and by
// the host's public endpoint.
#ifndef ZELBRIK_SERVER_CODES_H
#define ZELBRIK_SERVER_CODES_H

#include "rendezvous_proto.h"

#include <vector>

// A code lives an hour; a host that says nothing for a minute has left.
static const long CODE_LIFETIME_MS = 60L * 60 * 1000;
static const long HOST_SILENCE_MS = 60L * 1000;

struct Host {
    bool used;
    char code[RV_CODE_SIZE + 1];
    Rv_Endpoint pub;                 // as this server sees it
    Rv_Endpoint privates[RV_MAX_PRIVATE];
    int private_count;
    int flags;                       // RV_FLAG_NO_RELAY
    char program[RV_PROGRAM_SIZE];
    int version;                     // of the protocol it speaks
    uint32_t nonce;                  // of the REGISTER that made it: a repeat is no new game
    int watchers;                    // its watchers' sessions
    long registered_ms, heard_ms;
    int state;                       // RV_WAITING, RV_PLAYING
    int session;                     // its session's slot, or -1
};

extern std::vector<Host> hosts;
extern int host_count;

// Makes the table empty, for max hosts.
void start_hosts(int max);

// The first character of this server's codes (index 1..31).
char code_start(int index);

// A new host under a fresh code, from m (a REGISTER) and from: its slot,
// or -1 when the table or the address's share of it is full.
int add_host(const Rv_Message *m, const Rv_Endpoint *from, long now_ms);
int find_host(const char *code);
int find_host_at(const Rv_Endpoint *e);
void drop_host(int slot);

// Drops the hosts whose code is an hour old or who fell silent; calls
// gone(slot) before each goes.
void expire_hosts(long now_ms, void (*gone)(int slot));

// The seconds a host's code still lives.
int code_ttl(const Host *h, long now_ms);

bool same_endpoint(const Rv_Endpoint *a, const Rv_Endpoint *b);
uint64_t endpoint_key(const Rv_Endpoint *e);

#endif
