// What a host tells a watcher of a match, and what a watcher keeps of it:
// the replay's records from the first tick, in order, then the end.
#ifndef ZELBRIK_WATCHFEED_H
#define ZELBRIK_WATCHFEED_H

#include <vector>

struct Net_Packet;

struct Watch_Feed {
    std::vector<unsigned char> ticks;  // the records so far, from tick 0
    long end;                          // the match's ticks once its end is told, else -1
    int ending;                        // MATCH_... with end
};

void start_watch_feed(Watch_Feed *f);
// Takes a host's PACKET_TICKS or PACKET_END. Records that do not follow
// on from those held, or come after the end, and anything else are
// ignored.
void take_watch_packet(Watch_Feed *f, const Net_Packet *p);
// The host's next PACKET_TICKS for a watcher that holds `sent` of the
// records: 1 with p filled, 0 when it has them all.
int next_watch_ticks(const std::vector<unsigned char> &ticks, long sent, Net_Packet *p);

#endif
