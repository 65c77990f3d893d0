// The datagram token on ENet's own hooks: the checksum hook puts a 4-byte
// keyed sum after ENet's header of every datagram sent, the intercept
// checks it on every datagram received. While the two sides switch, a
// datagram may arrive in the other shape: the intercept adds or takes off
// the field so that ENet reads the shape it sends. ENet's hooks are the
// whole host's, so on a hosting link, where only the player's peer has
// the token, the hooks tell the peers apart by ENet's header: the
// others' datagrams go out and are read without the field.
#include "token.h"

#include <sys/random.h>

#include <cstring>

static bool known;
static bool tagged_seen;  // the other side sends the token: nothing else is taken
static uint64_t key0, key1;
static const ENetPeer *only;  // the one peer with the token; NULL: every one
static uint32_t received_field;  // what ENet's own check of this datagram must find

uint64_t token_share(void)
{
    uint64_t v = 0;
    while (v == 0)
        if (getrandom(&v, sizeof v, 0) != (ssize_t)sizeof v)
            v = 0;
    return v;
}

static uint64_t rotl(uint64_t x, int b)
{
    return x << b | x >> (64 - b);
}

static void rounds(uint64_t v[4], int n)
{
    for (int i = 0; i < n; i++) {
        v[0] += v[1]; v[1] = rotl(v[1], 13); v[1] ^= v[0]; v[0] = rotl(v[0], 32);
        v[2] += v[3]; v[3] = rotl(v[3], 16); v[3] ^= v[2];
        v[0] += v[3]; v[3] = rotl(v[3], 21); v[3] ^= v[0];
        v[2] += v[1]; v[1] = rotl(v[1], 17); v[1] ^= v[2]; v[2] = rotl(v[2], 32);
    }
}

// SipHash-2-4, folded to 32 bits.
uint32_t token_sum(uint64_t k0, uint64_t k1, const unsigned char *data, size_t size)
{
    uint64_t v[4] = {k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
                     k1 ^ 0x7465646279746573ULL};
    size_t whole = size - size % 8;
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m = 0;
        for (int j = 7; j >= 0; j--)
            m = m << 8 | data[i + j];
        v[3] ^= m;
        rounds(v, 2);
        v[0] ^= m;
    }
    uint64_t last = (uint64_t)size << 56;
    for (size_t j = 0; j < size % 8; j++)
        last |= (uint64_t)data[whole + j] << (8 * j);
    v[3] ^= last;
    rounds(v, 2);
    v[0] ^= last;
    v[2] ^= 0xff;
    rounds(v, 4);
    uint64_t h = v[0] ^ v[1] ^ v[2] ^ v[3];
    return (uint32_t)(h ^ h >> 32);
}

static ENetHost *current;

static unsigned peer_id(const unsigned char *d)
{
    unsigned id = (unsigned)d[0] << 8 | d[1];
    return id & ~(unsigned)(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
}

// Whether a datagram about to go out is for the peer with the token: ENet
// has put in its header the number that peer knows us by and the
// session's, and in the field the connection's number.
static bool sent_to_only(const ENetBuffer *head)
{
    const unsigned char *d = (const unsigned char *)head->data;
    unsigned session = ((unsigned)d[0] << 8 & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
    uint32_t connect;
    std::memcpy(&connect, d + head->dataLength - 4, 4);
    return peer_id(d) == only->outgoingPeerID && session == only->outgoingSessionID && connect == only->connectID;
}

static enet_uint32 ENET_CALLBACK checksum(const ENetBuffer *buffers, size_t count)
{
    // ENet checks what arrived with the same hook: the intercept has done so.
    if (current && count == 1 && buffers[0].data == current->receivedData)
        return received_field;
    // To another peer the datagram goes without the field: ENet writes
    // what this returns where the field was, past what it sends.
    if (only && !sent_to_only(&buffers[0])) {
        const_cast<ENetBuffer *>(buffers)[0].dataLength -= 4;
        return 0;
    }
    unsigned char all[ENET_PROTOCOL_MAXIMUM_MTU];
    size_t n = 0;
    for (size_t i = 0; i < count; i++) {
        size_t len = buffers[i].dataLength;
        if (len > sizeof all - n)
            len = sizeof all - n;
        std::memcpy(all + n, buffers[i].data, len);
        n += len;
    }
    return token_sum(key0, key1, all, n);
}

void token_clear(ENetHost *h)
{
    known = tagged_seen = false;
    key0 = key1 = 0;
    only = NULL;
    if (h)
        h->checksum = NULL;
    current = NULL;
}

void token_know(ENetHost *h, const ENetPeer *with, uint64_t host_share, uint64_t guest_share)
{
    key0 = host_share;
    key1 = guest_share;
    only = with;
    known = true;
    tagged_seen = false;
    current = h;
}

void token_send(ENetHost *h)
{
    if (known)
        h->checksum = checksum;
}

// Where the field sits: after the peer's number and, when present, the time.
static size_t header_size(const unsigned char *d)
{
    unsigned id = (unsigned)d[0] << 8 | d[1];
    return id & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? 4 : 2;
}

// What the sender put in the field before summing: the connection's
// number, or 0 on a datagram to no peer yet.
static bool field_before(const ENetHost *h, const unsigned char *d, uint32_t *v)
{
    unsigned id = peer_id(d);
    if (id == ENET_PROTOCOL_MAXIMUM_PEER_ID)
        *v = 0;
    else if (id < h->peerCount)
        *v = h->peers[id].connectID;
    else
        return false;
    return true;
}

static bool carries_token(const ENetHost *h, const unsigned char *d, size_t size)
{
    if (size < 2)
        return false;
    size_t at = header_size(d);
    uint32_t before;
    if (size < at + 4 || !field_before(h, d, &before))
        return false;
    unsigned char copy[ENET_PROTOCOL_MAXIMUM_MTU];
    std::memcpy(copy, d, size);
    uint32_t found;
    std::memcpy(&found, copy + at, 4);
    std::memcpy(copy + at, &before, 4);
    return token_sum(key0, key1, copy, size) == found;
}

// A datagram without the token, read as before the hellos: when this host
// sends the field, an empty one is put in for ENet's own check.
static int take_plain(ENetHost *h, unsigned char *d, size_t size, size_t at)
{
    if (h->checksum) {
        if (size + 4 > ENET_PROTOCOL_MAXIMUM_MTU || size < at)
            return 1;
        std::memmove(d + at + 4, d + at, size - at);
        received_field = 0;
        std::memcpy(d + at, &received_field, 4);
        h->receivedDataLength = size + 4;
    }
    return 0;
}

int token_refuses(ENetHost *h)
{
    if (!known)
        return 0;
    unsigned char *d = h->receivedData;
    size_t size = h->receivedDataLength;
    if (size < 2 || size > ENET_PROTOCOL_MAXIMUM_MTU)
        return 1;
    size_t at = header_size(d);
    // On a hosting link, ENet's header names the peer a datagram is for:
    // a watcher's, or a newcomer's connect, goes without the token.
    if (only && peer_id(d) != (unsigned)(only - h->peers))
        return take_plain(h, d, size, at);
    bool sending = h->checksum != NULL;
    if (carries_token(h, d, size)) {
        tagged_seen = true;
        if (sending) {
            std::memcpy(&received_field, d + at, 4);
        } else {
            std::memmove(d + at, d + at + 4, size - at - 4);
            h->receivedDataLength = size - 4;
        }
        return 0;
    }
    if (tagged_seen)
        return 1;
    // The other side does not send the token yet.
    return take_plain(h, d, size, at);
}
