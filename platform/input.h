// The keyboard as the game reads it: one record per logic tick of a match,
// and the buttons that the screens and prompts look at. Nothing else in
// the game reads Allegro's key state, so other devices can feed the same
// record and buttons.
#ifndef ZELBRIK_INPUT_H
#define ZELBRIK_INPUT_H

#include "zelbrik.h"

// Fills the tick's record from the keys held now: W, S, A for the left
// paddle, Up, Down, Enter for the right one. A second event is due when
// the tenths counter has passed 9; taking it sets the counter back to 0.
// The loss test's mark is the match loop's to set; it is 0 here.
void sample_tick_input(Tick_Input *in);

// What the screens and prompts ask about.
enum Button {
    BUTTON_UP,
    BUTTON_DOWN,
    BUTTON_LEFT,
    BUTTON_RIGHT,
    BUTTON_ENTER,
    BUTTON_ESCAPE,
    BUTTON_YES,
    BUTTON_NO
};

// 1 while the button is held, as the keyboard last reported it.
int button_held(int button);

// 1 when a key has been pressed since the key buffer was last emptied.
int any_key_pressed(void);

// Empties the key buffer and marks every key as released. Allegro 4.4's
// clear_keybuf leaves key[] alone; the menus and prompts rely on a held key
// reading as pressed again only at the keyboard's next repeat.
void clear_keys(void);

#endif
