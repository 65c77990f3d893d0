// The keyboard as the game reads it: one record per logic tick of a match,
// and the buttons that the screens and prompts look at. Nothing else in
// the game reads Allegro's key state, so other devices can feed the same
// record and buttons.
//
// The paddles' keys are keys by position: the key in the place of W on a
// US keyboard is the left paddle's "up" on every layout (on a French one
// it is labelled Z). The screens' buttons are keys by label (Y means yes).
#ifndef ZELBRIK_INPUT_H
#define ZELBRIK_INPUT_H

#include "facts.h"

// The paddles' actions, in the order of a side's keys.
enum { ACTION_UP, ACTION_DOWN, ACTION_FIRE, NUM_ACTIONS };

// Key positions are X keycodes as Linux X servers number them (the
// kernel's key code plus 8); a position is named by what the key says on
// a US keyboard: "W", "Up", "Enter", "RightCtrl" ... Names are matched
// whatever their case. 0 when no position has that name.
int key_position_named(const char *name);
// The name of a position, or NULL when it has none.
const char *key_position_name(int position);

// The position of the key that Allegro reports as allegro_key under the
// layout in force, or 0 when it has none of the names above.
int key_position_of(int allegro_key);
// What the key at a position says under the layout in force (the X
// keymap's name of it), or its US name where the keymap has none.
const char *key_position_label(int position);

// The keys of each side, up, down and fire: W, S, A and Up, Down, Enter
// until set_side_keys is called.
void set_side_keys(const int keys[NUM_PLAYERS][NUM_ACTIONS]);
extern const int DEFAULT_SIDE_KEYS[NUM_PLAYERS][NUM_ACTIONS];

// What each side holds now, as TICK_UP | TICK_DOWN | TICK_FIRE: its keys
// and its pad.
void sample_held_sides(int side[NUM_PLAYERS]);

// What the screens and prompts ask about.
enum Button {
    BUTTON_UP,
    BUTTON_DOWN,
    BUTTON_LEFT,
    BUTTON_RIGHT,
    BUTTON_ENTER,
    BUTTON_ESCAPE,
    BUTTON_YES,
    BUTTON_NO,
    // The replay theatre's.
    BUTTON_SPACE,
    BUTTON_PAGE_UP,
    BUTTON_PAGE_DOWN,
    BUTTON_HOME,
    BUTTON_PERIOD,
    // A network match's figures, shown and hidden.
    BUTTON_F3
};

// 1 while the button is held, as the keyboard last reported it.
int button_held(int button);

// 1 while the button is held, or when its key went down since the key
// buffer was last emptied, however briefly: for a screen that looks
// seldom. The other keys in the buffer are taken out with it.
int button_pressed(int button);

// 1 when a key has been pressed since the key buffer was last emptied.
int any_key_pressed(void);

// Empties the key buffer and marks every key as released. Allegro 4.4's
// clear_keybuf leaves key[] alone; the menus and prompts rely on a held key
// reading as pressed again only at the keyboard's next repeat.
void clear_keys(void);

#endif
