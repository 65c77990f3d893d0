// How the game ends when the world around it ends it: the X display going
// away.
#ifndef ZELBRIK_SIGNALS_H
#define ZELBRIK_SIGNALS_H

// From now on a lost connection to the X server ends the game at once with
// "Zelbrik Error: Lost the X display '<name>'!" and status 1, whatever
// thread meets it. Call before Allegro opens the display.
void watch_display(void);

#endif
