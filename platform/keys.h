// Keyboard clearing as the game expects it.
#ifndef ZELBRIK_KEYS_H
#define ZELBRIK_KEYS_H

// Empties the key buffer and marks every key as released. Allegro 4.4's
// clear_keybuf leaves key[] alone; the menus and prompts rely on a held key
// reading as pressed again only at the keyboard's next repeat.
void clear_keys(void);

#endif
