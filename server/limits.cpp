// Cookies, allowances per address and token buckets. The address table has
// a fixed size: an address not seen for a while gives its place to a new
// one, which starts with a full allowance, so a flood of forged addresses
// can only make the table forget, never grow.
#include "limits.h"

#include "config.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// An address hashes to one set of 4 places, 16384 places in all, so a lookup reads at most 4
// entries however many addresses have been seen.
enum { ADDRESS_SETS = 4096, WAYS = 4 };
static const long COOKIE_EPOCH_MS = 5 * 60 * 1000;

struct Address_Entry {
    uint32_t addr;   // 0: free
    long seen_ms;
    Bucket requests;
    Bucket joins;
};

static Address_Entry addresses[ADDRESS_SETS][WAYS];
// keys[0] makes the cookies and keys[1] picks the table places. start_limits draws both, so
// cookies handed out before a restart stop being valid.
static uint64_t keys[2][2];

void fill_random(void *out, size_t size)
{
    unsigned char *at = (unsigned char *)out;
    while (size > 0) {
        // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on from
        // where it stopped.
        ssize_t n = getrandom(at, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "zelbrik-server: no random numbers: %s\n", std::strerror(errno));
            std::exit(1);
        }
        at += n;
        size -= (size_t)n;
    }
}

void fill_bucket(Bucket *b, double burst, long now_ms)
{
    b->tokens = burst;
    b->last_ms = now_ms;
}

// Refills from the time since the last call, so no timer has to touch a bucket. A time not later
// than last_ms adds nothing. At rate 20, 250 ms add 5 tokens, capped at burst. A refused take
// keeps the refill; n = 0 just refills.
bool take_tokens(Bucket *b, double n, double rate, double burst, long now_ms)
{
    if (now_ms > b->last_ms) {
        b->tokens += rate * (double)(now_ms - b->last_ms) / 1000.0;
        if (b->tokens > burst)
            b->tokens = burst;
        b->last_ms = now_ms;
    }
    if (b->tokens < n)
        return false;
    b->tokens -= n;
    return true;
}

// SipHash-2-4.
static uint64_t rotl(uint64_t x, int b)
{
    return (x << b) | (x >> (64 - b));
}

static void sip_round(uint64_t v[4])
{
    v[0] += v[1]; v[1] = rotl(v[1], 13); v[1] ^= v[0]; v[0] = rotl(v[0], 32);
    v[2] += v[3]; v[3] = rotl(v[3], 16); v[3] ^= v[2];
    v[0] += v[3]; v[3] = rotl(v[3], 21); v[3] ^= v[0];
    v[2] += v[1]; v[1] = rotl(v[1], 17); v[1] ^= v[2]; v[2] = rotl(v[2], 32);
}

static uint64_t siphash(const uint64_t k[2], const unsigned char *in, size_t size)
{
    uint64_t v[4] = {k[0] ^ 0x736f6d6570736575ull, k[1] ^ 0x646f72616e646f6dull,
                     k[0] ^ 0x6c7967656e657261ull, k[1] ^ 0x7465646279746573ull};
    size_t whole = size - size % 8;
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m = 0;
        for (int j = 0; j < 8; j++)
            m |= (uint64_t)in[i + j] << (8 * j);
        v[3] ^= m;
        sip_round(v);
        sip_round(v);
        v[0] ^= m;
    }
    // The last block has the size's low byte on top of the leftover bytes. A cookie's 14 bytes
    // make one whole block, then 6 bytes with 14 in the top byte.
    uint64_t last = (uint64_t)size << 56;
    for (size_t j = 0; j < size % 8; j++)
        last |= (uint64_t)in[whole + j] << (8 * j);
    v[3] ^= last;
    sip_round(v);
    sip_round(v);
    v[0] ^= last;
    v[2] ^= 0xff;
    for (int i = 0; i < 4; i++)
        sip_round(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

uint64_t keyed_hash(int key, const void *data, size_t size)
{
    return siphash(keys[key], (const unsigned char *)data, size);
}

void start_limits(void)
{
    fill_random(keys, sizeof keys);
    std::memset(addresses, 0, sizeof addresses);
}

static uint64_t cookie_of_epoch(const Rv_Endpoint *e, long epoch)
{
    // Packed byte by byte, 4 of address, 2 of port and 8 of epoch, so that no struct padding gets
    // into the hash.
    unsigned char in[14];
    for (int i = 0; i < 4; i++)
        in[i] = (unsigned char)(e->addr >> (8 * i));
    in[4] = (unsigned char)e->port;
    in[5] = (unsigned char)(e->port >> 8);
    for (int i = 0; i < 8; i++)
        in[6 + i] = (unsigned char)((uint64_t)epoch >> (8 * i));
    return siphash(keys[0], in, sizeof in);
}

uint64_t cookie_for(const Rv_Endpoint *e, long now_ms)
{
    return cookie_of_epoch(e, now_ms / COOKIE_EPOCH_MS);
}

bool cookie_valid(const Rv_Endpoint *e, uint64_t cookie, long now_ms)
{
    long epoch = now_ms / COOKIE_EPOCH_MS;
    // The epoch before counts too, or a cookie made just before a boundary would fail at once. One
    // made at 299 s is of epoch 0 and holds until 600 s.
    return cookie == cookie_of_epoch(e, epoch) || cookie == cookie_of_epoch(e, epoch - 1);
}

// The entry of addr, made (in place of the longest unseen) when new.
static Address_Entry *entry_of(uint32_t addr, long now_ms)
{
    Address_Entry *set = addresses[keyed_hash(1, &addr, sizeof addr) % ADDRESS_SETS];
    Address_Entry *oldest = &set[0];
    for (int i = 0; i < WAYS; i++) {
        if (set[i].addr == addr && addr != 0) {
            set[i].seen_ms = now_ms;
            return &set[i];
        }
        // A free place is preferred, and the search ends there since places fill from the front.
        // In a full set the entry unseen longest is overwritten.
        if (set[i].addr == 0 || set[i].seen_ms < oldest->seen_ms)
            oldest = &set[i];
        if (set[i].addr == 0)
            break;
    }
    oldest->addr = addr;
    oldest->seen_ms = now_ms;
    fill_bucket(&oldest->requests, config.request_burst, now_ms);
    fill_bucket(&oldest->joins, config.failed_joins_per_minute, now_ms);
    return oldest;
}

bool allow_request(uint32_t addr, long now_ms)
{
    Address_Entry *e = entry_of(addr, now_ms);
    return take_tokens(&e->requests, 1, config.requests_per_second, config.request_burst, now_ms);
}

bool may_try_join(uint32_t addr, long now_ms)
{
    Address_Entry *e = entry_of(addr, now_ms);
    // Taking 0 tokens just refills; the charge comes later, from count_failed_join, when the code
    // finds no host. At 10 failures a minute, one try comes back every 6 seconds.
    return take_tokens(&e->joins, 0, config.failed_joins_per_minute / 60.0,
                       config.failed_joins_per_minute, now_ms) && e->joins.tokens >= 1;
}

void count_failed_join(uint32_t addr, long now_ms)
{
    Address_Entry *e = entry_of(addr, now_ms);
    take_tokens(&e->joins, 1, config.failed_joins_per_minute / 60.0, config.failed_joins_per_minute,
                now_ms);
}
