// libFuzzer target: any bytes as a datagram from the other side of a
// network match. The decoder refuses it or gives a datagram whose encoding
// decodes to the same bytes; a decoded datagram is then handed to a match
// in progress, which must stay within its limits, and to a watcher's
// records of a match. A crash, a sanitizer
// report, a runaway allocation or a broken limit is a finding.
//   build/fuzz/fuzz_packet -max_total_time=600 -max_len=64 CORPUS_DIR tests/fuzz/packets
#include "packet.h"

#include "rules.h"
#include "replay.h"
#include "sync.h"
#include "watchfeed.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

[[noreturn]] static void finding(const char *what)
{
    std::fprintf(stderr, "fuzz_packet: %s\n", what);
    std::abort();
}

static Sync kept;
static Match m;
static Replay rec;
static Watch_Feed feed;

// The match is a few ticks old, with the same bytes each time; it is set
// up again now and then so that the lists start short.
static void start_match(void)
{
    setup_match(&m, 1, 7);
    start_replay(&rec, game_mode, 7);
    start_sync(&kept, 1, 0, 8, &rec);
    for (int i = 0; i < 5; i++)
        sync_step(&kept, &m, TICK_UP);
    // Nothing plays them: the list starts empty each time.
    events.count = 0;
    start_watch_feed(&feed);
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static long inputs;
    if (inputs++ % 1000 == 0)
        start_match();
    Net_Packet p;
    if (decode_packet(data, size, &p) != 0)
        return 0;
    unsigned char again[NET_MAX_PACKET];
    size_t n = encode_packet(&p, again);
    // An earlier game's hello, without a date, comes back with a date of 0.
    static const unsigned char NO_DATE[8] = {0};
    bool dated = p.kind == PACKET_HELLO && n == size + 8 && std::memcmp(again + size, NO_DATE, 8) == 0;
    if ((n != size && !dated) || std::memcmp(again, data, size) != 0)
        finding("encoding what was decoded gives other bytes");
    if (p.kind == PACKET_INPUT && (p.count < 0 || p.count > NET_MAX_INPUTS))
        finding("a count beyond the limit");
    if (p.kind == PACKET_HELLO && strnlen(p.program, NET_PROGRAM_SIZE) == NET_PROGRAM_SIZE)
        finding("a version without its end");
    if (p.kind == PACKET_TICKS && (p.count < 1 || p.count > NET_WATCH_TICKS))
        finding("a watcher's count beyond the limit");
    long had = (long)feed.ticks.size();
    bool ended = feed.end >= 0;
    take_watch_packet(&feed, &p);
    if ((long)feed.ticks.size() > had + NET_WATCH_TICKS || (long)feed.ticks.size() > NET_MAX_TICK)
        finding("a watcher's records grew beyond the datagram's");
    if (ended && (long)feed.ticks.size() != had)
        finding("a watched match took records after its end");
    sync_receive(&kept, &m, &p);
    if ((long)kept.remote.size() > (long)kept.local.size() + SYNC_MAX_LEAD)
        finding("the other side's records grew beyond the limit");
    if (kept.acked > (long)kept.local.size())
        finding("more records held than were sent");
    if (kept.run - kept.confirmed > SYNC_MAX_WINDOW)
        finding("guessed further than the window");
    if (sync_can_step(&kept))
        sync_step(&kept, &m, TICK_DOWN);
    return 0;
}
