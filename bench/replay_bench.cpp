// How fast a replay is checked: the golden replays played through again
// and again with the game's own check, under Allegro without a display or
// sound, as --check-replay plays them. And seeking in a 10-minute match,
// as the replay theatre seeks: keeping its states, their memory, and a
// seek to its end and to the farthest tick of every second. (The scripted
// players do not yet make a match last ten minutes: the longest found is
// taken, and its length said. A seek costs a restore and at most 29 ticks
// whatever the length; keeping the states grows with it.)
//
//   replay_bench DATAFILE REPLAY_DIR ROUNDS
//
// Prints "replay_ticks ticks/s VALUE" and the seek figures once per round,
// for the benchmark script to gather.
#include "zelbrik.h"
#include "replay_file.h"
#include "replay.h"
#include "seek.h"
#include "step.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

typedef std::chrono::steady_clock Clock;

// Each round plays for at least this long, so that the figure is steady.
static const double ROUND_SECONDS = 0.5;

static std::vector<Replay> load_replays(const char *dir)
{
    std::vector<Replay> all;
    DIR *d = opendir(dir);
    if (!d)
        return all;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".zbr") != 0)
            continue;
        Replay r;
        std::string path = std::string(dir) + "/" + name;
        if (const char *why = load_replay(path.c_str(), &r)) {
            std::fprintf(stderr, "replay_bench: %s: %s\n", path.c_str(), why);
            std::exit(2);
        }
        all.push_back(r);
    }
    closedir(d);
    return all;
}

// A two-player match of ten minutes, left at the prompt: each paddle goes
// to where the next ball heading its way will arrive, and the first seed whose match lasts is taken.
static const long LONG_TICKS = 10 * 60 * 30;

// A height reached by flying straight on, bounced back into 4..190.
static int fold_height(int y)
{
    int v = (y - 4) % 372;
    if (v < 0)
        v += 372;
    if (v > 186)
        v = 372 - v;
    return v + 4;
}

static void record_long_match(Replay *rec, unsigned seed)
{
    const long TICKS = LONG_TICKS;
    Match m;
    setup_match(&m, 1, seed);
    start_replay(rec, game_mode, seed);
    for (long t = 0; t < TICKS; t++) {
        Tick_Input in{};
        for (int side = 0; side < NUM_PLAYERS; side++) {
            int target = pl[side].y;
            int soonest = 1 << 30;
            for (int b = 0; b < cur_ball; b++) {
                const Object *o = &ball[b];
                if ((o->dir & 1) != side)
                    continue;  // heading for the other side
                int d = side == 0 ? o->x - pl[0].x : pl[1].x - o->x;
                if (d < 0 || d >= soonest)
                    continue;
                soonest = d;
                target = fold_height(o->y + ((o->dir & 2) ? d : -d)) - 5;
            }
            in.side[side] = target < pl[side].y ? TICK_UP : target > pl[side].y ? TICK_DOWN : 0;
        }
        in.second = (t + 1) % 30 == 0;
        in.loss_test = 1;
        int over = step_match(&m, &in, rec);
        events.count = 0;
        if (over) {
            end_replay(rec, MATCH_DECIDED, &m);
            return;
        }
    }
    end_replay(rec, MATCH_LEFT, &m);
}

static double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The seek figures, one round of them.
static void bench_seeks(const Replay *r)
{
    static Match m;
    static Replay_Index x;
    char why[200];
    Clock::time_point start = Clock::now();
    if (index_replay(&x, &m, r, why, sizeof why) != 0) {
        std::fprintf(stderr, "replay_bench: %s\n", why);
        std::exit(1);
    }
    std::printf("seek_index ms %.2f\n", ms_since(start));
    std::printf("seek_states KB %.0f\n",
                x.states.size() * sizeof(Match_State) / 1024.0);
    long n = (long)r->ticks.size();
    start = Clock::now();
    long at = seek_replay(&x, &m, r, 0, n - 1);
    std::printf("seek_end ms %.3f\n", ms_since(start));
    // The last tick of each second is the farthest from its kept state;
    // each seek starts from the other end of the match.
    double worst = 0;
    for (long t = SEEK_EVERY - 1; t < n; t += SEEK_EVERY) {
        at = seek_replay(&x, &m, r, at, t < n / 2 ? n - 1 : 0);
        start = Clock::now();
        at = seek_replay(&x, &m, r, at, t);
        double ms = ms_since(start);
        if (ms > worst)
            worst = ms;
    }
    std::printf("seek_worst ms %.3f\n", worst);
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: replay_bench DATAFILE REPLAY_DIR ROUNDS\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 2;
    set_color_depth(8);
    set_color_conversion(COLORCONV_NONE);
    gfx = load_datafile(argv[1]);
    std::vector<Replay> replays = load_replays(argv[2]);
    if (!gfx || replays.empty()) {
        std::fprintf(stderr, "replay_bench: nothing to play\n");
        return 2;
    }
    // The longest of the seeds' matches (ten minutes at most).
    static Replay long_match, tried;
    for (unsigned seed = 1; seed < 200 && (long)long_match.ticks.size() < LONG_TICKS; seed++) {
        record_long_match(&tried, seed);
        if (tried.ticks.size() > long_match.ticks.size())
            long_match = tried;
    }
    std::fprintf(stderr, "replay_bench: seeking in a match of %zu ticks\n",
                 long_match.ticks.size());
    int rounds = std::atoi(argv[3]);
    for (int round = 0; round < rounds; round++) {
        long ticks = 0;
        Clock::time_point start = Clock::now();
        double seconds = 0;
        while (seconds < ROUND_SECONDS) {
            for (const Replay &r : replays) {
                char line[256];
                if (check_replay(&r, line, sizeof line) != 0) {
                    std::fprintf(stderr, "replay_bench: %s\n", line);
                    return 1;
                }
                ticks += (long)r.ticks.size();
            }
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        std::printf("replay_ticks ticks/s %.0f\n", ticks / seconds);
        bench_seeks(&long_match);
    }
    return 0;
}
