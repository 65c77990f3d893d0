// The display: choosing the scale and the mode, the game's own 320 x 200
// `screen`, the presenting routine with its 70 Hz clock, the wait routine
// of the game's wait loops, and the F11 switch.
//
// Allegro would show an 8-bit picture on today's 24-bit X server by
// converting its whole enlarged screen bitmap and putting it whenever asked,
// a third to a half of the game's time at 5x. So Allegro sets the mode and
// keeps its window, but the picture goes past it: each changed run of a game
// row is converted once through a 256-entry table of the X server's pixel
// values into an image of the window's own format (shared memory with the X
// server where it has MIT-SHM) and put, one flush per present.
//
// Where the X server has RENDER the image stays 320 x 200 and the server
// enlarges it: the runs go to a pixmap of that size, and from there to the
// window through a scaling transform with the nearest filter. Enlarged on
// our side, the picture would cost the game 6.4 MB at 5x, more than all the
// rest of it, and Allegro's own screen and image of its window, which it
// makes at the window's size, are then never touched and take no memory.
// Without RENDER the image holds the picture enlarged, each game pixel
// repeated into its block, in Allegro's own image of its window where that
// fits. Allegro's own repaints (a palette change, an exposed window) come to
// us through its window-redraw hook and repaint from what the server has.
#include "display.h"

#include "clock.h"
#include "counters.h"
#include "shutdown.h"
#include "signals.h"
#include "window.h"

#include <allegro.h>
#include <xalleg.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <ctime>

// Room a window leaves on the desktop for its title bar, borders and the
// desktop's panels: 1920 x 1080 still takes a 1600 x 1000 window.
static const int WINDOW_MARGIN_W = 32;
static const int WINDOW_MARGIN_H = 80;

static const long long FRAME_NS = NS_PER_S / DISPLAY_FRAME_RATE;

// ---------------------------------------------------------------- geometry

int picture_height(int scale, int aspect)
{
    // 1.2 x 200 = 240 rows per scale step.
    return aspect ? SCREEN_HEIGHT * scale * 6 / 5 : SCREEN_HEIGHT * scale;
}

static int fits(int w, int h, int scale, int aspect)
{
    return SCREEN_WIDTH * scale <= w && picture_height(scale, aspect) <= h;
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
    return (int)((2LL * out_row + 1) * SCREEN_HEIGHT / (2LL * out_h));
}

// ---------------------------------------------------------------- state

static Display_Options want;
static BITMAP *library_screen;  // the real display while `screen` is lent out
static BITMAP *game_screen;     // what the game draws on, 320 x 200
static BITMAP *shown;           // the picture last copied to the display
static int rows[SCREEN_HEIGHT * DISPLAY_MAX_SCALE * 6 / 5];  // output row -> game row
static int first_row[SCREEN_HEIGHT + 1];                     // game row -> first output row
static int cur_fullscreen;
static int cur_scale = 1;
static int cur_aspect;
static int picture_x, picture_y;
static int window_w, window_h;  // the window's size, or the fullscreen one
static int image_stale;  // the image does not hold the picture shown
static long frames_copied;
static long presents;

// The picture in the window's own pixel format, at 1x when the server
// enlarges it, else at the display's scale; the palette as the X server's
// pixel values, and the palette they were made from.
static XImage *image;
static XShmSegmentInfo image_shm;
static int image_in_shm;
static int image_ours;        // 0: Allegro's own image of its window
static int image_x, image_y;  // where the picture stands in the image
static GC image_gc;
// The server's copy of a 1x image and the transform's two ends; 0 when the
// image is enlarged on our side.
static Pixmap small_pixmap;
static Picture small_picture, window_picture;
static unsigned long pixel_of[256];
static RGB pixel_palette[256];
static pthread_t main_thread;
// Allegro's own hooks, put back before a mode change or shut-down.
static void (*library_redrawer)(int, int, int, int);
static void (*library_screen_to_buffer)(int, int, int, int);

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

int display_pointer(int *gx, int *gy)
{
    if (!_xwin.display || !_xwin.window)
        return 0;
    Window root, child;
    int rx, ry, x, y;
    unsigned int mask;
    XLOCK();
    Bool on = XQueryPointer(_xwin.display, _xwin.window, &root, &child, &rx, &ry, &x, &y, &mask);
    XUNLOCK();
    if (!on)
        return 0;
    int w = SCREEN_WIDTH * cur_scale, h = picture_height(cur_scale, cur_aspect);
    x -= picture_x;
    y -= picture_y;
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0;
    *gx = x / cur_scale;
    *gy = rows[y];
    return 1;
}
long display_frames_copied(void) { return frames_copied; }
long display_presents(void) { return presents; }

// ---------------------------------------------------------------- F11

// Every key going down or up, counted for wait_display_still, whose sleep
// the keyboard thread cuts short.
static pthread_mutex_t key_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t key_moved;
static long key_events;

static void note_key_event(void)
{
    pthread_mutex_lock(&key_lock);
    key_events++;
    pthread_cond_signal(&key_moved);
    pthread_mutex_unlock(&key_lock);
}

// One switch per press of F11, however long it is held.
static void watch_f11(int scancode)
{
    note_key_event();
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

// ---------------------------------------------------------------- the image

// Whether the X server refused the requests sent under watch_refusals,
// which would otherwise end the program through Xlib's default handler.
static int refused;
static XErrorHandler handler_before;

static int note_refused(Display *, XErrorEvent *)
{
    refused = 1;
    return 0;
}

static void watch_refusals(Display *d)
{
    XSync(d, False);
    refused = 0;
    handler_before = XSetErrorHandler(note_refused);
}

// 1 when every request since watch_refusals was carried out.
static int all_accepted(Display *d)
{
    XSync(d, False);
    XSetErrorHandler(handler_before);
    return !refused;
}

// A 6-bit palette channel as the X server's pixel bits under mask, widened
// to 8 bits as Allegro's own colour conversion does.
static unsigned long channel_bits(int c, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = __builtin_ctzl(mask);
    int bits = __builtin_popcountl(mask);
    unsigned long v = (unsigned long)_rgb_scale_6[c & 63];
    v = bits >= 8 ? v << (bits - 8) : v >> (8 - bits);
    return (v << shift) & mask;
}

// The table of pixel values for the palette now in force.
static void make_pixels(void)
{
    for (int i = 0; i < 256; i++) {
        pixel_palette[i].r = _current_palette[i].r;
        pixel_palette[i].g = _current_palette[i].g;
        pixel_palette[i].b = _current_palette[i].b;
    }
    for (int i = 0; i < 256; i++)
        pixel_of[i] = channel_bits(pixel_palette[i].r, image->red_mask) |
                      channel_bits(pixel_palette[i].g, image->green_mask) |
                      channel_bits(pixel_palette[i].b, image->blue_mask);
}

// Colours only: the fourth byte of a palette entry is padding, which a
// palette made on the stack (a fade's step) leaves unset.
static int palette_changed(void)
{
    for (int i = 0; i < 256; i++) {
        const RGB &a = pixel_palette[i], &b = _current_palette[i];
        if (a.r != b.r || a.g != b.g || a.b != b.b)
            return 1;
    }
    return 0;
}

// Rows of 32-bit pixels in this machine's byte order take the quick way;
// any other format goes pixel by pixel through Xlib.
static int image_is_native(void)
{
    const int one = 1;
    int little = *(const char *)&one == 1;
    return image->bits_per_pixel == 32 && image->byte_order == (little ? LSBFirst : MSBFirst);
}

static void free_image(void)
{
    if (image && image_ours) {
        if (image_in_shm) {
            XShmDetach(_xwin.display, &image_shm);
            image->data = NULL;
            XDestroyImage(image);
            shmdt(image_shm.shmaddr);
        } else {
            XDestroyImage(image);  // frees the pixels too
        }
    }
    if (image_gc)
        XFreeGC(_xwin.display, image_gc);
    if (window_picture)
        XRenderFreePicture(_xwin.display, window_picture);
    if (small_picture)
        XRenderFreePicture(_xwin.display, small_picture);
    if (small_pixmap)
        XFreePixmap(_xwin.display, small_pixmap);
    image = NULL;
    image_gc = 0;
    window_picture = small_picture = 0;
    small_pixmap = 0;
    image_in_shm = 0;
    image_ours = 0;
}

// An image shared with the X server (removed from the system as soon as both
// have it, so it goes with the game however the game ends), or NULL where
// the server has no MIT-SHM or cannot reach our memory (a remote display).
static XImage *make_shared_image(Display *d, int w, int h)
{
    if (!XShmQueryExtension(d))
        return NULL;
    XImage *im = XShmCreateImage(d, _xwin.visual, _xwin.window_depth, ZPixmap, NULL, &image_shm, w, h);
    if (!im)
        return NULL;
    image_shm.shmid = shmget(IPC_PRIVATE, (size_t)im->bytes_per_line * h, IPC_CREAT | 0600);
    image_shm.shmaddr = image_shm.shmid < 0 ? (char *)-1 : (char *)shmat(image_shm.shmid, NULL, 0);
    int ok = image_shm.shmaddr != (char *)-1;
    if (ok) {
        im->data = image_shm.shmaddr;
        image_shm.readOnly = False;
        watch_refusals(d);
        XShmAttach(d, &image_shm);
        ok = all_accepted(d);
        if (!ok)
            shmdt(image_shm.shmaddr);
    }
    if (image_shm.shmid >= 0)
        shmctl(image_shm.shmid, IPC_RMID, NULL);
    if (!ok) {
        im->data = NULL;
        XDestroyImage(im);
        return NULL;
    }
    return im;
}

// A fixed-point factor of the scaling transform: game pixels per pixel of
// the picture, to the nearest 1/65536. The error, under 1/131072 a pixel of
// the picture, stays far from moving a pixel's centre across a game pixel's
// edge at any scale.
static XFixed game_per_picture(int game, int picture)
{
    return (XFixed)(((long long)game * 65536 + picture / 2) / picture);
}

// Whether the X server can enlarge the picture: RENDER with transforms and
// filters (0.6), and a format for the window's visual. ZELBRIK_NO_RENDER
// says no. Call with the display locked.
static XRenderPictFormat *server_scaling_format(Display *d)
{
    int event, error, major = 0, minor = 0;
    if (getenv("ZELBRIK_NO_RENDER") || !XRenderQueryExtension(d, &event, &error) ||
        !XRenderQueryVersion(d, &major, &minor) || (major == 0 && minor < 6))
        return NULL;
    return XRenderFindVisualFormat(d, _xwin.visual);
}

// The X server's copy of the 1x picture and its way to the window, pw x ph:
// a pixmap, and RENDER's pictures of it and of the window, each pixel of
// the window taking the game pixel under its centre (as source_row says).
// 0 where the server cannot, or refuses any of it. Call with the display
// locked.
static int start_server_scaling(Display *d, int pw, int ph)
{
    XRenderPictFormat *format = server_scaling_format(d);
    if (!format)
        return 0;
    XTransform t = {{{game_per_picture(SCREEN_WIDTH, pw), 0, 0},
                     {0, game_per_picture(SCREEN_HEIGHT, ph), 0},
                     {0, 0, XDoubleToFixed(1)}}};
    watch_refusals(d);
    small_pixmap = XCreatePixmap(d, _xwin.window, SCREEN_WIDTH, SCREEN_HEIGHT, _xwin.window_depth);
    small_picture = XRenderCreatePicture(d, small_pixmap, format, 0, NULL);
    window_picture = XRenderCreatePicture(d, _xwin.window, format, 0, NULL);
    XRenderSetPictureTransform(d, small_picture, &t);
    XRenderSetPictureFilter(d, small_picture, FilterNearest, NULL, 0);
    if (all_accepted(d))
        return 1;
    free_image();
    return 0;
}

// The picture's image, w x h, in the window's format. Allegro keeps an
// image of its whole window already, which it no longer fills: the picture
// goes there where it fits, at 1x in its corner, enlarged in the middle of
// the black that Allegro cleared it to. Else one of our own: shared memory
// where the X server allows, else a plain image sent through the connection
// (ZELBRIK_NO_SHM asks for that one). Call with the display locked.
static int make_image(int w, int h)
{
    Display *d = _xwin.display;
    int plain = getenv("ZELBRIK_NO_SHM") != NULL;
    XImage *own = _xwin.ximage;
    int at_x = small_pixmap ? 0 : picture_x, at_y = small_pixmap ? 0 : picture_y;
    if (!plain && own && own->width >= at_x + w && own->height >= at_y + h) {
        image = own;
        image_ours = 0;
        image_in_shm = _xwin.use_shm;
        image_x = at_x;
        image_y = at_y;
    } else {
        image = plain ? NULL : make_shared_image(d, w, h);
        image_in_shm = image != NULL;
        image_ours = 1;
        image_x = image_y = 0;
    }
    if (!image) {
        image = XCreateImage(d, _xwin.visual, _xwin.window_depth, ZPixmap, 0, NULL, w, h, 32, 0);
        if (!image)
            return -1;
        image->data = (char *)std::calloc((size_t)image->bytes_per_line, (size_t)h);
        if (!image->data) {
            XDestroyImage(image);
            image = NULL;
            return -1;
        }
    }
    image_gc = XCreateGC(d, _xwin.window, 0, NULL);
    XSetForeground(d, image_gc, BlackPixel(d, _xwin.screen));
    make_pixels();
    return 0;
}

// Game row y, columns x0..x1 of the picture shown, into the image: at 1x
// one pixel each, enlarged each game pixel a block of cur_scale columns and
// the rows the row map gives it (the first built, the others copied).
static void convert_run(int y, int x0, int x1)
{
    int n = small_pixmap ? 1 : cur_scale;
    int r0 = small_pixmap ? y : image_y + first_row[y];
    int r1 = small_pixmap ? y + 1 : image_y + first_row[y + 1];
    const unsigned char *in = shown->line[y];
    if (image_is_native()) {
        long bpl = image->bytes_per_line;
        long left = (long)image_x * 4 + x0 * n * 4;
        std::uint32_t *first = (std::uint32_t *)(image->data + r0 * bpl + left);
        std::uint32_t *out = first;
        for (int x = x0; x <= x1; x++) {
            std::uint32_t v = (std::uint32_t)pixel_of[in[x]];
            for (int k = 0; k < n; k++)
                *out++ = v;
        }
        size_t bytes = (size_t)(out - first) * 4;
        for (int r = r0 + 1; r < r1; r++)
            std::memcpy(image->data + r * bpl + left, first, bytes);
        return;
    }
    for (int r = r0; r < r1; r++)
        for (int x = x0; x <= x1; x++)
            for (int k = 0; k < n; k++)
                XPutPixel(image, image_x + x * n + k, r, pixel_of[in[x]]);
}

// Part of the image, from sx, sy, to the drawable at dx, dy; the caller
// flushes. Call with the display locked.
static void put_image(Drawable to, int sx, int sy, int dx, int dy, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    if (image_in_shm)
        XShmPutImage(_xwin.display, to, image_gc, image, sx, sy, dx, dy, w, h, False);
    else
        XPutImage(_xwin.display, to, image_gc, image, sx, sy, dx, dy, w, h);
}

// Part of the picture (picture coordinates) on the window, from what the X
// server has already: the pixmap enlarged, or the enlarged image.
static void show_picture(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    if (small_pixmap)
        XRenderComposite(_xwin.display, PictOpSrc, small_picture, None, window_picture, x, y, 0, 0,
                         picture_x + x, picture_y + y, w, h);
    else
        put_image(_xwin.window, image_x + x, image_y + y, picture_x + x, picture_y + y, w, h);
}

// Game row y, columns x0..x1, converted as they now are and on the window.
static void send_run(int y, int x0, int x1)
{
    int n = cur_scale;
    convert_run(y, x0, x1);
    if (small_pixmap)
        put_image(small_pixmap, x0, y, x0, y, x1 - x0 + 1, 1);
    show_picture(x0 * n, first_row[y], (x1 - x0 + 1) * n, first_row[y + 1] - first_row[y]);
}

// The whole of the picture shown, through the palette now in force, into
// the image and on to the server's pixmap; the window is the caller's.
static void convert_all(void)
{
    if (palette_changed())
        make_pixels();
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        convert_run(y, 0, SCREEN_WIDTH - 1);
    if (small_pixmap)
        put_image(small_pixmap, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    image_stale = 0;
}

// Allegro's window-redraw hook: an exposed part of the window, and the
// whole of it after a palette change. Called with the display locked, on
// Allegro's event thread for an expose, on ours for a palette change, which
// repaints the picture through the new palette at once; Allegro gives the
// size of its own screen for that, which a grown window outgrows.
static void redraw_window(int x, int y, int w, int h)
{
    if (!image || !_xwin.display)
        return;
    if (pthread_equal(pthread_self(), main_thread)) {
        if (image_stale || palette_changed())
            convert_all();
        x = y = 0;
        w = window_w;
        h = window_h;
    } else if (image_stale) {
        return;  // the next present paints it all
    }
    int pw = SCREEN_WIDTH * cur_scale, ph = picture_height(cur_scale, cur_aspect);
    Display *d = _xwin.display;
    // The black around a fullscreen picture.
    if (picture_y > 0) {
        XFillRectangle(d, _xwin.window, image_gc, 0, 0, window_w, picture_y);
        XFillRectangle(d, _xwin.window, image_gc, 0, picture_y + ph, window_w, window_h - picture_y - ph);
    }
    if (picture_x > 0) {
        XFillRectangle(d, _xwin.window, image_gc, 0, picture_y, picture_x, ph);
        XFillRectangle(d, _xwin.window, image_gc, picture_x + pw, picture_y, window_w - picture_x - pw, ph);
    }
    int x0 = x - picture_x, y0 = y - picture_y, x1 = x0 + w, y1 = y0 + h;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > pw ? pw : x1;
    y1 = y1 > ph ? ph : y1;
    show_picture(x0, y0, x1 - x0, y1 - y0);
    XFlush(d);
}

// ---------------------------------------------------------------- modes

// Lends the library its own screen back before a mode change or shut-down,
// which destroy whatever `screen` points at, with its own redrawing.
static void give_back_screen(void)
{
    if (library_screen && screen == game_screen)
        screen = library_screen;
    library_screen = NULL;
    if (image || image_gc || small_pixmap) {
        XLOCK();
        _xwin_window_redrawer = library_redrawer;
        _xwin.screen_to_buffer = library_screen_to_buffer;
        free_image();
        XUNLOCK();
    }
}

// Before the mode set that shows it: the window goes where it is to stay.
static void centre_window(int w, int h)
{
    int desk_w, desk_h;
    if (get_desktop_resolution(&desk_w, &desk_h) == 0)
        place_window((desk_w - w) / 2, (desk_h - h) / 2);
}

// Takes over the mode just set, on a window or screen of win_w x win_h:
// the largest picture of the wanted scale that fits, centred on black, and
// `screen` the game's. Allegro keeps its window, but no longer converts or
// puts its screen.
static int adopt_mode(int scale, int win_w, int win_h)
{
    library_screen = screen;
    cur_fullscreen = !is_windowed_mode();
    window_w = win_w;
    window_h = win_h;
    cur_aspect = want.aspect && fits(win_w, win_h, 1, 1);
    cur_scale = choose_scale(win_w, win_h, 1, cur_aspect, scale);
    int w = SCREEN_WIDTH * cur_scale;
    int h = picture_height(cur_scale, cur_aspect);
    picture_x = (win_w - w) / 2;
    picture_y = (win_h - h) / 2;
    for (int r = h - 1; r >= 0; r--) {
        rows[r] = source_row(r, h);
        first_row[rows[r]] = r;
    }
    first_row[SCREEN_HEIGHT] = h;
    if (!_xwin.display)
        return -1;
    XLOCK();
    // A 1x picture needs no enlarging, and goes straight to the window.
    int scaled = (w != SCREEN_WIDTH || h != SCREEN_HEIGHT) && start_server_scaling(_xwin.display, w, h);
    XUNLOCK();
    // Allegro's image of its window may take the picture, on black.
    if (!scaled)
        clear_to_color(library_screen, 0);
    XLOCK();
    int made = scaled ? make_image(SCREEN_WIDTH, SCREEN_HEIGHT) == 0 : make_image(w, h) == 0;
    if (made) {
        library_redrawer = _xwin_window_redrawer;
        library_screen_to_buffer = _xwin.screen_to_buffer;
        _xwin_window_redrawer = redraw_window;
        _xwin.screen_to_buffer = NULL;
    }
    XUNLOCK();
    if (!made)
        return -1;
    screen = game_screen;
    image_stale = 1;
    return 0;
}

// A window that the X server enlarges the picture for is set at 1x and
// grown, so that Allegro makes its screen and its image of the window, which
// it clears, at 1x: at 5x they would be 8 MB.
static int set_mode(int card, int w, int h, int scale)
{
    give_back_screen();
    blacken_window();
    if (card != GFX_AUTODETECT_FULLSCREEN)
        centre_window(w, h);
    // Allegro clears an image of the whole window here (6.4 MB at 5x),
    // which it then never fills. A window set at 1x and grown afterwards
    // would spare that, but the player would see it grow.
    if (set_gfx_mode(card, w, h, 0, 0) != 0)
        return -1;
    dress_window();
    if (adopt_mode(scale, SCREEN_W, SCREEN_H) != 0)
        return -1;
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
    return set_mode(GFX_AUTODETECT_WINDOWED, SCREEN_WIDTH * scale,
                    picture_height(scale, want.aspect), scale);
}

// A 1x window, then the library's automatic choice, then a plain window.
static int set_fallback_mode(void)
{
    if (set_mode(GFX_AUTODETECT_WINDOWED, SCREEN_WIDTH, SCREEN_HEIGHT, 1) == 0)
        return 0;
    if (set_mode(GFX_AUTODETECT, SCREEN_WIDTH, SCREEN_HEIGHT, 1) == 0)
        return 0;
    std::fprintf(stderr, "Mode set 0: BAD, trying second method...\n");
    return set_mode(GFX_AUTODETECT_WINDOWED, SCREEN_WIDTH, SCREEN_HEIGHT, 1);
}

int open_display(const Display_Options *o)
{
    want = *o;
    if (!game_screen)
        game_screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!shown)
        shown = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!game_screen || !shown)
        return -1;
    main_thread = pthread_self();
    static int key_moved_made;
    if (!key_moved_made) {
        pthread_condattr_t a;
        pthread_condattr_init(&a);
        pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
        pthread_cond_init(&key_moved, &a);
        pthread_condattr_destroy(&a);
        key_moved_made = 1;
    }
    clear(game_screen);
    clear(shown);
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
    if (shown)
        destroy_bitmap(shown);
    if (game_screen)
        destroy_bitmap(game_screen);
    shown = game_screen = NULL;
}

// Window to fullscreen or back. The palette in force (also half-way
// through a fade) and the picture on `screen` carry over; a mode that
// cannot be set leaves the one before, or at worst a 1x window. Only the
// player's choice (F11) is reported to be kept: Alt+Tab steps out of
// fullscreen for a while, and the next start is fullscreen again.
static void switch_display(int chosen)
{
    PALETTE pal;
    get_palette(pal);
    int was_fullscreen = cur_fullscreen;
    if (set_wanted_mode(!was_fullscreen) != 0 && set_wanted_mode(was_fullscreen) != 0 &&
        set_fallback_mode() != 0) {
        end_game(END_FATAL, 1, stdout, "Zelbrik Error: Could not set VGA mode 13h!\n");
    }
    set_palette(pal);
    if (chosen && display_switched && cur_fullscreen != was_fullscreen)
        display_switched(cur_fullscreen);
}

// ---------------------------------------------------------------- presenting

// The 70 Hz clock: a changed picture goes out a slot after the last one
// that went out at the earliest, and any present comes a slot after the
// last present at the earliest. A present that comes late takes the moment
// it comes, so a slow frame brings no burst of quick ones.
static long long next_copy_ns;
static long long next_beat_ns;

static long long not_before(long long at)
{
    long long now = now_ns();
    return now - at > NS_PER_S ? now : at;
}

// 1 when the picture on `screen` (or the palette) differs from what the
// display shows.
static int picture_changed(void)
{
    if (image_stale || palette_changed())
        return 1;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        if (std::memcmp(game_screen->line[y], shown->line[y], SCREEN_WIDTH) != 0)
            return 1;
    return 0;
}

// Unchanged gaps narrower than this inside a changed row go along with the
// changes around them: one put costs about as much as this many pixels.
static const int SPAN_GAP = 8;

// Only what changed goes to the display: in a match the stars, balls and
// paddles move, and most of the picture stays as it was. Each changed run
// of a game row is copied to the picture shown, converted and put.
static void copy_to_display(void)
{
    int copied = 0;
    XLOCK();
    if (image_stale || palette_changed()) {
        convert_all();
        show_picture(0, 0, SCREEN_WIDTH * cur_scale, picture_height(cur_scale, cur_aspect));
        copied = 1;
    }
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        const unsigned char *now = game_screen->line[y];
        unsigned char *was = shown->line[y];
        if (std::memcmp(now, was, SCREEN_WIDTH) == 0)
            continue;
        int x = 0;
        while (x < SCREEN_WIDTH) {
            if (now[x] == was[x]) {
                x++;
                continue;
            }
            int x0 = x, x1 = x;
            for (x++; x < SCREEN_WIDTH && x - x1 <= SPAN_GAP; x++)
                if (now[x] != was[x])
                    x1 = x;
            std::memcpy(was + x0, now + x0, x1 - x0 + 1);
            send_run(y, x0, x1);
            x = x1 + 1;
        }
        copied = 1;
    }
    if (copied)
        XFlush(_xwin.display);
    XUNLOCK();
    frames_copied += copied;
}

int picture_differs_between(const RGB *a, const RGB *b)
{
    if (!library_screen)
        return 1;
    unsigned char used[256] = {0};
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            used[shown->line[y][x]] = 1;
    for (int i = 0; i < 256; i++)
        if (used[i] && (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b))
            return 1;
    return 0;
}

// A frame that changed goes out as soon as its slot has come, which right
// after a logic tick is at once (the tick before was two slots ago); a
// present with nothing new only keeps the 70 Hz beat. Both routines are
// where a signal that came ends the game.
void present_screen(void)
{
    check_signals();
    if (!library_screen)
        return;
    int changed = picture_changed();
    sleep_until(not_before(changed ? next_copy_ns : next_beat_ns));
    if (leave_wanted.exchange(0) && cur_fullscreen) {
        switch_display(0);
        step_aside();
    } else if (switch_wanted.exchange(0))
        switch_display(1);
    else if (f11_held && !f11_down_on_keyboard())
        f11_held = 0;
    long long now = now_ns();
    if (changed || picture_changed()) {
        copy_to_display();
        next_copy_ns = now + FRAME_NS;
    }
    next_beat_ns = now + FRAME_NS;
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

// The count moves on a steady beat (the game's ticks): the wait sleeps
// until shortly before the next move is due, then looks every millisecond.
static const long long COUNT_LOOK_NS = 1000000;
static const long long COUNT_EARLY_NS = 3000000;
static long long count_moved_ns;  // when the count was last seen to move
static long long count_beat_ns;   // the time between moves, as seen

static void note_count_move(long long now)
{
    long long gap = now - count_moved_ns;
    // A gap of two beats or more is a move that came outside a wait.
    int one_beat = count_beat_ns == 0 ? gap < NS_PER_S / 5 : gap < count_beat_ns * 3 / 2;
    if (count_moved_ns != 0 && gap > 0 && one_beat)
        count_beat_ns = count_beat_ns == 0 || gap < count_beat_ns ? gap : (count_beat_ns * 7 + gap) / 8;
    count_moved_ns = now;
}

void wait_display_for(const std::atomic<int> *count)
{
    check_signals();
    int was = count->load();
    long long until = not_before(next_beat_ns);
    long long due = count_beat_ns ? count_moved_ns + count_beat_ns - COUNT_EARLY_NS : 0;
    for (long long now = now_ns(); now < until && count->load() == was; now = now_ns()) {
        long long at = now < due ? due : now + COUNT_LOOK_NS;
        sleep_until(at < until ? at : until);
    }
    if (count->load() != was) {
        note_count_move(now_ns());
        return;
    }
    wait_display();
}

// A still picture needs no present: what the display has pending goes out
// first, then the wait sleeps, on the count's beat as wait_display_for
// does when there is a count, woken early by the keyboard thread.
void wait_display_still(const std::atomic<int> *count, long long most_ns)
{
    check_signals();
    if (!library_screen) {
        rest(1);
        return;
    }
    if (switch_wanted || leave_wanted || f11_held || picture_changed())
        present_screen();
    int was = count ? count->load() : 0;
    long long start = now_ns();
    long long until = start + most_ns;
    long long due = count && count_beat_ns ? count_moved_ns + count_beat_ns - COUNT_EARLY_NS : until;
    if (count && !count_beat_ns)
        due = start;
    pthread_mutex_lock(&key_lock);
    long keys_were = key_events;
    for (long long now = start; now < until && (!count || count->load() == was) && key_events == keys_were;
         now = now_ns()) {
        long long at = now < due ? due : now + COUNT_LOOK_NS;
        if (at > until)
            at = until;
        timespec ts = {(time_t)(at / NS_PER_S), (long)(at % NS_PER_S)};
        pthread_cond_timedwait(&key_moved, &key_lock, &ts);
    }
    pthread_mutex_unlock(&key_lock);
    if (count && count->load() != was)
        note_count_move(now_ns());
}
