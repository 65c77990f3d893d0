// Counts for the benchmarks, written only when asked for (see counters.h).
// Both counts come from the game's one thread, so plain integers do.
#include "counters.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

static const double WRITE_EVERY_MS = 100;

static std::FILE *out;
static bool looked;
static long frames;
static long ticks;
static double last_write = -WRITE_EVERY_MS;

static double wall_ms(void)
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void write_line(void)
{
    double now = wall_ms();
    std::fprintf(out, "%.3f %ld %ld\n", now, frames, ticks);
    std::fflush(out);
    last_write = now;
}

static void write_last_line(void)
{
    if (out)
        write_line();
}

static bool counting(void)
{
    if (!looked) {
        looked = true;
        const char *name = std::getenv("ZELBRIK_COUNTS");
        if (name && *name && (out = std::fopen(name, "a")))
            std::atexit(write_last_line);
    }
    return out != NULL;
}

// Ticks are few and their moments matter (a second has thirty); frames
// may come by the thousand.
void count_frame(void)
{
    if (!counting())
        return;
    frames++;
    if (frames == 1 || wall_ms() - last_write >= WRITE_EVERY_MS)
        write_line();
}

void count_tick(void)
{
    if (!counting())
        return;
    ticks++;
    write_line();
}
