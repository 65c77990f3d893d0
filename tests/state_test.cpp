// The match state as one value: saved, restored and played on to the same
// end (the basis of rollback), and its hash, which follows everything that
// decides the rest of a match and nothing else.
#include "test_support.h"
#include "step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

const unsigned SEED = 4711;

// Tick t's record in a scripted match: each side sweeps up and down in runs
// of its own length and fires now and then; a second event every 30th tick
// and the loss test after every tick but the last, as in live play.
Tick_Input scripted_record(long t)
{
    int left = (t / 40) % 2 ? TICK_UP : TICK_DOWN;
    if (t % 97 == 0)
        left |= TICK_FIRE;
    int right = (t / 55) % 2 ? TICK_DOWN : TICK_UP;
    if (t % 71 == 0)
        right |= TICK_FIRE;
    return tick_input(left, right, t % 30 == 0, t > 0);
}

class StateTest : public ::testing::Test {
protected:
    Match m{};

    void SetUp() override
    {
        load_test_datafile();
        reset_game_globals();
    }

    // Plays ticks from..to-1 (or to the match's end) and returns the hash
    // after each.
    std::vector<uint64_t> play(long from, long to)
    {
        std::vector<uint64_t> hashes;
        for (long t = from; t < to; t++) {
            Tick_Input in = scripted_record(t);
            int over = step_match(&m, &in, NULL);
            hashes.push_back(hash_state(&m));
            if (over)
                break;
        }
        return hashes;
    }

    // In play, with a rocket of each side in flight and a free slot that an
    // earlier rocket left its place in.
    void mid_match()
    {
        setup_match(&m, 0, SEED);
        play(0, 200);
        ASSERT_EQ(m.msg_flag, 2);
        clear_rockets();
        spawn_rocket(0, 100, 50, 3);
        spawn_rocket(1, 200, 80, 2);
        rocket[6] = Object{150, 70, 2, 0, 0, 0, 0, -1};
    }
};

}  // namespace

// A match rolled back to a saved tick and given the same records again
// goes through the same states to the same end; given other records, it
// parts from the first run.
TEST_F(StateTest, RestoredMatchReplaysToTheSameHashes)
{
    const long SAVE_AT = 300, LIMIT = 30 * 60 * 15;
    for (int flag : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "flag " << flag);
        setup_match(&m, flag, SEED + flag);
        play(0, SAVE_AT);
        Match_State saved;
        save_state(&saved, &m);
        const int lives_at_save = pl[0].lives + pl[1].lives;

        std::vector<uint64_t> first = play(SAVE_AT, LIMIT);
        // The stretch after the save holds what draws and what ends: lost
        // balls, and the end sequence run through to the match's end.
        ASSERT_EQ(game_mode, 3) << "the match did not end within " << LIMIT << " ticks";
        ASSERT_LT((long)first.size(), LIMIT - SAVE_AT);
        EXPECT_LT(pl[0].lives + pl[1].lives, lives_at_save - 2);
        Match_State end_first;
        save_state(&end_first, &m);

        restore_state(&saved, &m);
        EXPECT_EQ(game_mode, flag + 1);
        std::vector<uint64_t> again = play(SAVE_AT, LIMIT);
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < first.size(); i++)
            ASSERT_EQ(again[i], first[i]) << "tick " << SAVE_AT + (long)i;
        Match_State end_again;
        save_state(&end_again, &m);
        EXPECT_EQ(std::memcmp(&end_again, &end_first, sizeof end_first), 0);

        // One other record right after the save: the left side holds fire
        // instead of sweeping.
        restore_state(&saved, &m);
        Tick_Input other = tick_input(TICK_FIRE, scripted_record(SAVE_AT).side[1], 0, 1);
        step_match(&m, &other, NULL);
        EXPECT_NE(hash_state(&m), first[0]);
    }
}

TEST_F(StateTest, HashChangesWithWhatDecidesTheFuture)
{
    const struct {
        const char *what;
        std::function<void(Match *)> change;
    } cases[] = {
        {"a paddle's y", [](Match *) { pl[0].y += 3; }},
        {"a paddle's x", [](Match *) { pl[1].x--; }},
        {"a side's lives", [](Match *) { pl[1].lives--; }},
        {"a side's rocket stock", [](Match *) { pl[0].rockets--; }},
        {"a side's rocket delay", [](Match *) { pl[1].rocket_delay = 2; }},
        {"a ball's x", [](Match *) { ball[0].x++; }},
        {"a ball's y", [](Match *) { ball[0].y++; }},
        {"a waiting ball's dir", [](Match *) { ball[3].dir ^= 1; }},
        {"a ball's speed", [](Match *) { ball[0].speed = 5 - ball[0].speed; }},
        {"a flying rocket's x", [](Match *) { rocket[0].x += 4; }},
        {"a flying rocket's y", [](Match *) { rocket[1].y++; }},
        {"a flying rocket's dir", [](Match *) { rocket[0].dir = 2; }},
        {"a flying rocket's side", [](Match *) { rocket[0].pl_owner = 1; }},
        {"a flying rocket gone", [](Match *) { rocket[1].pl_owner = -1; }},
        {"a free slot taken as it was left", [](Match *) { rocket[6].pl_owner = 0; }},
        {"a star's x", [](Match *) { stars[63].x++; }},
        {"a star's y", [](Match *) { stars[63].y++; }},
        {"a star's dir", [](Match *) { stars[63].dir ^= 1; }},
        {"a star's speed", [](Match *) { stars[63].speed = stars[63].speed % 3 + 1; }},
        {"the stream one draw on", [](Match *) { game_rand(); }},
        {"the stream's place alone",
         [](Match *) {
             rng.front = (rng.front + 1) % RANDOM_WORDS;
             rng.rear = (rng.rear + 1) % RANDOM_WORDS;
         }},
        {"balls in play", [](Match *) { cur_ball++; }},
        {"game_mode", [](Match *) { game_mode = 2; }},
        {"msg_flag", [](Match *m) { m->msg_flag = 1; }},
        {"sec_counter", [](Match *m) { m->sec_counter++; }},
        {"sec_flag", [](Match *m) { m->sec_flag += 30; }},
        {"v_dat", [](Match *m) { m->v_dat = SND_PLAYER_WINS; }},
        {"msg_x", [](Match *m) { m->msg_x = -50; }},
        {"msg_dat", [](Match *m) { m->msg_dat = DAT_CROSS_LEFT_LOST; }},
        {"pic_w", [](Match *m) { m->pic_w = 40; }},
        {"pic_h", [](Match *m) { m->pic_h = 40; }},
    };
    mid_match();
    Match_State base;
    save_state(&base, &m);
    const uint64_t h = hash_state(&m);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        restore_state(&base, &m);
        ASSERT_EQ(hash_state(&m), h);
        c.change(&m);
        EXPECT_NE(hash_state(&m), h);
    }
}

// What the hash leaves out changes nothing to come either: a match played
// on from the changed state ends up where the unchanged one does.
TEST_F(StateTest, HashIgnoresWhatDoesNotDecideTheFuture)
{
    const struct {
        const char *what;
        std::function<void(Match *)> change;
    } cases[] = {
        {"the effect slots",
         [](Match *) {
             for (SFX &s : sfx)
                 s = SFX{1, SND_PADDLE, 100, 3};
         }},
        {"the events not yet played",
         [](Match *) { raise_sound(SND_PADDLE, 1, 2); }},
        {"the pacing counters",
         [](Match *) {
             gspeed = 40;
             aspeed = 41;
             x_ = 9;
         }},
        // The next record carries it, and the loss test it stands for has
        // already run.
        {"the loss test's mark", [](Match *m) { m->loss_tested = 1; }},
        {"a free slot's stale place and direction",
         [](Match *) {
             rocket[6].x = 123;
             rocket[6].y = 45;
             rocket[6].dir = 3;
         }},
        {"a free slot marked -5 in place of -1", [](Match *) { rocket[6].pl_owner = -5; }},
        {"fields a paddle does not use",
         [](Match *) {
             pl[0].dir = 3;
             pl[0].speed = 9;
             pl[1].pl_owner = 1;
         }},
        {"fields a ball does not use",
         [](Match *) {
             ball[0].lives = 7;
             ball[1].rockets = 2;
             ball[2].rocket_delay = 4;
             ball[3].pl_owner = 1;
         }},
        {"fields a rocket does not use",
         [](Match *) {
             rocket[0].speed = 8;
             rocket[1].lives = 2;
         }},
        {"fields a star does not use",
         [](Match *) {
             stars[5].lives = 3;
             stars[6].pl_owner = 1;
         }},
    };
    mid_match();
    Match_State base;
    save_state(&base, &m);
    const uint64_t h = hash_state(&m);
    std::vector<uint64_t> unchanged = play(200, 1400);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_game_globals();
        restore_state(&base, &m);
        c.change(&m);
        EXPECT_EQ(hash_state(&m), h);
        EXPECT_EQ(play(200, 1400), unchanged);
    }
}
