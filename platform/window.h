// The game's window as the desktop sees it: its name, class, icon and
// process, a fixed size said so to the window manager, the close button
// (or Alt+F4) as a request the screens answer, and whether the window has
// the keyboard's focus.
#ifndef ZELBRIK_WINDOW_H
#define ZELBRIK_WINDOW_H

// The class "zelbrik", "Zelbrik" that desktop entries and taskbars match
// on. Call before allegro_init, which opens the display.
void name_window(void);

// Before each graphics mode set: the window the library made at start-up
// (not yet shown, the first time) gets a black background, so that it is
// black from its first frame, before the game's picture reaches it.
void blacken_window(void);

// Before a windowed mode set: the window (not shown while no window mode
// is set) is put at X, Y, its top-left corner, and the window manager is
// told the place with the size, so that the window is shown where it
// stays.
void place_window(int x, int y);

// After each graphics mode set: the title, the process, the icon, no
// maximising, and the close and focus callbacks on the new window.
void dress_window(void);

// Alt+Tab in fullscreen, where the game holds the keyboard and the window
// manager never sees the keys: the display, back in a window, calls this
// to minimise it, so that the window behind comes forward and has the
// focus. The taskbar brings the game back, in its window.
void step_aside(void);

// 1 while a close request waits to be answered; take_close_request marks
// it answered. Requests come from Allegro's event thread.
int close_requested(void);
void take_close_request(void);

// 1 while the window has the keyboard's focus (also before the first
// focus event: a new window is taken to have it).
int window_focused(void);

// 1 where the window outlives the run's replay, as a web page does: a
// replay shown there goes on to the menu. 0 on the desktop, where
// --replay ends the run.
int window_outlives_replay(void);

#endif
