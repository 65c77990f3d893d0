// What a network match costs, in process: two simulations joined by a fake
// link with a given round trip, jitter and loss, as the sync tests join
// them. For each round trip, the time by which the local paddle answers
// later than in local play (slots between taking a key and running the
// tick that uses it, beyond local play's none), with rollback and with
// delay-based lockstep; the bytes each way; and how many ticks a second
// can be played again.
//
//   sync_bench [DATAFILE]
//
// (The benchmark script passes the datafile, which the rules do not read.)
//
// Prints "NAME UNIT VALUE" lines for the benchmark script to gather.
#include "fake_link.h"

#include <chrono>
#include <cstdio>

typedef std::chrono::steady_clock Clock;

static const int TICK_MS = 1000 / 30;
// ENet's protocol and command headers and IPv4 and UDP's, per datagram.
static const int HEADER_BYTES = 12 + 28;

struct Result {
    double waited_ms;  // mean added delay of the local paddle
    double bytes_per_s;  // each way, game payload
    double datagrams_per_s;
    long resimulated;
    long ticks;
};

static Result play(int rtt_ms, int window, int delay, int every_rollback)
{
    static Machine a, b;
    start_machines(&a, &b, 321, window, delay);
    a.sync.every_rollback = b.sync.every_rollback = every_rollback;
    const Fake_Link link = {rtt_ms / 2, rtt_ms ? 10 : 0, 5, 3, 99};
    Link_Traffic traffic = play_over_link(&a, &b, link, 100000);
    Result r;
    double seconds = traffic.slots / 30.0;
    long ticks = a.sync.over ? a.sync.over : a.sync.run;
    // A key waits its side's input delay, and a slot that could not run
    // its tick makes the key of that slot wait one more.
    double waits = (double)(a.stalls + b.stalls) / 2 / (ticks ? ticks : 1);
    r.waited_ms = (delay + waits) * TICK_MS;
    r.bytes_per_s = traffic.bytes / 2 / seconds;
    r.datagrams_per_s = traffic.datagrams / 2 / seconds;
    r.resimulated = a.sync.resimulated + b.sync.resimulated;
    r.ticks = ticks;
    return r;
}

int main(int argc, char **)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: sync_bench [DATAFILE]\n");
        return 2;
    }
    const int rtts[] = {0, 50, 100, 150};
    for (int rtt : rtts) {
        Result roll = play(rtt, 10, 0, 0);
        // Lockstep needs the input delay to cover half the round trip and
        // the jitter.
        int delay = (rtt / 2 + 10) / TICK_MS + 1;
        Result lock = play(rtt, 0, delay, 0);
        std::printf("net_rollback_delay_%d ms %.1f\n", rtt, roll.waited_ms);
        std::printf("net_lockstep_delay_%d ms %.1f\n", rtt, lock.waited_ms);
        if (rtt == 100) {
            std::printf("net_payload_each_way B/s %.0f\n", roll.bytes_per_s);
            std::printf("net_wire_each_way B/s %.0f\n",
                        roll.bytes_per_s + roll.datagrams_per_s * HEADER_BYTES);
        }
    }
    // Every tick played again once its input is known, timed.
    Clock::time_point t0 = Clock::now();
    Result all = play(100, 10, 0, 1);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("net_resim_ticks ticks/s %.0f\n", (all.resimulated + 2.0 * all.ticks) / s);
    return 0;
}
