// The window's identity and manners towards the window manager, the close
// requests and the focus.
#include "window.h"

#include <allegro.h>
#include <xalleg.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <climits>
#include <dlfcn.h>
#include <unistd.h>

static const char WINDOW_TITLE[] = "Zelbrik";

// The desktop icon's 16 x 16 pixels; the window offers them enlarged as
// the icon theme does, by whole factors.
static const unsigned long ICON_PIXELS[16 * 16] = {
#include "window_icon.inc"
};
static const int ICON_SIZES[] = {16, 32, 48};

static std::atomic<int> close_pending;
static int placed, placed_x, placed_y;
static std::atomic<int> focused{1};

// ---------------------------------------------------------------- callbacks

// Allegro's event thread calls these; they only note what happened.
static void note_close(void)
{
    close_pending = 1;
}
END_OF_STATIC_FUNCTION(note_close)

static void note_focus_in(void)
{
    focused = 1;
}
END_OF_STATIC_FUNCTION(note_focus_in)

static void note_focus_out(void)
{
    focused = 0;
}
END_OF_STATIC_FUNCTION(note_focus_out)

int close_requested(void) { return close_pending; }
void take_close_request(void) { close_pending = 0; }
int window_focused(void) { return focused; }

int window_outlives_replay(void) { return 0; }

// ---------------------------------------------------------------- properties

void name_window(void)
{
    xwin_set_window_name("zelbrik", "Zelbrik");
}

static void set_icon(Display *d, Window w)
{
    static unsigned long data[3 * 2 + 16 * 16 + 32 * 32 + 48 * 48];
    int n = 0;
    for (int size : ICON_SIZES) {
        data[n++] = size;
        data[n++] = size;
        int scale = size / 16;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
                data[n++] = ICON_PIXELS[(y / scale) * 16 + x / scale];
    }
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char *)data, n);
}

// The window has one size, which the size hints already give as both its
// least and its most; the Motif hints say it in the words that window
// managers use to leave out the maximise button.
static void forbid_maximise(Display *d, Window w)
{
    enum { FUNCTIONS = 1, DECORATIONS = 2 };
    enum { FUNC_MOVE = 4, FUNC_MINIMIZE = 8, FUNC_CLOSE = 32 };
    enum { DECOR_BORDER = 2, DECOR_TITLE = 8, DECOR_MENU = 16, DECOR_MINIMIZE = 32 };
    long hints[5] = {FUNCTIONS | DECORATIONS, FUNC_MOVE | FUNC_MINIMIZE | FUNC_CLOSE,
                     DECOR_BORDER | DECOR_TITLE | DECOR_MENU | DECOR_MINIMIZE, 0, 0};
    Atom a = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    XChangeProperty(d, w, a, a, 32, PropModeReplace, (unsigned char *)hints, 5);
}

static void set_title_and_process(Display *d, Window w)
{
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    (const unsigned char *)WINDOW_TITLE, sizeof WINDOW_TITLE - 1);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_ICON_NAME", False), utf8, 8, PropModeReplace,
                    (const unsigned char *)WINDOW_TITLE, sizeof WINDOW_TITLE - 1);
    // The process number means something only with the machine it runs on.
    char host[HOST_NAME_MAX + 1] = "";
    if (gethostname(host, sizeof host) == 0) {
        host[HOST_NAME_MAX] = 0;
        char *list[] = {host};
        XTextProperty p;
        if (XStringListToTextProperty(list, 1, &p)) {
            XSetWMClientMachine(d, w, &p);
            XFree(p.value);
        }
    }
    unsigned long pid = (unsigned long)getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    (unsigned char *)&pid, 1);
}

void blacken_window(void)
{
    Display *d = _xwin.display;
    if (!d)
        return;
    XLOCK();
    unsigned long black = BlackPixel(d, DefaultScreen(d));
    if (_xwin.wm_window)
        XSetWindowBackground(d, _xwin.wm_window, black);
    if (_xwin.window && _xwin.window != _xwin.wm_window)
        XSetWindowBackground(d, _xwin.window, black);
    XFlush(d);
    XUNLOCK();
}

void place_window(int x, int y)
{
    Display *d = _xwin.display;
    if (!d || !_xwin.wm_window)
        return;
    placed = 1;
    placed_x = x;
    placed_y = y;
    XLOCK();
    XMoveWindow(d, _xwin.wm_window, x, y);
    XFlush(d);
    XUNLOCK();
}

// The library gives the window its size hints and shows it in one go,
// with no word of its place, and a window manager then puts it where its
// own rule says. So the game's definition of the call comes before Xlib's:
// the game's window gets the place from place_window with its size.
extern "C" void XSetWMNormalHints(Display *d, Window w, XSizeHints *hints)
{
    typedef void Set_Hints(Display *, Window, XSizeHints *);
    static Set_Hints *xlib_set_hints = (Set_Hints *)dlsym(RTLD_NEXT, "XSetWMNormalHints");
    if (!xlib_set_hints)
        return;
    XSizeHints h = *hints;
    if (placed && w == _xwin.wm_window) {
        h.flags |= PPosition;
        h.x = placed_x;
        h.y = placed_y;
    }
    xlib_set_hints(d, w, &h);
}

void step_aside(void)
{
    Display *d = _xwin.display;
    if (!d || !_xwin.wm_window)
        return;
    XLOCK();
    XIconifyWindow(d, _xwin.wm_window, DefaultScreen(d));
    XFlush(d);
    XUNLOCK();
    focused = 0;
}

void dress_window(void)
{
    set_window_title(WINDOW_TITLE);
    LOCK_FUNCTION(note_close);
    set_close_button_callback(note_close);
    set_display_switch_callback(SWITCH_IN, note_focus_in);
    set_display_switch_callback(SWITCH_OUT, note_focus_out);
    focused = 1;
    Display *d = _xwin.display;
    Window w = _xwin.wm_window;
    if (!d || !w)
        return;
    XLOCK();
    set_title_and_process(d, w);
    set_icon(d, w);
    forbid_maximise(d, w);
    XFlush(d);
    XUNLOCK();
}
