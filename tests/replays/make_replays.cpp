// Makes the golden replays in this directory: matches played by scripted
// players through the game's own step and its live hand-off (step.h),
// recorded as the live loop records them, and the line --check-replay
// gives for each. The files are kept as they were made, so that a changed
// rule shows up as a changed line; run this again only when a rule was
// meant to change:
//   build/make_replays tests/replays
// And a recorded match played again by a script that holds what its
// records say, frame by frame, written to OUT: the live loop's file and
// this one must be the same bytes.
//   build/make_replays --rerecord IN OUT
#include "replay_file.h"
#include "rules.h"
#include "step.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// How the scripted players and the loop behave in one golden match.
struct Script {
    const char *name;
    int flag;           // the menu's choice: 0 one player, 1 two players
    unsigned seed;
    int left_plays;     // 1: the left side chases the ball and fires
    int right_plays;    // 1: the right side does (two players only)
    long leave_at;      // >0: left through the prompt after this tick
    long leave_in_end;  // >0: left through the prompt this many ticks
                        // into the end sequence
    int burst_from_lives;  // >=0: once the left side is down to this many
                           // lives, frames stop until it is 2 below that,
                           // or for burst_ticks at most
    int burst_ticks;
    int want_rocket_win;   // the right side's last life taken by a rocket
};

// A player who follows the nearest ball coming its way and fires whenever
// the paddles are level (or, saving its rockets, only at the other side's
// last life), missing now and then so that matches end.
int play_side(int side, long tick, int save_rockets)
{
    const Object *p = &pl[side];
    int best = -1;
    for (int b = 0; b < cur_ball; b++) {
        int coming = side == 0 ? !(ball[b].dir & 1) : (ball[b].dir & 1);
        if (coming && (best < 0 || (side == 0 ? ball[b].x < ball[best].x : ball[b].x > ball[best].x)))
            best = b;
    }
    int bits = 0;
    // Dozes off for a second in every seven, by side.
    if ((tick / 30) % 7 == (side ? 3 : 5))
        return 0;
    if (best >= 0) {
        int target = ball[best].y - 5;
        if (target < p->y - 1)
            bits |= TICK_UP;
        else if (target > p->y + 1)
            bits |= TICK_DOWN;
    }
    const Object *o = &pl[1 - side];
    if (o->y > p->y - 12 && o->y < p->y + 12 && (!save_rockets || o->lives == 0))
        bits |= TICK_FIRE;
    return bits;
}

// What the tick before took the right side's last life: a rocket of the
// left side that was within reach and is gone.
int rocket_took_it(const Object before[NUM_ROCKETS])
{
    for (int r = 0; r < NUM_ROCKETS; r++)
        if (before[r].pl_owner == 0 && before[r].x >= 290 && rocket[r].pl_owner < 0)
            return 1;
    return 0;
}

// Plays the script as the live loop would: a frame (and the loss test)
// before the first tick and after every tick but those of a burst, a
// second event every 30 ticks with a late one now and then.
int play(const Script *s, Replay *rec)
{
    Match m;
    setup_match(&m, s->flag, s->seed);
    start_replay(rec, game_mode, s->seed);
    int frames = 1;
    long burst_left = 0;
    int burst_done = s->burst_from_lives < 0;
    long next_second = 30;
    int by_rocket = 0;
    long decided_at = -1;
    for (long tick = 0;; tick++) {
        if (frames)
            after_frame(&m);
        if (decided_at < 0 && game_mode == 3)
            decided_at = tick;
        if ((s->leave_at > 0 && tick == s->leave_at) ||
            (s->leave_in_end > 0 && decided_at >= 0 && tick == decided_at + s->leave_in_end)) {
            end_replay(rec, MATCH_LEFT, &m);
            return 1;
        }
        Tick_Input in = {};
        if (s->left_plays)
            in.side[0] = play_side(0, tick, s->want_rocket_win);
        if (s->right_plays)
            in.side[1] = play_side(1, tick, 0);
        in.second = tick + 1 == next_second;
        if (in.second)
            next_second += tick % 7 == 3 ? 31 : 30;
        Object before[NUM_ROCKETS];
        for (int r = 0; r < NUM_ROCKETS; r++)
            before[r] = rocket[r];
        int right_lives = pl[1].lives;
        int over = play_tick(&m, &in, rec);
        events.count = 0;
        if (right_lives == 0 && pl[1].lives < 0 && pl[0].lives >= 0)
            by_rocket = rocket_took_it(before);
        if (over)
            return !s->want_rocket_win || by_rocket;
        if (!burst_done && pl[0].lives <= s->burst_from_lives) {
            burst_left = s->burst_ticks;
            burst_done = 1;
        }
        if (burst_left > 0 && pl[0].lives <= s->burst_from_lives - 2)
            burst_left = 0;
        frames = burst_left == 0;
        if (burst_left > 0)
            burst_left--;
        if (tick > 30L * 60 * 60)
            return -1;
    }
}

const Script SCRIPTS[] = {
    {"one-player-lost", 0, 20261218, 0, 0, 0, 0, -1, 0, 0},
    {"one-player-won-by-rocket", 0, 1, 1, 0, 0, 0, -1, 0, 1},
    {"two-player", 1, 4242, 1, 1, 0, 0, -1, 0, 0},
    {"left-by-prompt", 0, 777, 1, 0, 1500, 0, -1, 0, 0},
    {"two-player-left-in-the-end", 1, 99, 1, 0, 0, 200, -1, 0, 0},
    {"catch-up-burst", 0, 31337, 0, 0, 0, 0, 0, 900, 0},
};

// The replay in played again by a script that holds, tick by tick, what
// its records say, with a frame drawn wherever a record says the loss test
// ran: the same hand-off as the live loop, so the same file must come out.
int rerecord(const char *in_path, const char *out_path)
{
    static Replay in, out;
    if (const char *why = load_replay(in_path, &in)) {
        std::fprintf(stderr, "%s: %s\n", in_path, why);
        return 1;
    }
    Match m;
    setup_replay_match(&m, &in);
    start_replay(&out, game_mode, in.seed);
    out.date = in.date;
    for (int i = 0; i < NUM_PLAYERS; i++)
        out.players[i] = in.players[i];
    for (size_t t = 0; t < in.ticks.size(); t++) {
        Tick_Input held;
        unpack_tick(in.ticks[t], &held);
        if (held.loss_test)
            after_frame(&m);
        held.loss_test = 0;
        play_tick(&m, &held, &out);
        events.count = 0;
    }
    if (in.final_loss_test)
        after_frame(&m);
    end_replay(&out, in.ending, &m);
    if (save_replay(out_path, &out) != 0) {
        std::perror(out_path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--rerecord")
        return rerecord(argv[2], argv[3]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_replays DIR | make_replays --rerecord IN OUT\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string expected;
    for (const Script &base : SCRIPTS) {
        Script s = base;
        static Replay rec;
        // The rocket win needs a match that ends that way: the next seed
        // is tried until one does.
        int rc;
        while ((rc = play(&s, &rec)) == 0)
            s.seed++;
        if (rc < 0) {
            std::fprintf(stderr, "%s: the match did not end\n", s.name);
            return 1;
        }
        std::string path = dir + "/" + s.name + ".zbr";
        if (save_replay(path.c_str(), &rec) != 0) {
            std::perror(path.c_str());
            return 1;
        }
        char line[256];
        if (check_replay(&rec, line, sizeof line) != 0) {
            std::fprintf(stderr, "%s: %s\n", s.name, line);
            return 1;
        }
        expected += std::string(s.name) + ".zbr " + line + "\n";
        std::printf("%s.zbr (seed %u): %s\n", s.name, s.seed, line);
    }
    std::string list = dir + "/expected.txt";
    std::FILE *f = std::fopen(list.c_str(), "w");
    if (!f || std::fputs(expected.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::perror(list.c_str());
        return 1;
    }
    return 0;
}
