// Shared set-up for the in-process tests: Allegro with no display, the real
// datafile, a clean slate of globals, tick records and scripted random draws.
#include "test_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void start_test_allegro(void)
{
    static bool started = false;
    if (started)
        return;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "cannot start Allegro\n");
        std::abort();
    }
    set_color_depth(8);
    set_color_conversion(COLORCONV_NONE);
    started = true;
}

DATAFILE *load_test_datafile(void)
{
    static DATAFILE *loaded = nullptr;
    start_test_allegro();
    if (!loaded) {
        loaded = load_datafile(ZELBRIK_DATAFILE);
        if (!loaded) {
            std::fprintf(stderr, "cannot load %s\n", ZELBRIK_DATAFILE);
            std::abort();
        }
        make_color_tables((RGB *)loaded[DAT_GAME_PALETTE].dat);
    }
    gfx = loaded;
    return gfx;
}

int start_silent_sound(void)
{
    reserve_voices(0, -1);
    if (install_sound(DIGI_NONE, MIDI_NONE, NULL) != 0)
        return -1;
    use_sound = 1;
    return 0;
}

void reset_game_globals(void)
{
    Match unused;
    clear_state(&unused);
    std::memset(sfx, 0, sizeof sfx);
    opt = Game_Options{};
    use_sound = 0;
    gspeed = 0;
    aspeed = 0;
    x_ = 0;
    events.count = 0;
    for (int i = 0; i < NUM_PLAYERS; i++) {
        portrait_w[i] = PORTRAIT_WIDTH;
        portrait_h[i] = PORTRAIT_HEIGHT;
    }
}

Tick_Input tick_input(int left, int right, int second, int loss_test)
{
    Tick_Input in{};
    in.side[0] = left;
    in.side[1] = right;
    in.second = second;
    in.loss_test = loss_test;
    return in;
}

// Each draw adds the word at rear to the word at front and gives half the
// sum; the first 28 draws each write a word not yet read as front, so that
// word can be set to make the sum twice the wanted number.
Random scripted_draws(const std::vector<int> &draws)
{
    if (draws.size() > 28) {
        std::fprintf(stderr, "scripted_draws: 28 draws at most\n");
        std::abort();
    }
    Random r{};
    r.front = 3;
    r.rear = 0;
    Random run = r;
    for (int d : draws) {
        uint32_t w = 2u * (uint32_t)d - run.word[run.rear];
        r.word[run.front] = run.word[run.front] = w;
        next_random(&run);
    }
    return r;
}

static bool same_stream(const Random &a, const Random &b)
{
    return std::memcmp(a.word, b.word, sizeof a.word) == 0 && a.front == b.front &&
           a.rear == b.rear;
}

int draws_between(const Random &from, const Random &to, int limit)
{
    Random r = from;
    for (int n = 0; n <= limit; n++) {
        if (same_stream(r, to))
            return n;
        next_random(&r);
    }
    return -1;
}

std::string make_test_dir(const char *tag)
{
    std::string pattern = std::string("/tmp/zelbrik_") + tag + "_XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void remove_test_dir(const std::string &dir)
{
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
        std::abort();
    }
}
