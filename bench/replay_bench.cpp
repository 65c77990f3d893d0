// How fast a replay is checked: the golden replays played through again
// and again with the game's own check, under Allegro without a display or
// sound, as --check-replay plays them.
//
//   replay_bench DATAFILE REPLAY_DIR ROUNDS
//
// Prints "replay_ticks ticks/s VALUE" once per round, for the benchmark
// script to gather.
#include "zelbrik.h"
#include "replay_file.h"
#include "replay.h"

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
    }
    return 0;
}
