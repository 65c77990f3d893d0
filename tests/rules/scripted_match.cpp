// Matches recorded from scripted players the way the live loop records
// them.
#include "scripted_match.h"

#include "rules.h"
#include "step.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const long MINUTE = 30L * 60;

// A scripted side: an idle one holds nothing; a tracker looks every tenth
// of a second (a quick player's reaction) for the nearest ball coming its
// way, holds the key towards it until it looks again, and fires now and
// then.
struct Player {
    int style;
    // Keys chosen at the last look; they carry over between calls, so each side needs its own
    // Player.
    int held;
};

int keys_of(Player *p, int side, long t)
{
    if (p->style == IDLE)
        return 0;
    if (t % 3 == 0) {
        const Object *me = &pl[side];
        int near = -1;
        for (int b = 0; b < cur_ball; b++) {
            bool coming = (ball[b].dir & 1) == side;
            int distance = std::abs(ball[b].x - me->x);
            // The near < 0 test comes first so that ball[-1] is never read; on a tie the lower
            // index stays.
            if (coming && (near < 0 || distance < std::abs(ball[near].x - me->x)))
                near = b;
        }
        int target = near < 0 ? 90 : ball[near].y;
        int centre = me->y + 5;
        // Within 4 of the centre no key is held, so the side does not jitter: with me->y at 80 the
        // centre is 85, a target of 89 gives 0 and 90 gives TICK_DOWN.
        p->held = target < centre - 4 ? TICK_UP : target > centre + 4 ? TICK_DOWN : 0;
        // 240 is a multiple of 3, so this falls on a look, and fire stays held for three ticks.
        if (t % 240 == 0)
            p->held |= TICK_FIRE;
    }
    return p->held;
}

}  // namespace

Replay record_match(const Script &s)
{
    Replay r;
    Match m;
    setup_match(&m, s.flag, s.seed);
    start_replay(&r, game_mode, s.seed);
    // Taken from the seed and not from a clock, so the same script gives the same date, which
    // expect_same compares.
    r.date = 1767225600 + s.seed;
    r.players[0] = PLAYER_KEYS;
    r.players[1] = s.flag == 1 ? PLAYER_PAD : PLAYER_COMPUTER;
    Player side[2] = {{s.left, 0}, {s.right, 0}};
    long end_began = -1;
    for (long t = 0;; t++) {
        if (t % 45 != 44)
            after_frame(&m);
        if (game_mode == 3 && end_began < 0)
            end_began = t;
        // Without the end_began >= 0 test, its starting -1 would make a leave_in_end of 10 match
        // at tick 9.
        bool leave = t == s.leave_at || (s.leave_in_end >= 0 && end_began >= 0 &&
                                         t - end_began == s.leave_in_end);
        if (t > 20 * MINUTE) {
            // ADD_FAILURE does not stop the run, so leave must end the loop.
            ADD_FAILURE() << "the scripted match goes on past 20 minutes";
            leave = true;
        }
        if (leave) {
            end_replay(&r, s.ending, &m);
            return r;
        }
        Tick_Input in;
        in.side[0] = keys_of(&side[0], 0, t);
        in.side[1] = s.flag == 1 ? keys_of(&side[1], 1, t) : 0;
        in.second = t % 30 == 12;
        int over = play_tick(&m, &in, &r);
        events.count = 0;
        // A decided match returns here without end_replay, so s.ending plays no part in it.
        if (over)
            return r;
    }
}

// EXPECT checks carry on after a mismatch, so one run reports each field that differs.
void expect_same(const Replay &a, const Replay &b)
{
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.simulation, b.simulation);
    EXPECT_STREQ(a.program, b.program);
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.hashes, b.hashes);
    EXPECT_EQ(a.ending, b.ending);
    EXPECT_EQ(a.final_loss_test, b.final_loss_test);
    EXPECT_EQ(a.lives[0], b.lives[0]);
    EXPECT_EQ(a.lives[1], b.lives[1]);
    EXPECT_EQ(a.final_hash, b.final_hash);
    EXPECT_EQ(a.date, b.date);
    for (int i = 0; i < NUM_PLAYERS; i++) {
        EXPECT_EQ(a.players[i], b.players[i]);
        EXPECT_EQ(a.portrait_w[i], b.portrait_w[i]);
        EXPECT_EQ(a.portrait_h[i], b.portrait_h[i]);
    }
}
