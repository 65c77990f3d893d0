// What the browser build's platform files share among themselves: the
// Allegro system driver that the page gives the library (a timer, the
// keys, the sound), and the one turn that keeps it going.
#ifndef ZELBRIK_WEB_H
#define ZELBRIK_WEB_H

// Puts the browser's system driver first in Allegro's list, marked for
// autodetection, so that allegro_init picks it. Call before allegro_init.
void install_web_system(void);

// One turn of the page's machinery: Allegro's timer advanced to the clock,
// the music fed. Called wherever the game shows a frame or waits.
void run_web_turn(void);

// Keys that went down or up since the page started: a wait for a key
// watches it move.
long web_key_changes(void);

// The music player's share of the turn (web/modplayer.cpp).
void poll_web_music(void);

// Gives the browser the main thread for about ms milliseconds (it draws
// the page, runs its events, plays the sound), then takes a turn.
void yield_to_browser(int ms);

// Shows `screen` again when its picture or palette changed since the last
// present (web/display.cpp); for waits that do not present themselves.
void refresh_screen(void);

#endif
