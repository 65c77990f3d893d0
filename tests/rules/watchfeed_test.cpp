// A watched match's records: cut into datagrams by the host and put
// together by a watcher, whole and in order, whatever comes twice, out of
// place or after the end.
#include "watchfeed.h"

#include "packet.h"
#include "replay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<unsigned char> records(int n)
{
    std::vector<unsigned char> r;
    for (int i = 0; i < n; i++)
        r.push_back((unsigned char)(i * 37 + 11));
    return r;
}

TEST(WatchFeed, DatagramsBuildTheRecordsAgain)
{
    const std::vector<unsigned char> sent = records(3 * NET_WATCH_TICKS + 5);
    Watch_Feed f;
    start_watch_feed(&f);
    Net_Packet p;
    long at = 0;
    int datagrams = 0;
    while (next_watch_ticks(sent, at, &p)) {
        unsigned char bytes[NET_MAX_PACKET];
        Net_Packet back;
        ASSERT_EQ(decode_packet(bytes, encode_packet(&p, bytes), &back), 0);
        take_watch_packet(&f, &back);
        at += p.count;
        datagrams++;
    }
    EXPECT_EQ(datagrams, 4);
    EXPECT_EQ(f.ticks, sent);
    EXPECT_EQ(f.end, -1);
}

TEST(WatchFeed, ARecordOutOfPlaceOrAfterTheEndIsIgnored)
{
    const std::vector<unsigned char> sent = records(100);
    Watch_Feed f;
    start_watch_feed(&f);
    Net_Packet p;
    next_watch_ticks(sent, 0, &p);  // 0 .. 47
    take_watch_packet(&f, &p);
    Net_Packet gap;
    next_watch_ticks(sent, 60, &gap);  // 60 ..: nothing of 48 .. 59 came
    take_watch_packet(&f, &gap);
    EXPECT_EQ(f.ticks.size(), (size_t)NET_WATCH_TICKS);
    Net_Packet overlap;
    next_watch_ticks(sent, 40, &overlap);  // 40 .. 87: only 48 on are new
    take_watch_packet(&f, &overlap);
    EXPECT_EQ(f.ticks, std::vector<unsigned char>(sent.begin(), sent.begin() + 88));
    // A match cut short ends before records held: the end is taken.
    Net_Packet end{};
    end.kind = PACKET_END;
    end.tick = 60;
    end.ending = MATCH_LEFT;
    take_watch_packet(&f, &end);
    EXPECT_EQ(f.end, 60);
    EXPECT_EQ(f.ending, MATCH_LEFT);
    Net_Packet more;
    next_watch_ticks(sent, 88, &more);
    take_watch_packet(&f, &more);
    end.tick = 100;
    end.ending = MATCH_LOST;
    take_watch_packet(&f, &end);
    EXPECT_EQ(f.ticks.size(), 88u);
    EXPECT_EQ(f.end, 60);
    EXPECT_EQ(f.ending, MATCH_LEFT);
    EXPECT_EQ(next_watch_ticks(sent, 100, &more), 0);
}

}  // namespace
