// The screens: the splash, the typewriter intro, the main menu with its
// controls page and quit prompt, the options page and its volume bars, as
// states of the paced loop of frame.h.
#ifndef ZELBRIK_SCREENS_H
#define ZELBRIK_SCREENS_H

#include "zelbrik.h"

#include "frame.h"

// The bitmap the intro and the menus compose on before it goes to `screen`.
extern BITMAP *screens_buffer;

// Resets the timing counters; with mode 0 the splash becomes the screen the
// loop enters next, the intro and then the menu following it.
void zelbrik_intros(BITMAP *b, int mode);

// The main menu, entered afresh: a new message sprite, the cursor on the
// first row. Its choices lead to the controls page, the options page, the
// quit prompt (whose Y ends the loop) and matches.
extern const Screen menu_screen;

// Where the menu hands a chosen match: flag 0 for one player (also Escape
// in the list), 1 for two. It starts the match's screen, which at its end
// goes back to menu_screen, or ends the loop.
extern void (*start_chosen_match)(int flag);

void draw_shade_bar(BITMAP *b, int max_col, int min_col, int x, int y, int max_value);

#endif
