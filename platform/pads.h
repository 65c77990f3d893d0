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
// two pads play the other way round (the settings file's [pads]); the pads
// page's swap and dead zone take effect through it at once.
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

// The sides whose pad was unplugged during the match and has no pad since,
// as bits 1 << side; a pad plugged in takes such a side and clears its bit.
int pad_missing_sides(void);

// ---------------------------------------------------------------- the pads page

// SDL's axes (left x, left y, right x, right y, the two triggers) and
// buttons, in SDL's game-controller order.
enum { PAD_AXES = 6, PAD_BUTTONS = 21 };

struct Pad_Info {
    int id;            // stays the pad's while it stays plugged in
    char name[64];     // SDL's name for it
    int side;          // in a match the side it plays; outside one, the side it
                       // would play in a two-player match; -1: none
    int player_index;  // SDL's player index (the pad's player LEDs); -1: none
    int has_rumble;
    int has_led;       // a colour light
};

// The plugged pads, at most `most`, in the order they take sides (the
// first two swapped on request); returns how many.
int list_pads(Pad_Info out[], int most);

// The id of the pad whose button (any of SDL's) went down last since the
// last clear_pads, or -1: "press a button" to tell which pad is which.
int pad_pressed_by(void);

// Shows a player which pad is his: SDL's player index set to `side` (the
// player LEDs of pads that have them; -1 turns them off), a colour light
// for the side, and a rumble of rumble_ms (0: none). Returns what the pad
// could show as PAD_MARKED_ bits, or -1 when no pad has that id.
enum { PAD_MARKED_LIGHT = 1, PAD_MARKED_RUMBLE = 2 };
int mark_pad(int id, int side, int rumble_ms);

// What a pad holds now, for a test area: each axis from -32768 to 32767
// (the triggers from 0) and the buttons as bits 1 << button.
struct Pad_Live {
    int axis[PAD_AXES];
    unsigned buttons;
};
// 0, or -1 when no pad has that id.
int read_pad_live(int id, Pad_Live *out);

#endif
