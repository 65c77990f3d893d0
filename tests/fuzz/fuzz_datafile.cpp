// libFuzzer target: any bytes as zelbrik.dat. The checks decide as they do
// at start-up; a file they pass is loaded by Allegro's loader, with the
// music module read by DUMB as when sound is on, and then used the way the
// game uses it. A crash, a sanitizer report, a runaway allocation or a file
// the check passed and the loader then refused is a finding.
//   build/fuzz/fuzz_datafile -max_total_time=600 CORPUS_DIR tests/fuzz/seeds
#include "zelbrik.h"

#include "modplayer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

static std::string dir;
// Where the sums of read_all go, so that the reads are made.
volatile unsigned fuzz_sink;
static std::string path;

// How far the inputs got, reported at the end of a run.
static long inputs, passed, used;

static void finish(void)
{
    unlink(path.c_str());
    rmdir(dir.c_str());
    std::fprintf(stderr, "fuzz_datafile: %ld inputs, %ld passed the check, %ld used as the game uses them\n",
                 inputs, passed, used);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        std::abort();
    set_color_depth(8);
    // As at start-up with sound: the loader reads the module through DUMB.
    install_mod(4);
    // Every input is written to a file for the loader: in memory where
    // the machine allows.
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::vector<char> name(base.begin(), base.end());
    for (char c : std::string("/zelbrik-fuzz.XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        std::abort();
    dir = name.data();
    path = dir + "/zelbrik.dat";
    std::atexit(finish);
    return 0;
}

static void write_input(const unsigned char *data, size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
}

// Reads every byte the loader claims to have given each object, so that the
// sanitizer sees a picture or a sample that is shorter than it says.
static unsigned read_all(DATAFILE *d)
{
    unsigned sum = 0;
    for (int n = 0; d[n].type != DAT_END; n++) {
        if (d[n].type == DAT_BITMAP) {
            BITMAP *b = (BITMAP *)d[n].dat;
            for (int y = 0; y < b->h; y++)
                for (int x = 0; x < b->w; x++)
                    sum += b->line[y][x];
        } else if (d[n].type == DAT_SAMPLE) {
            SAMPLE *s = (SAMPLE *)d[n].dat;
            long bytes = (long)s->len * (s->bits / 8) * (s->stereo ? 2 : 1);
            for (long i = 0; i < bytes; i++)
                sum += ((unsigned char *)s->data)[i];
        }
    }
    return sum;
}

// What the game does with its objects: the colour tables from the palette,
// every picture drawn, stretched and copied, text in the menu font, and a
// moment of the music.
static void use_objects(DATAFILE *d)
{
    static RGB_MAP rgb;
    static COLOR_MAP trans;
    RGB *pal = (RGB *)d[DAT_GAME_PALETTE].dat;
    create_rgb_table(&rgb, pal, NULL);
    rgb_map = &rgb;
    create_trans_table(&trans, pal, 175, 175, 175, NULL);
    color_map = &trans;

    BITMAP *b = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int n = 0; n < DAT_OBJECT_COUNT; n++) {
        if (d[n].type != DAT_BITMAP)
            continue;
        BITMAP *p = (BITMAP *)d[n].dat;
        draw_sprite(b, p, 0, 0);
        draw_sprite_h_flip(b, p, 300, 190);
        draw_trans_sprite(b, p, 10, 10);
        stretch_sprite(b, p, 0, 0, 1 + p->w / 2, 1 + p->h / 2);
        blit(p, b, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    FONT *f = (FONT *)d[DAT_MENU_FONT].dat;
    static const char text[] = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
    textout_ex(b, f, text, 0, 100, 230, -1);
    textprintf_ex(b, f, 0, text_height(f), 255, -1, "SFX Volume %d", text_length(f, text));
    destroy_bitmap(b);

    DUH_SIGRENDERER *sr = duh_start_sigrenderer((DUH *)d[DAT_MUSIC].dat, 0, 2, 0);
    if (sr) {
        std::vector<short> out(2 * 4096);
        duh_render(sr, 16, 0, 1.0f, 65536.0f / 44100, 4096, out.data());
        duh_end_sigrenderer(sr);
    }
    rgb_map = NULL;
    color_map = NULL;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    inputs++;
    write_input(data, size);
    if (check_datafile_file(path.c_str()))
        return 0;
    passed++;
    DATAFILE *d = load_datafile(path.c_str());
    if (!d) {
        std::fprintf(stderr, "the check passed a datafile that the loader refused\n");
        std::abort();
    }
    fuzz_sink = read_all(d);
    if (!check_datafile(d)) {
        use_objects(d);
        used++;
    }
    unload_datafile(d);
    return 0;
}
