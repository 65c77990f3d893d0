// What a network match costs, in process: two simulations joined by a fake
// link with a given round trip, jitter and loss, as the sync tests join
// them. For each round trip, the time by which the local paddle answers
// later than in local play (slots between taking a key and running the
// tick that uses it, beyond local play's none), with rollback and with
// delay-based lockstep; the bytes each way; and how many ticks a second
// can be played again.
//
//   sync_bench DATAFILE
//
// Prints "NAME UNIT VALUE" lines for the benchmark script to gather.
#include "zelbrik.h"
#include "replay.h"
#include "sync.h"

#include "packet.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <vector>

typedef std::chrono::steady_clock Clock;

static const int TICK_MS = 1000 / 30;
// ENet's protocol and command headers and IPv4 and UDP's, per datagram.
static const int HEADER_BYTES = 12 + 28;

struct Side {
    Sync sync;
    Match m;
    Match_State state;
    Replay rec;
    long waited;  // slots in which the local key had to wait
};

struct Datagram {
    long due;
    std::vector<unsigned char> bytes;
};

static int scripted_input(int side, long t)
{
    uint32_t h = (uint32_t)(t / 7 + 1) * 2654435761u ^ (uint32_t)side * 40503u;
    h ^= h >> 13;
    return (h & 1) ? TICK_UP : (h & 2) ? TICK_DOWN : 0;
}

struct Result {
    double waited_ms;  // mean added delay of the local paddle
    double bytes_per_s;  // each way, game payload
    double datagrams_per_s;
    long resimulated;
    long ticks;
};

static Result play(int rtt_ms, int window, int delay, int every_rollback)
{
    static Side a, b;
    Side *both[2] = {&a, &b};
    for (int s = 0; s < 2; s++) {
        setup_match(&both[s]->m, 1, 321);
        start_replay(&both[s]->rec, game_mode, 321);
        start_sync(&both[s]->sync, s, delay, window, &both[s]->rec);
        both[s]->sync.every_rollback = every_rollback;
        both[s]->waited = 0;
        save_state(&both[s]->state, &both[s]->m);
    }
    std::mt19937 rnd(99);
    std::deque<Datagram> wire[2];
    long bytes = 0, datagrams = 0, slot = 0;
    for (; slot < 100000 && !(a.sync.over && b.sync.over); slot++) {
        long now = slot * TICK_MS;
        for (int s = 0; s < 2; s++) {
            Side *x = both[s];
            restore_state(&x->state, &x->m);
            if (sync_lead(&x->sync, rtt_ms) < 2 || slot % 3 != 0) {
                if (sync_can_step(&x->sync))
                    sync_step(&x->sync, &x->m, scripted_input(s, x->sync.run + x->sync.delay));
                else
                    x->waited++;
            }
            Net_Packet p;
            sync_packet(&x->sync, &p);
            unsigned char out[NET_MAX_PACKET];
            size_t n = encode_packet(&p, out);
            bytes += (long)n;
            datagrams++;
            if (rnd() % 100 >= 5) {
                int jitter = (int)(rnd() % 21) - 10;
                wire[1 - s].push_back({now + rtt_ms / 2 + (rtt_ms ? jitter : 0), {out, out + n}});
            }
            for (auto it = wire[s].begin(); it != wire[s].end();) {
                if (it->due > now) {
                    ++it;
                    continue;
                }
                Net_Packet q;
                if (decode_packet(it->bytes.data(), it->bytes.size(), &q) == 0)
                    sync_receive(&x->sync, &x->m, &q);
                it = wire[s].erase(it);
            }
            save_state(&x->state, &x->m);
        }
    }
    Result r;
    double seconds = slot / 30.0;
    long ticks = a.sync.over ? a.sync.over : a.sync.run;
    // A key waits its side's input delay, and a slot that could not run
    // its tick makes the key of that slot wait one more.
    double waits = (double)(a.waited + b.waited) / 2 / (ticks ? ticks : 1);
    r.waited_ms = (delay + waits) * TICK_MS;
    r.bytes_per_s = bytes / 2 / seconds;
    r.datagrams_per_s = datagrams / 2 / seconds;
    r.resimulated = a.sync.resimulated + b.sync.resimulated;
    r.ticks = ticks;
    return r;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sync_bench DATAFILE\n");
        return 2;
    }
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(8);
    set_color_conversion(COLORCONV_NONE);
    gfx = load_datafile(argv[1]);
    if (!gfx) {
        std::fprintf(stderr, "sync_bench: cannot load %s\n", argv[1]);
        return 2;
    }
    use_sound = 0;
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
    unload_datafile(gfx);
    return 0;
}
