// The setup program (zelbrik --setup): pages of rows in the game's window,
// palette and font, as one screen of the paced loop (frame.h). Each page is
// a record of routines; the framework draws its rows and takes the keys,
// the mouse and the pads for all of them alike.
#ifndef ZELBRIK_SETUP_H
#define ZELBRIK_SETUP_H

#include "zelbrik.h"

#include "frame.h"

#include <string>

// What the player did on a row: Enter, a click or a pad's A, or a step
// to the left or right (the arrows, the d-pad).
enum { SETUP_CHOOSE, SETUP_LEFT, SETUP_RIGHT };

struct Setup_Page {
    const char *title;  // its row on the main page, and its heading
    void (*enter)(void);  // when it opens, or NULL
    int (*rows)(void);    // how many rows it has (the framework adds Back)
    void (*row_text)(int row, char *text, int size);
    void (*act)(int row, int action);  // SETUP_CHOOSE, SETUP_LEFT or SETUP_RIGHT on a row
    // Once a pass before the framework looks at the input, or NULL: 1 while
    // the page takes the input itself (a key being waited for).
    int (*frame)(void);
    void (*draw)(BITMAP *b);  // what it shows below its rows, or NULL
};

// The pages, each in a file of its own.
extern const Setup_Page setup_controls_page;
extern const Setup_Page setup_pads_page;
extern const Setup_Page setup_display_page;
extern const Setup_Page setup_sound_page;
extern const Setup_Page setup_network_page;
extern const Setup_Page setup_replays_page;

// A line saying which key plays two actions in the settings, or NULL.
const char *duplicate_keys_line(void);

// The page's line of news under its rows ("W is Left up already..."),
// shown until the next action; NULL clears it. PAL_WHITE or PAL_WARNING.
void say_in_setup(const char *line, int colour);

// The cursor to row r of the page (a page whose rows change their sense).
void put_setup_cursor(int r);

// The cursor's row.
int setup_cursor(void);

// The page is to be drawn again (its rows changed beside an action).
void redraw_setup(void);

// The setup's main page as the loop's next screen, on buffer b. Start
// Zelbrik calls start_game, which hands the loop to the game.
void begin_setup(BITMAP *b, void (*start_game)(void));

// A line typed in place of the page (setup_typing.cpp): by the keys, or
// on the on-screen keyboard with a pad or the mouse. done is told whether
// it was kept (Enter, Done) or left as it was (Escape).
void type_in_setup(const char *what, std::string *text, size_t most, void (*done)(int kept));
int setup_typing(void);
// A pass of typing: a click at the game pixel (gx, gy) when click is 1.
int setup_typing_frame(int click, int gx, int gy);
void draw_setup_typing(BITMAP *b);

// Where Play together hands a network game: host (1), or join the code
// or address; set by the program, which runs it and comes back to setup.
extern void (*setup_network)(int host, const char *join);

// Setup as the loop's next screen again (after a replay watched), with
// page p open, or the main page for NULL.
void return_to_setup(const Setup_Page *p);

// The menu font's rows, the game's own look.
FONT *setup_font(void);

#endif
