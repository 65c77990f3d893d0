// Little-endian fields of a datagram, written into a buffer and read back:
// the one byte order of the game's datagrams and of the rendezvous
// server's. The callers check every size before they read or write.
#ifndef ZELBRIK_BYTES_H
#define ZELBRIK_BYTES_H

#include <cstddef>
#include <cstdint>

struct Writer {
    unsigned char *out;
    size_t n;
};

inline void put(Writer *w, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        w->out[w->n++] = (unsigned char)(v >> (8 * i));
}

inline uint64_t get(const unsigned char **p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++)
        v |= (uint64_t)(*p)[i] << (8 * i);
    *p += bytes;
    return v;
}

#endif
