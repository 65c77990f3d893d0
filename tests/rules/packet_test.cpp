// The network datagrams: each kind comes back as it was sent, and every
// datagram that is cut, padded, out of range or of no known kind is
// refused, whatever its bytes.
#include "packet.h"

#include "replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Encodes a packet and keeps just the length encode_packet returns, so the tests compare and spoil
// the exact bytes on the wire.
Bytes bytes_of(const Net_Packet &p)
{
    unsigned char out[NET_MAX_PACKET];
    size_t n = encode_packet(&p, out);
    return Bytes(out, out + n);
}

// A greeting with both optional parts, date and share, so that tests can cut them off its end one
// after the other. The 64-bit values repeat no byte, which makes a dropped or swapped byte show.
Net_Packet hello(void)
{
    Net_Packet p{};
    p.kind = PACKET_HELLO;
    std::strcpy(p.program, "1.0");
    p.simulation = SIMULATION_VERSION;
    p.datafile = 0x0123456789abcdefull;
    p.seed = 0xdeadbeef;
    p.mode = 2;
    p.date = 1798675200;
    p.share = 0x1122334455667788ull;
    return p;
}

Net_Packet inputs(int count)
{
    Net_Packet p{};
    p.kind = PACKET_INPUT;
    p.first = 1000;
    p.count = count;
    // Values run from 0 to 7, the three bits an input may have set; 8 is refused below.
    for (int i = 0; i < count; i++)
        p.input[i] = (unsigned char)(i % 8);
    p.ack = 990;
    p.run = 1003;
    // 960 is 32 * 30: a hash belongs to a thirtieth tick, and 961 would be refused.
    p.hash_tick = 960;
    p.hash = 0xfedcba9876543210ull;
    return p;
}

// A watcher's greeting keeps the program, simulation and datafile of hello() and has seed, mode,
// date and share at 0. The malformed cases show that a seed or a share in it gets it refused.
Net_Packet watch(void)
{
    Net_Packet p = hello();
    p.kind = PACKET_WATCH;
    p.seed = 0;
    p.mode = 0;
    p.date = 0;
    p.share = 0;
    return p;
}

Net_Packet ticks(int count)
{
    Net_Packet p{};
    p.kind = PACKET_TICKS;
    p.first = 4000;
    p.count = count;
    // The first record is 255, with all eight bits set, and each next one is 1 less, so a record
    // out of its place shows.
    for (int i = 0; i < count; i++)
        p.ticks[i] = (unsigned char)(255 - i);
    return p;
}

// Each packet is encoded, decoded and encoded again; equal bytes mean that what the datagram
// carries came through. Some fields are then compared by value as well, since a mistake made alike
// in both directions could pass the comparison of bytes.
TEST(Packets, EachKindComesBackAsSent)
{
    Net_Packet quit{}, desync{}, ping{}, pong{}, delay{}, end{}, refuse{};
    end.kind = PACKET_END;
    end.tick = 5400;
    end.ending = MATCH_LOST;
    refuse.kind = PACKET_REFUSE;
    refuse.refusal = REFUSE_FULL;
    quit.kind = PACKET_QUIT;
    quit.tick = 1230;
    desync.kind = PACKET_DESYNC;
    desync.tick = 3000;
    ping.kind = PACKET_PING;
    ping.stamp = 0xfffffff0u;
    pong.kind = PACKET_PONG;
    pong.stamp = 17;
    delay.kind = PACKET_DELAY;
    delay.delay = MAX_INPUT_DELAY;
    Net_Packet no_hash = inputs(3);
    // A hash_tick of 0 stands for no hash. A datagram that carries a hash of tick 0 is refused, so
    // this one has to travel without the hash to come back at all.
    no_hash.hash_tick = 0;
    no_hash.hash = 0;
    const Net_Packet sent[] = {hello(), inputs(0), inputs(1), inputs(NET_MAX_INPUTS), no_hash, quit, desync,
                               ping, pong, delay, watch(), ticks(1), ticks(NET_WATCH_TICKS), end, refuse};
    for (const Net_Packet &p : sent) {
        Bytes b = bytes_of(p);
        ASSERT_LE(b.size(), (size_t)NET_MAX_PACKET);
        Net_Packet got;
        ASSERT_EQ(decode_packet(b.data(), b.size(), &got), 0) << (char)p.kind;
        EXPECT_EQ(bytes_of(got), b);
        EXPECT_EQ(got.kind, p.kind);
    }
    Net_Packet got;
    Bytes b = bytes_of(hello());
    decode_packet(b.data(), b.size(), &got);
    EXPECT_STREQ(got.program, "1.0");
    EXPECT_EQ(got.datafile, 0x0123456789abcdefull);
    EXPECT_EQ(got.seed, 0xdeadbeefu);
    EXPECT_EQ(got.date, 1798675200);
    EXPECT_EQ(got.share, 0x1122334455667788ull);
    // Earlier games' hellos have no token share, or no date either: they
    // still read, so that the versions can be compared and named.
    b.resize(b.size() - 8);
    ASSERT_EQ(decode_packet(b.data(), b.size(), &got), 0);
    // got still holds the share of the full greeting decoded before, so a 0 shows that the decoder
    // sets a left-out field rather than leaving the old value.
    EXPECT_EQ(got.share, 0u);
    EXPECT_EQ(got.date, 1798675200);
    // Now 16 bytes are gone and the mode comes last. A greeting may end here or 8 bytes later, but
    // not in between, as the case with part of a date shows.
    b.resize(b.size() - 8);
    ASSERT_EQ(decode_packet(b.data(), b.size(), &got), 0);
    EXPECT_EQ(got.date, 0);
    EXPECT_EQ(got.seed, 0xdeadbeefu);
    b = bytes_of(inputs(5));
    decode_packet(b.data(), b.size(), &got);
    EXPECT_EQ(got.first, 1000u);
    EXPECT_EQ(got.count, 5);
    EXPECT_EQ(got.input[4], 4);
    EXPECT_EQ(got.hash, 0xfedcba9876543210ull);
    b = bytes_of(ping);
    decode_packet(b.data(), b.size(), &got);
    EXPECT_EQ(got.stamp, 0xfffffff0u);
    b = bytes_of(delay);
    decode_packet(b.data(), b.size(), &got);
    EXPECT_EQ(got.delay, MAX_INPUT_DELAY);
    b = bytes_of(ticks(NET_WATCH_TICKS));
    decode_packet(b.data(), b.size(), &got);
    EXPECT_EQ(got.first, 4000u);
    EXPECT_EQ(got.count, NET_WATCH_TICKS);
    EXPECT_EQ(got.ticks[NET_WATCH_TICKS - 1], 255 - NET_WATCH_TICKS + 1);
    b = bytes_of(end);
    decode_packet(b.data(), b.size(), &got);
    EXPECT_EQ(got.tick, 5400u);
    EXPECT_EQ(got.ending, MATCH_LOST);
}

TEST(Packets, EveryMalformedDatagramIsRefused)
{
    struct Case {
        const char *what;
        Net_Packet p;
        // Works on the encoded bytes, not on the packet. Where a count is raised past its limit, a
        // byte is added too, so that the length still agrees and the limit alone is broken.
        std::function<void(Bytes *)> spoil;
    };
    // The offsets follow the layout: two bytes of mark, the kind at 2, the body from 3. Numbers
    // lie low byte first, so 0x7f in byte 6 makes a first tick near 2^31. In an input datagram
    // byte 7 is the count, with 0x80 when a hash follows, and hash_tick starts at 16. A full
    // greeting ends in mode, date and share, 1 + 8 + 8 bytes, hence the mode at size - 17.
    const Case cases[] = {
        {"empty", hello(), [](Bytes *b) { b->clear(); }},
        {"wrong mark", hello(), [](Bytes *b) { (*b)[0] = 'X'; }},
        {"unknown kind", hello(), [](Bytes *b) { (*b)[2] = 'Z'; }},
        {"hello cut short", hello(), [](Bytes *b) { b->pop_back(); }},
        {"hello with a byte more", hello(), [](Bytes *b) { b->push_back(0); }},
        {"version without an end", hello(), [](Bytes *b) { std::memset(b->data() + 3, 'a', NET_PROGRAM_SIZE); }},
        {"empty version", hello(), [](Bytes *b) { (*b)[3] = 0; }},
        {"version with a control character", hello(), [](Bytes *b) { (*b)[4] = '\n'; }},
        {"bytes after the version's end", hello(), [](Bytes *b) { (*b)[3 + NET_PROGRAM_SIZE - 1] = 'x'; }},
        {"mode out of range", hello(), [](Bytes *b) { (*b)[b->size() - 17] = 3; }},
        {"hello with part of a date", hello(), [](Bytes *b) { b->resize(b->size() - 12); }},
        {"hello with part of a share", hello(), [](Bytes *b) { b->resize(b->size() - 4); }},
        {"hello with a share of 0", hello(), [](Bytes *b) { std::memset(b->data() + b->size() - 8, 0, 8); }},
        {"inputs cut short", inputs(4), [](Bytes *b) { b->pop_back(); }},
        {"inputs with a byte more", inputs(4), [](Bytes *b) { b->push_back(0); }},
        {"more inputs than allowed", inputs(NET_MAX_INPUTS), [](Bytes *b) { (*b)[7] = 0x80 | (NET_MAX_INPUTS + 1); b->push_back(0); }},
        {"a hash said to follow but missing", inputs(4), [](Bytes *b) { b->resize(b->size() - 12); }},
        {"a hash of tick 0", inputs(4), [](Bytes *b) { std::memset(b->data() + 16, 0, 4); }},
        {"an input with unknown bits", inputs(4), [](Bytes *b) { b->back() = 8; }},
        {"ticks beyond any match", inputs(4), [](Bytes *b) { (*b)[6] = 0x7f; }},
        {"a hash between the thirtieths", inputs(4), [](Bytes *b) { (*b)[16] += 1; }},
        {"quit with a byte more", hello(), [](Bytes *b) { b->resize(8); (*b)[2] = PACKET_QUIT; }},
        {"quit cut short", hello(), [](Bytes *b) { b->resize(6); (*b)[2] = PACKET_QUIT; }},
        {"desync cut short", hello(), [](Bytes *b) { b->resize(5); (*b)[2] = PACKET_DESYNC; }},
        {"ping cut short", hello(), [](Bytes *b) { b->resize(6); (*b)[2] = PACKET_PING; }},
        {"pong with a byte more", hello(), [](Bytes *b) { b->resize(8); (*b)[2] = PACKET_PONG; }},
        {"a watcher's hello with a seed", watch(), [](Bytes *b) { (*b)[3 + NET_PROGRAM_SIZE + 10] = 1; }},
        {"a watcher's hello without a date", watch(), [](Bytes *b) { b->resize(b->size() - 8); }},
        {"a watcher's hello with a share", watch(), [](Bytes *b) { b->insert(b->end(), 8, 1); }},
        {"no records", ticks(1), [](Bytes *b) { (*b)[7] = 0; b->pop_back(); }},
        {"more records than allowed", ticks(NET_WATCH_TICKS), [](Bytes *b) { (*b)[7] = NET_WATCH_TICKS + 1; b->push_back(0); }},
        {"records cut short", ticks(5), [](Bytes *b) { b->pop_back(); }},
        {"records beyond any match", ticks(5), [](Bytes *b) { (*b)[6] = 0x7f; }},
        {"an end of no known kind", hello(), [](Bytes *b) { b->resize(8); (*b)[2] = PACKET_END; (*b)[7] = 5; }},
        {"an end after no ending", hello(), [](Bytes *b) { b->resize(8); std::memset(b->data() + 3, 0, 5); (*b)[2] = PACKET_END; }},
        {"a refusal for no reason known", hello(), [](Bytes *b) { b->resize(4); (*b)[2] = PACKET_REFUSE; (*b)[3] = 3; }},
        {"a delay beyond the most", hello(), [](Bytes *b) { b->resize(4); (*b)[2] = PACKET_DELAY; (*b)[3] = MAX_INPUT_DELAY + 1; }},
    };
    for (const Case &c : cases) {
        Bytes b = bytes_of(c.p);
        c.spoil(&b);
        Net_Packet got;
        EXPECT_EQ(decode_packet(b.data(), b.size(), &got), -1) << c.what;
    }
    // One byte more than the largest datagram. The null pointer after it comes with a plausible
    // length of 10, so the length does not give it away.
    Bytes big(NET_MAX_PACKET + 1, 0);
    Net_Packet got;
    EXPECT_EQ(decode_packet(big.data(), big.size(), &got), -1);
    EXPECT_EQ(decode_packet(nullptr, 10, &got), -1);
}

}  // namespace
