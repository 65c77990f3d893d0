// The datagrams' bytes: a two-byte mark, the kind, then fixed fields in
// little-endian order. Nothing of a datagram is trusted before it is read
// whole and each field is found within its limits.
#include "packet.h"

#include "bytes.h"

#include "replay.h"

#include <cstring>

// Turns a Net_Packet into datagram bytes and back with one switch for each direction, so a change
// to a kind's layout has to be made in both and in its size constant. encode_packet clamps counts
// and masks input bits rather than failing. decode_packet zeroes the packet, checks the size
// against the kind, then reads the fields in the order they were put and tests their ranges. A
// refused packet may already be partly filled, so its contents count only after a return of 0.
static const unsigned char MARK[2] = {'Z', 'B'};
static const size_t HEAD = 3;
// A hello ends with the host's date; one without it (an earlier game's)
// still reads, so that the line can name its version.
static const size_t HELLO_SIZE_WITHOUT_DATE = HEAD + NET_PROGRAM_SIZE + 2 + 8 + 4 + 1;
// The three lengths of a hello, 34, 42 and 50 bytes, are all that tells its forms apart; no flag
// in the datagram says which it is.
static const size_t HELLO_SIZE = HELLO_SIZE_WITHOUT_DATE + 8;
// Then this side's share of the match's datagram token; a hello without it
// plays with no token.
static const size_t HELLO_SIZE_WITH_SHARE = HELLO_SIZE + 8;
// The largest input datagram is 16 fixed bytes, 12 of hash and 32 records, 60 in all, which fits
// NET_MAX_PACKET's 64. Raising NET_MAX_INPUTS needs that sum done again.
static const size_t INPUT_FIXED = HEAD + 4 + 1 + 4 + 4;
static const size_t HASH_SIZE = 4 + 8;
// The count's top bit says that a hash follows the fixed fields.
static const int WITH_HASH = 0x80;
static const size_t DESYNC_SIZE = HEAD + 4;
static const size_t QUIT_SIZE = HEAD + 4;
static const size_t STAMP_SIZE = HEAD + 4;
static const size_t DELAY_SIZE = HEAD + 1;
static const size_t TICKS_FIXED = HEAD + 4 + 1;
static const size_t END_SIZE = HEAD + 4 + 1;
static const size_t REFUSE_SIZE = HEAD + 1;
static const int INPUT_BITS = TICK_UP | TICK_DOWN | TICK_FIRE;

size_t encode_packet(const Net_Packet *p, unsigned char *out)
{
    Writer w = {out, 0};
    put(&w, MARK[0], 1);
    put(&w, MARK[1], 1);
    put(&w, (unsigned char)p->kind, 1);
    switch (p->kind) {
    case PACKET_HELLO:
    case PACKET_WATCH:
        std::memset(out + w.n, 0, NET_PROGRAM_SIZE);
        // At most 15 characters go into the zeroed field, so a NUL is sure to end it, as
        // read_program demands.
        std::memcpy(out + w.n, p->program, strnlen(p->program, NET_PROGRAM_SIZE - 1));
        // The text was copied without put, so the writer's count is moved on by hand.
        w.n += NET_PROGRAM_SIZE;
        put(&w, (uint64_t)p->simulation, 2);
        put(&w, p->datafile, 8);
        put(&w, p->seed, 4);
        put(&w, (uint64_t)p->mode, 1);
        put(&w, (uint64_t)p->date, 8);
        // A share of 0 adds no bytes. A PACKET_WATCH has to keep it at 0, since the decoder takes
        // a watcher's datagram at 42 bytes only.
        if (p->share)
            put(&w, p->share, 8);
        break;
    case PACKET_INPUT: {
        int count = p->count < 0 ? 0 : p->count > NET_MAX_INPUTS ? NET_MAX_INPUTS : p->count;
        put(&w, p->first, 4);
        // Five inputs with a hash give 0x85, without one 0x05. The clamp to 32 keeps the count
        // clear of the top bit.
        put(&w, (uint64_t)(count | (p->hash_tick ? WITH_HASH : 0)), 1);
        put(&w, p->ack, 4);
        put(&w, p->run, 4);
        if (p->hash_tick) {
            put(&w, p->hash_tick, 4);
            put(&w, p->hash, 8);
        }
        for (int i = 0; i < count; i++)
            put(&w, p->input[i] & INPUT_BITS, 1);
        break;
    }
    case PACKET_DESYNC:
    case PACKET_QUIT:
        put(&w, p->tick, 4);
        break;
    case PACKET_TICKS: {
        // The decoder refuses an empty run, so a count below 1 goes out as 1, with ticks[0] as its
        // record.
        int count = p->count < 1 ? 1 : p->count > NET_WATCH_TICKS ? NET_WATCH_TICKS : p->count;
        put(&w, p->first, 4);
        put(&w, (uint64_t)count, 1);
        for (int i = 0; i < count; i++)
            put(&w, p->ticks[i], 1);
        break;
    }
    case PACKET_END:
        put(&w, p->tick, 4);
        put(&w, (uint64_t)p->ending, 1);
        break;
    case PACKET_REFUSE:
        put(&w, (uint64_t)p->refusal, 1);
        break;
    case PACKET_PING:
    case PACKET_PONG:
        put(&w, p->stamp, 4);
        break;
    case PACKET_DELAY:
        put(&w, (uint64_t)p->delay, 1);
        break;
    default:
        break;
    }
    return w.n;
}

// A version is printable text, at least one character, then NULs only.
static int read_program(const unsigned char *p, char *program)
{
    size_t n = strnlen((const char *)p, NET_PROGRAM_SIZE);
    // n is 0 for an empty text and 16 when no NUL ends it. For "1.2" it is 3, and bytes 3 to 15
    // must then all be 0.
    if (n == 0 || n == NET_PROGRAM_SIZE)
        return -1;
    for (size_t i = 0; i < NET_PROGRAM_SIZE; i++)
        if ((i < n && (p[i] < 0x20 || p[i] > 0x7e)) || (i >= n && p[i] != 0))
            return -1;
    std::memcpy(program, p, NET_PROGRAM_SIZE);
    return 0;
}

int decode_packet(const unsigned char *data, size_t size, Net_Packet *p)
{
    std::memset(p, 0, sizeof *p);
    if (!data || size < HEAD || size > NET_MAX_PACKET || data[0] != MARK[0] || data[1] != MARK[1])
        return -1;
    p->kind = data[2];
    const unsigned char *at = data + HEAD;
    switch (p->kind) {
    case PACKET_HELLO:
    case PACKET_WATCH:
        // A watcher's is always whole and has no share: watchers play no token.
        if ((size != HELLO_SIZE_WITH_SHARE && size != HELLO_SIZE && size != HELLO_SIZE_WITHOUT_DATE) ||
            (p->kind == PACKET_WATCH && size != HELLO_SIZE) ||
            read_program(at, p->program) != 0)
            return -1;
        at += NET_PROGRAM_SIZE;
        p->simulation = (int)get(&at, 2);
        p->datafile = get(&at, 8);
        p->seed = (uint32_t)get(&at, 4);
        p->mode = (int)get(&at, 1);
        p->date = size >= HELLO_SIZE ? (int64_t)get(&at, 8) : 0;
        p->share = size == HELLO_SIZE_WITH_SHARE ? get(&at, 8) : 0;
        if (p->kind == PACKET_WATCH && (p->seed || p->mode || p->date))
            return -1;
        // A share of 0 is sent as none.
        if (size == HELLO_SIZE_WITH_SHARE && p->share == 0)
            return -1;
        return p->mode <= 2 ? 0 : -1;
    case PACKET_INPUT:
        if (size < INPUT_FIXED)
            return -1;
    {
        p->first = (uint32_t)get(&at, 4);
        int count = (int)get(&at, 1);
        // A byte of 0x85 means 5 inputs and a hash, so the size must be exactly 16 + 12 + 5 = 33
        // bytes.
        p->count = count & ~WITH_HASH;
        p->ack = (uint32_t)get(&at, 4);
        p->run = (uint32_t)get(&at, 4);
        size_t hash_size = (count & WITH_HASH) ? HASH_SIZE : 0;
        if (p->count > NET_MAX_INPUTS || size != INPUT_FIXED + hash_size + (size_t)p->count)
            return -1;
        if (hash_size) {
            p->hash_tick = (uint32_t)get(&at, 4);
            p->hash = get(&at, 8);
            // A hash_tick of 0 means that no hash was sent, so it cannot come together with one.
            if (p->hash_tick == 0)
                return -1;
        }
        // The sum is made in 64 bits: in 32, a first near 2^32 would wrap round to a small number
        // and pass. Without a hash, hash_tick is 0 and passes the remainder test.
        if (p->first + (uint64_t)p->count > NET_MAX_TICK || p->ack > NET_MAX_TICK ||
            p->run > NET_MAX_TICK || p->hash_tick > NET_MAX_TICK || p->hash_tick % REPLAY_HASH_EVERY != 0)
            return -1;
        for (int i = 0; i < p->count; i++) {
            // One stray bit refuses the whole datagram, not just its record.
            if (at[i] & ~INPUT_BITS)
                return -1;
            p->input[i] = at[i];
        }
        return 0;
    }
    case PACKET_QUIT:
    case PACKET_DESYNC:
        if (size != (p->kind == PACKET_QUIT ? QUIT_SIZE : DESYNC_SIZE))
            return -1;
        p->tick = (uint32_t)get(&at, 4);
        return p->tick <= NET_MAX_TICK ? 0 : -1;
    case PACKET_TICKS:
        if (size < TICKS_FIXED)
            return -1;
        p->first = (uint32_t)get(&at, 4);
        p->count = (int)get(&at, 1);
        if (p->count < 1 || p->count > NET_WATCH_TICKS || size != TICKS_FIXED + (size_t)p->count ||
            p->first + (uint64_t)p->count > NET_MAX_TICK)
            return -1;
        std::memcpy(p->ticks, at, (size_t)p->count);
        return 0;
    case PACKET_END:
        if (size != END_SIZE)
            return -1;
        p->tick = (uint32_t)get(&at, 4);
        p->ending = (int)get(&at, 1);
        // This test needs the endings numbered in one run from MATCH_DECIDED to MATCH_INTERRUPTED.
        return p->tick <= NET_MAX_TICK && p->ending >= MATCH_DECIDED && p->ending <= MATCH_INTERRUPTED ? 0 : -1;
    case PACKET_REFUSE:
        if (size != REFUSE_SIZE)
            return -1;
        p->refusal = (int)get(&at, 1);
        return p->refusal == REFUSE_PLAYING || p->refusal == REFUSE_FULL ? 0 : -1;
    case PACKET_PING:
    case PACKET_PONG:
        if (size != STAMP_SIZE)
            return -1;
        p->stamp = (uint32_t)get(&at, 4);
        return 0;
    case PACKET_DELAY:
        if (size != DELAY_SIZE)
            return -1;
        p->delay = (int)get(&at, 1);
        // The delay comes from one unsigned byte and cannot be negative, so the upper limit is
        // enough.
        return p->delay <= MAX_INPUT_DELAY ? 0 : -1;
    default:
        return -1;
    }
}
