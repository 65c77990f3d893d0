// The records of a watched match, as the host cuts them into datagrams
// and a watcher puts them back together.
#include "watchfeed.h"

#include "packet.h"
#include "replay.h"

#include <cstring>

void start_watch_feed(Watch_Feed *f)
{
    f->ticks.clear();
    f->end = -1;
    f->ending = 0;
}

void take_watch_packet(Watch_Feed *f, const Net_Packet *p)
{
    long have = (long)f->ticks.size();
    if (p->kind == PACKET_TICKS && f->end < 0) {
        long first = p->first;
        // Sent reliably and in order, so a gap is a forgery: ignored.
        for (long t = have; t < first + p->count && first <= have; t++)
            f->ticks.push_back(p->ticks[t - first]);
    } else if (p->kind == PACKET_END && f->end < 0) {
        // It may come before records held: a match cut short keeps only
        // the ticks both players hold.
        f->end = p->tick;
        f->ending = p->ending;
    }
}

int next_watch_ticks(const std::vector<unsigned char> &ticks, long sent, Net_Packet *p)
{
    long left = (long)ticks.size() - sent;
    if (left <= 0)
        return 0;
    std::memset(p, 0, sizeof *p);
    p->kind = PACKET_TICKS;
    p->first = (uint32_t)sent;
    p->count = (int)(left > (long)NET_WATCH_TICKS ? (long)NET_WATCH_TICKS : left);
    std::memcpy(p->ticks, ticks.data() + sent, (size_t)p->count);
    return 1;
}
