// The keyboard read for the game: the tick record and the screens' buttons.
#include "input.h"

#include <allegro.h>

// The keys of each side in the order up, down, fire.
static const int SIDE_KEYS[NUM_PLAYERS][3] = {
    {KEY_W, KEY_S, KEY_A},
    {KEY_UP, KEY_DOWN, KEY_ENTER},
};

static const int BUTTON_KEYS[] = {
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_ESC, KEY_Y, KEY_N,
};

void sample_tick_input(Tick_Input *in)
{
    for (int s = 0; s < NUM_PLAYERS; s++) {
        in->side[s] = 0;
        if (key[SIDE_KEYS[s][0]])
            in->side[s] |= TICK_UP;
        if (key[SIDE_KEYS[s][1]])
            in->side[s] |= TICK_DOWN;
        if (key[SIDE_KEYS[s][2]])
            in->side[s] |= TICK_FIRE;
    }
    // Tenths counted past 10 before a tick looks are dropped: a second
    // lasts until the first tick that finds it over.
    in->second = x_.load() > 9;
    if (in->second)
        x_ = 0;
    in->loss_test = 0;
}

int button_held(int button)
{
    if (button < 0 || button >= (int)(sizeof BUTTON_KEYS / sizeof BUTTON_KEYS[0]))
        return 0;
    return key[BUTTON_KEYS[button]] != 0;
}

int any_key_pressed(void)
{
    return keypressed();
}

void clear_keys(void)
{
    clear_keybuf();
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
}
