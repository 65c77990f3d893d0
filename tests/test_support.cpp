// Shared set-up for the in-process tests of the game: Allegro with no
// display, the real datafile, a clean slate of globals, test directories.
#include "test_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Gives the tests one Allegro and one datafile per process, with game globals that can be wiped
// between tests. Loading the datafile starts Allegro by itself, but silent sound must be started
// after the reset, which clears use_sound. Set-up failures abort the program, except for sound,
// whose result the caller checks.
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
    // Assigned on every call, not just the first, so a test that changed gfx gets the cached
    // datafile back.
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
    reset_rules_state();
    std::memset(sfx, 0, sizeof sfx);
    opt = Game_Options{};
    use_sound = 0;
    gspeed = 0;
    aspeed = 0;
    x_ = 0;
}

std::string make_test_dir(const char *tag)
{
    std::string pattern = std::string("/tmp/zelbrik_") + tag + "_XXXXXX";
    // mkdtemp overwrites the six X's in place, so pattern then holds the real directory name.
    if (!mkdtemp(&pattern[0])) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void remove_test_dir(const std::string &dir)
{
    std::string cmd = "rm -rf '" + dir + "'";
    // With -f, a directory that is already gone still counts as removed.
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
        std::abort();
    }
}
