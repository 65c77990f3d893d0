// Setup's Display page: fullscreen, the window's scale (as large as fits,
// or 1x up to the largest that fits this desktop) and the 4:3 look, each
// applied at once and kept in zelbrik.cfg.
#include "setup.h"

#include "display.h"
#include "settings.h"

#include <cstdio>

enum { ROW_FULLSCREEN, ROW_SCALE, ROW_ASPECT, DISPLAY_ROWS };

// The largest window scale this desktop takes with the look chosen.
static int largest_scale(void)
{
    int w, h;
    if (get_desktop_resolution(&w, &h) != 0)
        return DISPLAY_MAX_SCALE;
    return choose_scale(w, h, 0, settings.aspect, DISPLAY_MAX_SCALE);
}

static int display_rows(void)
{
    return DISPLAY_ROWS;
}

static void display_row_text(int r, char *text, int size)
{
    switch (r) {
    case ROW_FULLSCREEN:
        std::snprintf(text, size, "Fullscreen: %s", settings.fullscreen ? "yes" : "no");
        break;
    case ROW_SCALE:
        if (settings.scale)
            std::snprintf(text, size, "Window scale: %dx", settings.scale);
        else
            std::snprintf(text, size, "Window scale: as large as fits");
        break;
    default:
        std::snprintf(text, size, "4:3 look: %s", settings.aspect ? "yes" : "no");
        break;
    }
}

// The display set again as the settings now say, its palette kept.
static void apply_display(void)
{
    PALETTE pal;
    get_palette(pal);
    Display_Options o = {settings.fullscreen, settings.scale, settings.aspect};
    if (open_display(&o) != 0)
        say_in_setup("That display could not be set.", PAL_WARNING);
    set_palette(pal);
    if (save_settings() < 0)
        say_in_setup("The settings could not be saved.", PAL_WARNING);
    redraw_setup();
}

static void display_act(int r, int action)
{
    int step = action == SETUP_LEFT ? -1 : 1;
    switch (r) {
    case ROW_FULLSCREEN:
        settings.fullscreen = !settings.fullscreen;
        break;
    case ROW_SCALE: {
        // auto, 1x, 2x ... the largest, and round again.
        int top = largest_scale();
        int s = settings.scale > top ? top : settings.scale;
        settings.scale = (s + step + top + 1) % (top + 1);
        break;
    }
    default:
        settings.aspect = !settings.aspect;
        if (settings.scale > largest_scale())
            settings.scale = largest_scale();
        break;
    }
    apply_display();
}

// F11 switches the display on any page, and keeps its choice: the rows
// follow it.
static int seen_fullscreen = -1;

static int display_frame(void)
{
    if (display_fullscreen() != seen_fullscreen) {
        seen_fullscreen = display_fullscreen();
        redraw_setup();
    }
    return 0;
}

const Setup_Page setup_display_page = {
    "Display", NULL, display_rows, display_row_text, display_act, display_frame, NULL,
};
