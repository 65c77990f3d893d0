// Setup's Sound page: the two volumes of options.zb as numbers from 0 to
// 255, stepped by 5 with Left and Right (a click steps up, the right
// button down); choosing the effects row plays a test sound.
#include "setup.h"

#include <cstdio>

enum { ROW_EFFECTS, ROW_MUSIC, SOUND_ROWS };

static int sound_rows(void)
{
    return SOUND_ROWS;
}

static void sound_row_text(int r, char *text, int size)
{
    if (r == ROW_EFFECTS)
        std::snprintf(text, size, "Effects volume: %d", opt.sfx_volume);
    else
        std::snprintf(text, size, "Music volume: %d", opt.music_volume);
}

static void play_test_sound(void)
{
    check_sfx();
    play_sfx(SND_PADDLE, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
}

static void sound_act(int r, int action)
{
    int *volume = r == ROW_EFFECTS ? &opt.sfx_volume : &opt.music_volume;
    int v = *volume + (action == SETUP_LEFT ? -5 : 5);
    *volume = v < 0 ? 0 : v > 255 ? 255 : v;
    set_sound_values();
    save_options();
    if (r == ROW_EFFECTS)
        play_test_sound();
    if (!use_sound)
        say_in_setup("No sound card was found: nothing is heard.", PAL_WARNING);
}

const Setup_Page setup_sound_page = {
    "Sound", NULL, sound_rows, sound_row_text, sound_act, NULL, NULL,
};
