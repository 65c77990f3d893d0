// Two simulations of one network match in one process, joined by a fake
// link that delays, jitters, reorders and loses datagrams as a table says:
// both must end alike, as the replay of the same inputs ends, whether they
// guess and roll back or wait in lockstep; a changed state is found by the
// hashes; and what the other side sends cannot make the lists grow.
#include "fake_link.h"
#include "rules_support.h"
#include "step.h"

#include "packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Link_Case {
    const char *name;
    int delay_ms;   // one way
    int jitter_ms;  // plus or minus
    int loss_pct;
    int window;
    int input_delay;
    int keeps_pace;  // the window or the delay covers the round trip
};

class Sync_Test : public ::testing::Test {
protected:
    void SetUp() override { reset_rules_state(); }

    // Plays the match to its end over the link; every datagram that
    // arrives decodes.
    void play(Machine *a, Machine *b, const Link_Case &c, long *slots_used)
    {
        const Fake_Link link = {c.delay_ms, c.jitter_ms, c.loss_pct, 4, 1234};
        Link_Traffic traffic = play_over_link(a, b, link, 60000);
        EXPECT_EQ(traffic.undecoded, 0);
        *slots_used = traffic.slots;
    }

    // Plays `slots` slots over the link, then ends both sides so: left
    // by a, which tells b where it cut, or lost on both.
    void end_midway(Machine *a, Machine *b, const Link_Case &c, unsigned seed, unsigned link_seed, long slots,
                    int ending)
    {
        start_machines(a, b, seed, c.window, c.input_delay);
        const Fake_Link link = {c.delay_ms, c.jitter_ms, c.loss_pct, 4, link_seed};
        play_over_link(a, b, link, slots);
        if (ending == MATCH_LEFT)
            b->sync.told_end = sync_common_end(&a->sync);
        for (Machine *side : {a, b}) {
            enter_machine(side);
            end_sync(&side->sync, &side->m, ending);
            leave_machine(side);
        }
    }

    // The same inputs played as a replay plays them, on one machine.
    uint64_t local_replay_hash(unsigned seed, long ticks, const Machine *host, const Machine *guest)
    {
        Match m;
        setup_match(&m, 1, seed);
        for (long t = 0; t < ticks; t++) {
            Tick_Input in = net_tick_input(t, host->sync.local[t], guest->sync.local[t]);
            step_match(&m, &in, NULL);
        }
        return hash_state(&m);
    }

    void expect_alike(Machine *a, Machine *b, unsigned seed)
    {
        ASSERT_GT(a->sync.over, 0);
        ASSERT_EQ(a->sync.over, b->sync.over);
        EXPECT_EQ(a->sync.desync, 0);
        EXPECT_EQ(b->sync.desync, 0);
        enter_machine(a);
        uint64_t ha = hash_state(&a->m);
        end_sync(&a->sync, &a->m, MATCH_DECIDED);
        enter_machine(b);
        uint64_t hb = hash_state(&b->m);
        end_sync(&b->sync, &b->m, MATCH_DECIDED);
        EXPECT_EQ(ha, hb);
        EXPECT_EQ(a->rec.ticks, b->rec.ticks);
        EXPECT_EQ(a->rec.hashes, b->rec.hashes);
        EXPECT_EQ(ha, local_replay_hash(seed, a->sync.over, a, b));
        char line[256];
        EXPECT_EQ(check_replay(&a->rec, line, sizeof line), 0) << line;
    }
};

TEST_F(Sync_Test, BothSidesEndAsTheReplayOfTheirInputsOverEveryLink)
{
    const Link_Case cases[] = {
        {"rollback, perfect link", 0, 0, 0, 8, 0, 1},
        {"rollback, 50 ms", 25, 5, 2, 8, 0, 1},
        {"rollback, 100 ms and 5 % loss", 50, 10, 5, 8, 0, 1},
        {"rollback, 150 ms", 75, 20, 5, 8, 0, 1},
        {"rollback, 200 ms, 50 ms jitter, 10 % loss", 100, 50, 10, 8, 0, 1},
        {"rollback, 400 ms: waits beyond the window", 200, 50, 10, 8, 0, 0},
        {"rollback with a delay of 2, 150 ms", 75, 20, 5, 8, 2, 1},
        {"lockstep, 100 ms and 5 % loss", 50, 10, 5, 0, 3, 1},
        {"lockstep, 200 ms, 50 ms jitter, 10 % loss", 100, 50, 10, 0, 6, 1},
        {"lockstep with too short a delay: waits", 100, 50, 10, 0, 1, 0},
    };
    for (const Link_Case &c : cases) {
        SCOPED_TRACE(c.name);
        static Machine a, b;
        unsigned seed = 4000 + c.delay_ms;
        start_machines(&a, &b, seed, c.window, c.input_delay);
        long slots;
        play(&a, &b, c, &slots);
        expect_alike(&a, &b, seed);
        if (c.window > 0 && c.delay_ms > 0) {
            EXPECT_GT(a.sync.resimulated + b.sync.resimulated, 0);
        } else if (c.window == 0) {
            EXPECT_EQ(a.sync.resimulated + b.sync.resimulated, 0);
        }
        // Neither side runs away from the other: the match takes about as
        // many slots as ticks, unless the link is slower than the sync allows.
        if (c.keeps_pace) {
            EXPECT_LT(slots, a.sync.over * 11 / 10 + 60);
        }
    }
}

// A link cut both ways mid-match: each side keeps the ticks it knows are
// final on both, and both files come out the same, over fast and slow
// links, whenever the cut falls.
TEST_F(Sync_Test, ALinkCutBothWaysLeavesTheSameReplayOnBothSides)
{
    const Link_Case cases[] = {
        {"perfect link", 0, 0, 0, 10, 0, 1},
        {"100 ms and 5 % loss", 50, 10, 5, 10, 0, 1},
        {"200 ms, 50 ms jitter, 10 % loss", 100, 50, 10, 10, 2, 1},
    };
    int same = 0, cuts = 0;
    for (const Link_Case &c : cases) {
        for (long cut = 20; cut < 620; cut += 15) {
            SCOPED_TRACE(std::string(c.name) + ", cut at slot " + std::to_string(cut));
            static Machine a, b;
            end_midway(&a, &b, c, 77, (unsigned)(99 + cut), cut, MATCH_LOST);
            ASSERT_EQ(a.sync.over, 0);
            char line[256];
            EXPECT_EQ(check_replay(&a.rec, line, sizeof line), 0) << line;
            EXPECT_NE(std::string(line).find("ended by a lost connection"), std::string::npos) << line;
            EXPECT_LE((long)a.rec.ticks.size(), a.sync.confirmed);
            cuts++;
            if (encode_replay(&a.rec) == encode_replay(&b.rec)) {
                same++;
                continue;
            }
            // Else a hash's tick fell between the two reckonings: one side
            // kept one second more of the same ticks.
            const Replay &shorter = a.rec.ticks.size() < b.rec.ticks.size() ? a.rec : b.rec;
            const Replay &longer = &shorter == &a.rec ? b.rec : a.rec;
            EXPECT_EQ(longer.ticks.size(), shorter.ticks.size() + REPLAY_HASH_EVERY);
            EXPECT_TRUE(std::equal(shorter.ticks.begin(), shorter.ticks.end(), longer.ticks.begin()));
        }
    }
    std::printf("the same file on both sides after %d of %d cuts\n", same, cuts);
    EXPECT_GE(same, cuts - cuts / 20);
}

// One side leaves mid-match and says where it cut its replay: the other
// cuts there, so both files are the same wherever the leave falls.
TEST_F(Sync_Test, ASideThatLeavesAndTheOtherCutTheSameReplay)
{
    const Link_Case cases[] = {
        {"perfect link", 0, 0, 0, 10, 0, 1},
        {"200 ms, 50 ms jitter, 10 % loss", 100, 50, 10, 10, 2, 1},
    };
    for (const Link_Case &c : cases) {
        for (long cut = 20; cut < 620; cut += 15) {
            SCOPED_TRACE(std::string(c.name) + ", left at slot " + std::to_string(cut));
            static Machine a, b;
            end_midway(&a, &b, c, 78, (unsigned)(7 + cut), cut, MATCH_LEFT);
            char line[256];
            EXPECT_EQ(check_replay(&b.rec, line, sizeof line), 0) << line;
            EXPECT_EQ(encode_replay(&a.rec), encode_replay(&b.rec));
        }
    }
}

// The handshake: the host times the link and decides, the guest takes the
// host's delay whatever its own setting, over links lossy and slow (the
// link table above plays a match with such a delay).
TEST_F(Sync_Test, BothSidesUseTheDelayTheHostDecides)
{
    const struct {
        const char *name;
        int delay_ms, jitter_ms, loss_pct;
        int host_setting, guest_setting;
        int delay;
    } cases[] = {
        {"auto on a perfect link", 0, 0, 0, DELAY_AUTO, 5, 0},
        {"auto at 50 ms", 25, 3, 0, DELAY_AUTO, 0, 1},
        {"auto at 150 ms, 10 % loss", 75, 10, 10, DELAY_AUTO, 0, 2},
        {"auto at 200 ms, half the pings lost", 100, 5, 50, DELAY_AUTO, 1, 3},
        {"auto at 600 ms: the most", 300, 0, 0, DELAY_AUTO, 0, MAX_INPUT_DELAY},
        {"the host's number over the guest's auto", 50, 10, 5, 3, DELAY_AUTO, 3},
        {"the host's 0 over the guest's 5", 75, 0, 0, 0, 5, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Fake_Link link = {c.delay_ms, c.jitter_ms, c.loss_pct, 4, 99};
        Delay_Talk host, guest;
        start_delay_talk(&host, 1, c.host_setting);
        start_delay_talk(&guest, 0, c.guest_setting);
        long took = agree_over_link(&host, &guest, link, 10000);
        EXPECT_LT(took, 10000);
        EXPECT_EQ(host.delay, c.delay);
        EXPECT_EQ(guest.delay, c.delay);
        if (c.loss_pct < 50) {
            EXPECT_EQ(host.timed, DELAY_ROUND_TRIPS);
            EXPECT_NEAR(delay_talk_rtt(&host), 2 * c.delay_ms, 2 * c.jitter_ms + 1);
        }
    }
}

TEST_F(Sync_Test, PlayingEveryTickAgainChangesNothing)
{
    static Machine a, b;
    const Link_Case c = {"every tick again", 50, 20, 5, 8, 0, 1};
    start_machines(&a, &b, 77, c.window, c.input_delay);
    a.sync.every_rollback = b.sync.every_rollback = 1;
    long slots;
    play(&a, &b, c, &slots);
    expect_alike(&a, &b, 77);
    EXPECT_GE(a.sync.resimulated, a.sync.over);
}

// One star out of place in the host's state now and in every state it
// may go back to, as a fault in one simulation would leave it.
void move_star_on_host(Machine *x)
{
    Match_State now;
    save_state(&now, &x->m);
    for (long t = x->sync.confirmed; t < x->sync.run; t++) {
        restore_state(&x->sync.before[t % SYNC_RING], &x->m);
        stars[3].x ^= 1;
        save_state(&x->sync.before[t % SYNC_RING], &x->m);
    }
    restore_state(&now, &x->m);
    stars[3].x ^= 1;
}

TEST_F(Sync_Test, AChangedStateIsFoundByTheHashesOnBothSides)
{
    static Machine a, b;
    start_machines(&a, &b, 99, 8, 0);
    std::deque<Net_Packet> to[2];
    Machine *both[2] = {&a, &b};
    for (long slot = 0; slot < 400 && !(a.sync.desync && b.sync.desync); slot++) {
        for (int side = 0; side < 2; side++) {
            Machine *x = both[side];
            enter_machine(x);
            if (side == 0 && x->sync.run == 100)
                move_star_on_host(x);
            if (sync_can_step(&x->sync))
                sync_step(&x->sync, &x->m, scripted_input(side, x->sync.run));
            Net_Packet p;
            sync_packet(&x->sync, &p);
            to[1 - side].push_back(p);
            while (to[side].size() > 2) {
                sync_receive(&x->sync, &x->m, &to[side].front());
                to[side].pop_front();
            }
            leave_machine(x);
        }
    }
    EXPECT_EQ(a.sync.desync, 120);
    EXPECT_EQ(b.sync.desync, 120);
    EXPECT_FALSE(sync_can_step(&a.sync));
}

TEST_F(Sync_Test, WhatTheOtherSideSendsCannotGrowTheListsOrMoveTheMatch)
{
    static Machine a, b;
    start_machines(&a, &b, 5, 8, 0);
    enter_machine(&a);
    for (int i = 0; i < 20; i++)
        sync_step(&a.sync, &a.m, TICK_UP);
    uint64_t before = hash_state(&a.m);
    Net_Packet p{};
    p.kind = PACKET_INPUT;
    p.count = NET_MAX_INPUTS;
    for (uint32_t first = 0; first < 100000; first += NET_MAX_INPUTS) {
        p.first = first;
        p.ack = 1u << 23;
        p.run = first;
        sync_receive(&a.sync, &a.m, &p);
    }
    EXPECT_LE((long)a.sync.remote.size(), (long)a.sync.local.size() + SYNC_MAX_LEAD);
    EXPECT_LE(a.sync.acked, (long)a.sync.local.size());
    // Records far from the ones awaited are not taken at all.
    p.first = 5000;
    long have = (long)a.sync.remote.size();
    sync_receive(&a.sync, &a.m, &p);
    EXPECT_EQ((long)a.sync.remote.size(), have);
    // The inputs held were all 0, so the state after 20 ticks of confirmed
    // zeros is what it was: the guesses were right.
    EXPECT_EQ(hash_state(&a.m), before);
    EXPECT_EQ(a.sync.resimulated, 0);
    leave_machine(&a);
}

}  // namespace
