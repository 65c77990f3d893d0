// What keeps the server bounded against a hostile network: address
// cookies (a sender must show it receives at its address before it is
// answered with more than a cookie), allowances per address, and token
// buckets for relayed bytes.
#ifndef ZELBRIK_SERVER_LIMITS_H
#define ZELBRIK_SERVER_LIMITS_H

#include "rendezvous_proto.h"

#include <cstdint>

// A token bucket: tokens added at a rate up to a ceiling, taken per use.
struct Bucket {
    double tokens;
    long last_ms;
};

// Fills b to burst.
void fill_bucket(Bucket *b, double burst, long now_ms);
// Takes n tokens when b holds them (refilled at rate a second, up to burst).
bool take_tokens(Bucket *b, double n, double rate, double burst, long now_ms);

// Picks the secret keys, from getrandom.
void start_limits(void);

// The cookie of an endpoint now; a cookie stays valid for 5 to 10 minutes.
uint64_t cookie_for(const Rv_Endpoint *e, long now_ms);
bool cookie_valid(const Rv_Endpoint *e, uint64_t cookie, long now_ms);

// Counts a rendezvous datagram from addr against its allowance.
bool allow_request(uint32_t addr, long now_ms);
// Whether addr may still try a join, and counting a failed one.
bool may_try_join(uint32_t addr, long now_ms);
void count_failed_join(uint32_t addr, long now_ms);

// A keyed hash of up to 16 bytes, for cookies and table places.
uint64_t keyed_hash(int key, const void *data, size_t size);

// Bytes of random from getrandom; the server stops if none can be had.
void fill_random(void *out, size_t size);

#endif
