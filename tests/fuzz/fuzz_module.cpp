// libFuzzer target: any bytes as the music module. Whatever the datafile
// check passes, DUMB's reader must read (or the loader's error path would
// run) and its renderer must play; the check's own reading runs first.
//   build/fuzz/fuzz_module -max_total_time=600 CORPUS_DIR tests/fuzz/modules
#include "modplayer.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// Five seconds of the song, rendered at a low rate: the song's events are
// what matter, not the mixing.
static const int RATE = 8000;
static const long RENDER_FRAMES = 5 * RATE;
static const long BLOCK = 4096;

// How far the inputs got, reported at the end of a run.
static long inputs, played;

static void report(void)
{
    std::fprintf(stderr, "fuzz_module: %ld inputs, %ld passed the check and played\n", inputs, played);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::atexit(report);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    inputs++;
    if (check_mod(data, (long)size))
        return 0;
    DUMBFILE *f = dumbfile_open_memory((const char *)data, (long)size);
    DUH *module = f ? dumb_read_mod_quick(f) : NULL;
    if (f)
        dumbfile_close(f);
    if (!module) {
        std::fprintf(stderr, "the check passed a module that DUMB does not read\n");
        std::abort();
    }
    DUH_SIGRENDERER *sr = duh_start_sigrenderer(module, 0, 2, 0);
    if (sr) {
        std::vector<short> out(2 * BLOCK);
        for (long done = 0; done < RENDER_FRAMES;) {
            long got = duh_render(sr, 16, 0, 1.0f, 65536.0f / RATE, BLOCK, out.data());
            if (got <= 0)
                break;
            done += got;
        }
        duh_end_sigrenderer(sr);
    }
    unload_duh(module);
    played++;
    return 0;
}
