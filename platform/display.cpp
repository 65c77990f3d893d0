// The display: choosing the scale and the mode, the game's own 320 x 200
// `screen`, the presenting routine with its 70 Hz clock, the wait routine
// of the game's wait loops, and the F11 switch.
#include "display.h"

#include "counters.h"
#include "shutdown.h"
#include "signals.h"
#include "window.h"

#include <allegro.h>
#include <xalleg.h>
#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Room a window leaves on the desktop for its title bar, borders and the
// desktop's panels: 1920 x 1080 still takes a 1600 x 1000 window.
static const int WINDOW_MARGIN_W = 32;
static const int WINDOW_MARGIN_H = 80;

static const long long NS_PER_S = 1000000000LL;
static const long long FRAME_NS = NS_PER_S / DISPLAY_FRAME_RATE;

// ---------------------------------------------------------------- geometry

int picture_height(int scale, int aspect)
{
    // 1.2 x 200 = 240 rows per scale step.
    return aspect ? DISPLAY_GAME_H * scale * 6 / 5 : DISPLAY_GAME_H * scale;
}

static int fits(int w, int h, int scale, int aspect)
{
    return DISPLAY_GAME_W * scale <= w && picture_height(scale, aspect) <= h;
}

int choose_scale(int desk_w, int desk_h, int fullscreen, int aspect, int wanted)
{
    int w = fullscreen ? desk_w : desk_w - WINDOW_MARGIN_W;
    int h = fullscreen ? desk_h : desk_h - WINDOW_MARGIN_H;
    int most = wanted > 0 && wanted < DISPLAY_MAX_SCALE ? wanted : DISPLAY_MAX_SCALE;
    for (int scale = most; scale > 1; scale--)
        if (fits(w, h, scale, aspect))
            return scale;
    return 1;
}

int source_row(int out_row, int out_h)
{
    return (int)((2LL * out_row + 1) * DISPLAY_GAME_H / (2LL * out_h));
}

// ---------------------------------------------------------------- state

static Display_Options want;
static BITMAP *library_screen;  // the real display while `screen` is lent out
static BITMAP *game_screen;     // what the game draws on, 320 x 200
static BITMAP *shown;           // the picture last copied to the display
static BITMAP *enlarged;        // that picture at the display's scale
static int rows[DISPLAY_GAME_H * DISPLAY_MAX_SCALE * 6 / 5];  // output row -> game row
static int first_row[DISPLAY_GAME_H + 1];                     // game row -> first output row
static int cur_fullscreen;
static int cur_scale = 1;
static int cur_aspect;
static int picture_x, picture_y;
static int must_copy;
static long frames_copied;
static long presents;
static long long next_slot_ns;

// F11 comes from the keyboard thread; the main thread carries it out.
// From a press until the X server reports the key up again, further
// presses are the keyboard's repeats (which come as releases and presses,
// and a switch of window releases every key as well) and do nothing.
static std::atomic<int> switch_wanted;
// Alt+Tab in fullscreen, where the keyboard is the game's alone: the game
// goes back to a window and steps aside (window.h).
static std::atomic<int> leave_wanted;

void (*display_switched)(int fullscreen);
static std::atomic<int> f11_held;

int display_fullscreen(void) { return cur_fullscreen; }
int display_scale(void) { return cur_scale; }
long display_frames_copied(void) { return frames_copied; }
long display_presents(void) { return presents; }

// ---------------------------------------------------------------- F11

// One switch per press of F11, however long it is held.
static void watch_f11(int scancode)
{
    if (scancode == KEY_F11 && !f11_held.exchange(1))
        switch_wanted = 1;
    if (scancode == KEY_TAB && (key_shifts & KB_ALT_FLAG) && cur_fullscreen)
        leave_wanted = 1;
}
END_OF_STATIC_FUNCTION(watch_f11)

// F11 never reaches the key buffer, so no screen waiting for "any key"
// takes it as one.
static int hide_f11(int k)
{
    return (k >> 8) == KEY_F11 ? 0 : k;
}
END_OF_STATIC_FUNCTION(hide_f11)

// Whether the key is down on the keyboard itself, repeats aside.
static int f11_down_on_keyboard(void)
{
    if (!_xwin.display)
        return 0;
    char keys[32];
    XLOCK();
    KeyCode k = XKeysymToKeycode(_xwin.display, XK_F11);
    XQueryKeymap(_xwin.display, keys);
    XUNLOCK();
    return k != 0 && (keys[k / 8] & (1 << (k % 8))) != 0;
}

// ---------------------------------------------------------------- modes

// Lends the library its own screen back before a mode change or shut-down,
// which destroy whatever `screen` points at.
static void give_back_screen(void)
{
    if (library_screen && screen == game_screen)
        screen = library_screen;
    library_screen = NULL;
}

static void centre_window(int w, int h)
{
    int desk_w, desk_h;
    if (get_desktop_resolution(&desk_w, &desk_h) != 0 || !_xwin.display)
        return;
    XLOCK();
    XMoveWindow(_xwin.display, _xwin.wm_window, (desk_w - w) / 2, (desk_h - h) / 2);
    XFlush(_xwin.display);
    XUNLOCK();
}

// Takes over the mode just set: the largest picture of the wanted scale
// that fits the real screen, centred on black, and `screen` the game's.
static int adopt_mode(int scale)
{
    library_screen = screen;
    cur_fullscreen = !is_windowed_mode();
    cur_aspect = want.aspect && fits(SCREEN_W, SCREEN_H, 1, 1);
    cur_scale = choose_scale(SCREEN_W, SCREEN_H, 1, cur_aspect, scale);
    int w = DISPLAY_GAME_W * cur_scale;
    int h = picture_height(cur_scale, cur_aspect);
    picture_x = (SCREEN_W - w) / 2;
    picture_y = (SCREEN_H - h) / 2;
    for (int r = h - 1; r >= 0; r--) {
        rows[r] = source_row(r, h);
        first_row[rows[r]] = r;
    }
    first_row[DISPLAY_GAME_H] = h;
    if (enlarged)
        destroy_bitmap(enlarged);
    enlarged = create_bitmap(w, h);
    if (!enlarged)
        return -1;
    clear_to_color(library_screen, 0);
    screen = game_screen;
    must_copy = 1;
    return 0;
}

static int set_mode(int card, int w, int h, int scale)
{
    give_back_screen();
    blacken_window();
    if (set_gfx_mode(card, w, h, 0, 0) != 0)
        return -1;
    dress_window();
    if (adopt_mode(scale) != 0)
        return -1;
    if (!cur_fullscreen)
        centre_window(SCREEN_W, SCREEN_H);
    return 0;
}

// The mode asked for: fullscreen at the desktop's own size (never a change
// of the monitor's mode), or a window of the chosen scale.
static int set_wanted_mode(int fullscreen)
{
    int desk_w, desk_h;
    int known = get_desktop_resolution(&desk_w, &desk_h) == 0;
    if (fullscreen)
        return known ? set_mode(GFX_AUTODETECT_FULLSCREEN, desk_w, desk_h, want.scale) : -1;
    int scale = known ? choose_scale(desk_w, desk_h, 0, want.aspect, want.scale) : want.scale;
    if (scale < 1)
        return -1;
    return set_mode(GFX_AUTODETECT_WINDOWED, DISPLAY_GAME_W * scale,
                    picture_height(scale, want.aspect), scale);
}

// A 1x window, then the library's automatic choice, then a plain window.
static int set_fallback_mode(void)
{
    if (set_mode(GFX_AUTODETECT_WINDOWED, DISPLAY_GAME_W, DISPLAY_GAME_H, 1) == 0)
        return 0;
    if (set_mode(GFX_AUTODETECT, DISPLAY_GAME_W, DISPLAY_GAME_H, 1) == 0)
        return 0;
    std::fprintf(stderr, "Mode set 0: BAD, trying second method...\n");
    return set_mode(GFX_AUTODETECT_WINDOWED, DISPLAY_GAME_W, DISPLAY_GAME_H, 1);
}

int open_display(const Display_Options *o)
{
    want = *o;
    if (!game_screen)
        game_screen = create_bitmap(DISPLAY_GAME_W, DISPLAY_GAME_H);
    if (!shown)
        shown = create_bitmap(DISPLAY_GAME_W, DISPLAY_GAME_H);
    if (!game_screen || !shown)
        return -1;
    clear(game_screen);
    if (set_wanted_mode(want.fullscreen) != 0 && set_fallback_mode() != 0)
        return -1;
    LOCK_FUNCTION(watch_f11);
    LOCK_FUNCTION(hide_f11);
    keyboard_lowlevel_callback = watch_f11;
    keyboard_callback = hide_f11;
    return 0;
}

void close_display(void)
{
    keyboard_lowlevel_callback = NULL;
    keyboard_callback = NULL;
    give_back_screen();
    if (enlarged)
        destroy_bitmap(enlarged);
    if (shown)
        destroy_bitmap(shown);
    if (game_screen)
        destroy_bitmap(game_screen);
    enlarged = shown = game_screen = NULL;
}

// Window to fullscreen or back. The palette in force (also half-way
// through a fade) and the picture on `screen` carry over; a mode that
// cannot be set leaves the one before, or at worst a 1x window.
static void switch_display(void)
{
    PALETTE pal;
    get_palette(pal);
    int was_fullscreen = cur_fullscreen;
    if (set_wanted_mode(!was_fullscreen) != 0 && set_wanted_mode(was_fullscreen) != 0 &&
        set_fallback_mode() != 0) {
        end_game(END_FATAL, 1, stdout, "Zelbrik Error: Could not set VGA mode 13h!\n");
    }
    set_palette(pal);
    if (display_switched && cur_fullscreen != was_fullscreen)
        display_switched(cur_fullscreen);
}

// ---------------------------------------------------------------- presenting

static long long now_ns(void)
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * NS_PER_S + t.tv_nsec;
}

// Sleeps until the next slot of the 70 Hz clock. A present that comes late
// takes the slot it is in, so a slow frame brings no burst of quick ones.
static void wait_for_slot(void)
{
    long long now = now_ns();
    if (next_slot_ns == 0 || now - next_slot_ns > NS_PER_S) {
        next_slot_ns = now + FRAME_NS;
        return;
    }
    if (now < next_slot_ns) {
        timespec t = {(time_t)(next_slot_ns / NS_PER_S), (long)(next_slot_ns % NS_PER_S)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) == EINTR) {
        }
        next_slot_ns += FRAME_NS;
    } else {
        next_slot_ns += ((now - next_slot_ns) / FRAME_NS + 1) * FRAME_NS;
    }
}

// Columns x0..x1 of row y of the game's picture hold every difference from
// the picture shown; returns 0 when the row is the same.
static int changed_span(int y, int *x0, int *x1)
{
    const unsigned char *now = game_screen->line[y];
    const unsigned char *was = shown->line[y];
    if (must_copy) {
        *x0 = 0;
        *x1 = DISPLAY_GAME_W - 1;
        return 1;
    }
    if (std::memcmp(now, was, DISPLAY_GAME_W) == 0)
        return 0;
    int l = 0, r = DISPLAY_GAME_W - 1;
    while (now[l] == was[l])
        l++;
    while (now[r] == was[r])
        r--;
    *x0 = l;
    *x1 = r;
    return 1;
}

// Game rows y0..y1, columns x0..x1 of the picture shown, enlarged: each
// game pixel a block of cur_scale columns and the rows the row map gives
// it (equal rows are copied, not built again), then put on the display.
static void show_band(int y0, int y1, int x0, int x1)
{
    int n = cur_scale;
    int r0 = first_row[y0], r1 = first_row[y1 + 1];
    int w = (x1 - x0 + 1) * n;
    for (int r = r0; r < r1; r++) {
        unsigned char *out = enlarged->line[r] + x0 * n;
        if (r > r0 && rows[r] == rows[r - 1]) {
            std::memcpy(out, enlarged->line[r - 1] + x0 * n, w);
            continue;
        }
        const unsigned char *in = shown->line[rows[r]];
        for (int x = x0; x <= x1; x++, out += n)
            std::memset(out, in[x], n);
    }
    blit(enlarged, library_screen, x0 * n, r0, picture_x + x0 * n, picture_y + r0, w, r1 - r0);
}

// Only what changed goes to the display: in a match the stars, balls and
// paddles move, and most of the picture stays as it was. Neighbouring
// changed rows go together as one band.
static void copy_to_display(void)
{
    int band = -1, bx0 = 0, bx1 = 0;
    int copied = 0;
    for (int y = 0; y <= DISPLAY_GAME_H; y++) {
        int x0, x1;
        if (y < DISPLAY_GAME_H && changed_span(y, &x0, &x1)) {
            std::memcpy(shown->line[y] + x0, game_screen->line[y] + x0, x1 - x0 + 1);
            if (band < 0) {
                band = y;
                bx0 = x0;
                bx1 = x1;
            } else {
                bx0 = x0 < bx0 ? x0 : bx0;
                bx1 = x1 > bx1 ? x1 : bx1;
            }
        } else if (band >= 0) {
            show_band(band, y - 1, bx0, bx1);
            band = -1;
            copied = 1;
        }
    }
    must_copy = 0;
    frames_copied += copied;
}

// Both routines are where a signal that came ends the game.
void present_screen(void)
{
    check_signals();
    if (!library_screen)
        return;
    wait_for_slot();
    if (leave_wanted.exchange(0) && cur_fullscreen) {
        switch_display();
        step_aside();
    } else if (switch_wanted.exchange(0))
        switch_display();
    else if (f11_held && !f11_down_on_keyboard())
        f11_held = 0;
    copy_to_display();
    presents++;
    count_frame();
}

void wait_display(void)
{
    check_signals();
    if (!library_screen) {
        rest(1);
        return;
    }
    present_screen();
}
