// The fake link between two simulations of one network match.
#include "fake_link.h"

#include "packet.h"
#include "rules.h"

#include <deque>
#include <random>
#include <vector>

namespace {

// Integer division makes this 33, so the simulated clock runs slightly fast against a true
// thirtieth of a second.
const int TICK_MS = 1000 / 30;

// One packet in flight; due is in milliseconds on the simulated clock. Arrival goes by due and not
// by place in the queue, so jitter can reorder packets.
struct Datagram {
    long due;
    std::vector<unsigned char> bytes;
};

}  // namespace

// Depends on nothing but side and t, so a run can be repeated exactly. Dividing by 7 holds the
// same input for seven ticks: t from 0 to 6 hashes 1, t from 7 to 13 hashes 2.
int scripted_input(int side, long t)
{
    uint32_t h = (uint32_t)(t / 7 + 1) * 2654435761u ^ (uint32_t)side * 40503u;
    h ^= h >> 13;
    int in = (h & 1) ? TICK_UP : (h & 2) ? TICK_DOWN : 0;
    // Fires only when bits 4 to 6 are all set, whichever way the paddle moves.
    if ((h & 0x70) == 0x70)
        in |= TICK_FIRE;
    return in;
}

// Both machines play on the same game globals, so each one's state is saved before the next set-up
// overwrites them.
void start_machines(Machine *a, Machine *b, unsigned seed, int window, int input_delay)
{
    Machine *both[2] = {a, b};
    for (int side = 0; side < 2; side++) {
        Machine *x = both[side];
        setup_match(&x->m, 1, seed);
        start_replay(&x->rec, game_mode, seed);
        start_sync(&x->sync, side, input_delay, window, &x->rec);
        x->stalls = 0;
        save_state(&x->state, &x->m);
    }
}

// Must be paired with leave_machine: whatever is stepped or received in between works on the
// globals, and would be lost to the next machine's restore.
void enter_machine(Machine *x)
{
    restore_state(&x->state, &x->m);
}

void leave_machine(Machine *x)
{
    save_state(&x->state, &x->m);
}

// Side 0 goes first in each slot, so with no delay or jitter its packet arrives in the same slot,
// while side 1's waits for the next.
Link_Traffic play_over_link(Machine *a, Machine *b, const Fake_Link &link, long max_slots)
{
    std::mt19937 rnd(link.seed);
    std::deque<Datagram> wire[2];  // wire[i]: towards machine i
    Machine *both[2] = {a, b};
    Link_Traffic traffic{};
    long slot = 0;
    for (; slot < max_slots && !(a->sync.over && b->sync.over); slot++) {
        long now = slot * TICK_MS;
        for (int side = 0; side < 2; side++) {
            Machine *x = both[side];
            enter_machine(x);
            Sync *s = &x->sync;
            // A machine two or more ticks ahead sits out each slot divisible by hold_every, which
            // must not be zero. Such a slot is not counted as a stall.
            if (sync_lead(s, 2 * link.delay_ms) < 2 || slot % link.hold_every != 0) {
                if (sync_can_step(s))
                    sync_step(s, &x->m, scripted_input(side, s->run + s->delay));
                else
                    x->stalls++;
            }
            // Sent even when the machine was held or stalled. Traffic is counted before the loss
            // draw, so lost packets are included.
            Net_Packet p;
            sync_packet(s, &p);
            unsigned char bytes[NET_MAX_PACKET];
            size_t n = encode_packet(&p, bytes);
            traffic.bytes += (long)n;
            traffic.datagrams++;
            if ((int)(rnd() % 100) >= link.loss_pct) {
                int jitter = link.jitter_ms ? (int)(rnd() % (2 * link.jitter_ms + 1)) - link.jitter_ms : 0;
                wire[1 - side].push_back({now + link.delay_ms + jitter, {bytes, bytes + n}});
            }
            for (auto it = wire[side].begin(); it != wire[side].end();) {
                if (it->due > now) {
                    ++it;
                    continue;
                }
                Net_Packet q;
                if (decode_packet(it->bytes.data(), it->bytes.size(), &q) == 0)
                    sync_receive(s, &x->m, &q);
                else
                    traffic.undecoded++;
                it = wire[side].erase(it);
            }
            leave_machine(x);
        }
    }
    traffic.slots = slot;
    return traffic;
}

// Steps one millisecond at a time and returns the time until both sides have a delay, or max_ms if
// they did not agree in time.
long agree_over_link(Delay_Talk *host, Delay_Talk *guest, const Fake_Link &link, long max_ms)
{
    std::mt19937 rnd(link.seed);
    std::deque<Datagram> wire[2];  // wire[i]: towards side i, 0 the host
    Delay_Talk *both[2] = {host, guest};
    auto send = [&](int from, long now, const Net_Packet &p) {
        unsigned char bytes[NET_MAX_PACKET];
        size_t n = encode_packet(&p, bytes);
        // The delay goes reliably, as the game sends it; pings may be lost.
        if (p.kind != PACKET_DELAY && (int)(rnd() % 100) < link.loss_pct)
            return;
        // Uniform from -jitter_ms to +jitter_ms: 10 gives rnd() % 21 - 10.
        int jitter = link.jitter_ms ? (int)(rnd() % (2 * link.jitter_ms + 1)) - link.jitter_ms : 0;
        wire[1 - from].push_back({now + link.delay_ms + jitter, {bytes, bytes + n}});
    };
    long now = 1000;
    for (long start = now; now - start < max_ms; now++) {
        if (host->delay >= 0 && guest->delay >= 0)
            return now - start;
        for (int side = 0; side < 2; side++) {
            Net_Packet p;
            if (delay_talk_send(both[side], now, 0, &p))
                send(side, now, p);
            for (auto it = wire[side].begin(); it != wire[side].end();) {
                if (it->due > now) {
                    ++it;
                    continue;
                }
                Net_Packet q, reply;
                // The reply joins the other side's queue, so the iterator over this one stays
                // valid.
                if (decode_packet(it->bytes.data(), it->bytes.size(), &q) == 0 &&
                    delay_talk_receive(both[side], now, &q, &reply))
                    send(side, now, reply);
                it = wire[side].erase(it);
            }
        }
    }
    return max_ms;
}
