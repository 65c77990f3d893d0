// The display: the game draws on `screen`, a 320 x 200 8-bit memory bitmap
// of its own, and one presenting routine copies that picture, enlarged by a
// whole number, to the real window or fullscreen display, at most 70 times
// a second. F11 switches between window and fullscreen at any moment.
#ifndef ZELBRIK_DISPLAY_H
#define ZELBRIK_DISPLAY_H

#include "facts.h"

#include <allegro.h>

#include <atomic>

// The game's picture is SCREEN_WIDTH x SCREEN_HEIGHT (zelbrik.h).
enum {
    DISPLAY_MAX_SCALE = 10,
    // The refresh rate of the 320 x 200 mode on the game's original screen.
    DISPLAY_FRAME_RATE = 70
};

struct Display_Options {
    int fullscreen;  // 0: a window, 1: fullscreen at the desktop's size
    int scale;       // 0: the largest that fits, else 1 to DISPLAY_MAX_SCALE
    int aspect;      // 1: game pixels 1.2 times as tall as wide (4:3 look)
};

// The largest whole scale (1 to DISPLAY_MAX_SCALE) whose picture fits a
// desktop of desk_w x desk_h: fullscreen uses all of it, a window leaves
// room for its decorations. A wanted scale (non-zero) is kept when it fits
// and lowered to what fits when it does not.
int choose_scale(int desk_w, int desk_h, int fullscreen, int aspect, int wanted);

// Height of the enlarged picture: 200 rows of scale rows each, or with the
// 4:3 look 1.2 times that (240 per scale).
int picture_height(int scale, int aspect);

// The game row shown on row out_row of a picture out_h rows high: each
// output row takes the game row under its centre, so the rows of a game
// pixel are spread evenly.
int source_row(int out_row, int out_h);

// Sets the graphics mode asked for. When that fails it falls back to a
// 1x window, then to the library's automatic choice at 320 x 200, then to
// a 320 x 200 window, printing "Mode set 0: BAD, trying second method..."
// on stderr before the last. On success `screen` is the game's bitmap,
// cleared, and 0 is returned; -1 means no mode could be set.
int open_display(const Display_Options *o);

// Gives the library its own screen back and frees the game's bitmaps; call
// before allegro_exit. Safe to call when open_display never succeeded.
void close_display(void);

// Shows the finished picture on `screen`: waits (sleeping) until a slot of
// the 70 Hz clock has passed since the last present, then copies what
// changed to the display and sends it to the X server at once. Also carries
// out a pending F11 switch.
void present_screen(void);

// For the game's wait loops: keeps the display alive (F11, a picture drawn
// on `screen` since the last present) for one slot of the 70 Hz clock.
void wait_display(void);

// The same, but returns as soon as *count moves (the game's tick count:
// the frame that shows a tick then goes out at once), within 1 ms.
void wait_display_for(const std::atomic<int> *count);

// For a screen whose picture stands still: carries out what the display
// has pending (F11, a picture drawn on `screen` since the last present),
// then sleeps, presenting nothing, until a key goes down or up, most_ns
// have passed, or (when count is not NULL) *count moves, seen within 1 ms.
void wait_display_still(const std::atomic<int> *count, long long most_ns);

// 0 when every colour of the picture shown is the same in both palettes,
// so that changing from one to the other changes nothing on the screen;
// else 1 (also while no display is open).
int picture_differs_between(const RGB *a, const RGB *b);

// Called on the main thread after F11 has switched the display, with the
// new choice (1: fullscreen), so that it can be kept. Alt+Tab out of
// fullscreen is no choice, and calls nothing.
extern void (*display_switched)(int fullscreen);

// The game pixel under the pointer, asked of the X server (Allegro's mouse
// keeps its position from before a mode set, in the library's own screen
// size): 1 with it in *gx, *gy, 0 when the pointer is off the picture.
int display_pointer(int *gx, int *gy);

// 1 while fullscreen, and the scale in use.
int display_fullscreen(void);
int display_scale(void);

// Presents that copied a changed picture to the display, and presents in
// all (one per slot of the 70 Hz clock while the game runs), since start.
long display_frames_copied(void);
long display_presents(void);

#endif
