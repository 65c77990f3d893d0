// What the browser build's platform files share among themselves: the
// Allegro system driver that the page gives the library (a timer, the
// keys, the sound), the page's loop, and the one turn that keeps it going.
#ifndef ZELBRIK_WEB_H
#define ZELBRIK_WEB_H

// Puts the browser's system driver first in Allegro's list, marked for
// autodetection, so that allegro_init picks it. Call before allegro_init.
void install_web_system(void);

// One turn of the page's machinery: Allegro's timer advanced to the clock,
// the music fed, the events taken. The page's loop takes one per callback.
void run_web_turn(void);

// The music player's share of the turn (web/modplayer.cpp).
void poll_web_music(void);

// Where the native loop would first wait between its passes: from here on
// the browser calls the passes, once an animation frame (web/loop.cpp).
// Never returns, unwinding the native loop; when the browser's loop runs
// already there is nothing to wait for and it returns at once.
void hand_loop_to_browser(void);

// Shows `screen` again when its picture or palette changed since the last
// present (web/display.cpp): once a callback, for what the loop's waits
// would have shown (a fade's palette, a prompt drawn without a present).
void refresh_screen(void);

// When the next present's slot of the 70 Hz clock begins (web/display.cpp).
long long next_present_ns(void);

#endif
