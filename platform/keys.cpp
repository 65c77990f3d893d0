/*
 * Resets both places Allegro keeps keystrokes: its buffer and key[].
 */
#include "keys.h"

#include <allegro.h>

void clear_keys(void)
{
    clear_keybuf();
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
}
