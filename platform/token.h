// The match's datagram token: after the hellos, every datagram of the link
// carries a keyed checksum made from both sides' random shares, and one
// without it is dropped before ENet reads it, so that a sender that only
// knows the players' addresses can do nothing to the match.
#ifndef ZELBRIK_TOKEN_H
#define ZELBRIK_TOKEN_H

#include <enet/enet.h>

#include <cstddef>
#include <cstdint>

// A random share for this side's hello, never 0.
uint64_t token_share(void);

// The keyed checksum of size bytes under the key (k0, k1).
uint32_t token_sum(uint64_t k0, uint64_t k1, const unsigned char *data, size_t size);

// Clears the token: h carries none, as before the hellos.
void token_clear(ENetHost *h);

// The key is known: from now on what arrives with it is taken, and what
// arrives without it only until the other side's first datagram with it.
// With `only`, that peer's datagrams alone carry the token both ways, and
// the other peers' go as before; with NULL, every datagram of h does.
void token_know(ENetHost *h, const ENetPeer *only, uint64_t host_share, uint64_t guest_share);

// Every datagram h sends from now on carries the token.
void token_send(ENetHost *h);

// Called on each datagram that arrived, before ENet reads it: 1 drops it,
// 0 lets ENet read it (reshaped as this host's setting expects).
int token_refuses(ENetHost *h);

#endif
