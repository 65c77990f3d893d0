// Gamepads through SDL2's game-controller API: the standard layout of the
// common pads, SDL's mapping database and SDL_GAMECONTROLLERCONFIG for the
// others, and pads plugged in and out at any time. SDL runs only its
// game-controller and event subsystems: it opens no window and takes no
// sound device; Allegro keeps the display, the keyboard and the sound.
//
// A pad's controls read like keys: one is down from its press until its
// release or the next clear_pads, and a direction held down is reported
// again as the keyboard repeats a key. The d-pad and the left stick both
// give the four directions.
#ifndef ZELBRIK_PADS_H
#define ZELBRIK_PADS_H

// Starts SDL's game controllers; without them (no SDL, no devices to
// watch) the game plays on keys alone. Returns 0 when pads can be used.
int start_pads(void);
void stop_pads(void);

// Takes in what the pads did since the last look: pads that came and
// went, presses, releases and repeats. The input routines call it.
void poll_pads(void);

// The stick's dead zone, in percent of its travel, and whether the first
// two pads play the other way round (the settings file's [pads]).
void set_pad_options(int dead_zone, int swap);

// At the start of a match of `players` (1 or 2): in a one-player match
// every pad plays the left paddle; in a two-player match the first pad
// plays left and the second right (swapped on request), and a side without
// a pad takes the next pad plugged in. At the end of a match, 0: no pad
// plays a side.
void seat_pads(int players);

// TICK_UP | TICK_DOWN | TICK_FIRE that the pads of a side hold down.
int pad_side_bits(int side);

// 1 while a pad holds down what stands for the button (input.h): the
// directions, A for Enter and Y, B for Escape and N, Start for Escape.
int pad_button_held(int button);

// 1 when a pad button was pressed since the last clear_pads.
int pad_pressed(void);

// 1 when the pad of a side was unplugged during a match since the last
// clear_pads: the match is to stand still at its quit prompt.
int pad_lost(void);

// Marks every control as released, as clear_keys does the keys.
void clear_pads(void);

// 1 when a pad plays the side now.
int pad_seated(int side);

// How many pads are open now.
int pads_open(void);

#endif
