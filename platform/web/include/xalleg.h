// What the keys' code asks of Allegro's X driver, for the browser build,
// which has no X: no display, so keys are read by their US positions
// (the browser's keys already are positions).
#ifndef ZELBRIK_WEB_XALLEG_H
#define ZELBRIK_WEB_XALLEG_H

struct Web_X_Driver {
    void *display;                 // always NULL
    int keycode_to_scancode[256];  // unused without a display
};

extern Web_X_Driver _xwin;

#endif
