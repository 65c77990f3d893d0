// Tells every place where the X server shows its top-level windows, in
// the order the server reports them, so that a shell test can see a
// window that shows in one place and then jumps to another, however
// quickly it jumps.
//
//   window_places
//
// Prints "ready" once it listens, then "show ID X Y W H" (ID in hex, as
// xwininfo gives it) each time a window is shown, with its place then,
// and "move ID X Y W H" each time a shown window moves or changes size;
// "gone ID" when a window is destroyed (the X server may give its ID to
// another window later).
// Runs until the display goes; exit status 2 when there is none.
#include <X11/Xlib.h>

#include <cstdio>
#include <map>

struct Place {
    int x, y, w, h;
    int shown;
};

int main()
{
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        std::fprintf(stderr, "window_places: no display\n");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    // The windows there before it listened, as they are now.
    std::map<Window, Place> places;
    Window parent, *children = NULL;
    unsigned n = 0;
    XGrabServer(d);
    if (XQueryTree(d, root, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a))
                places[children[i]] = {a.x, a.y, a.width, a.height, a.map_state != IsUnmapped};
        }
        XFree(children);
    }
    XUngrabServer(d);
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        Window w;
        const char *what = "show";
        if (e.type == CreateNotify) {
            places[e.xcreatewindow.window] = {e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width,
                                              e.xcreatewindow.height, 0};
            continue;
        } else if (e.type == DestroyNotify) {
            places.erase(e.xdestroywindow.window);
            std::printf("gone 0x%lx\n", (unsigned long)e.xdestroywindow.window);
            std::fflush(stdout);
            continue;
        } else if (e.type == UnmapNotify) {
            places[e.xunmap.window].shown = 0;
            continue;
        } else if (e.type == MapNotify) {
            w = e.xmap.window;
            places[w].shown = 1;
        } else if (e.type == ConfigureNotify) {
            w = e.xconfigure.window;
            Place &p = places[w];
            p.x = e.xconfigure.x;
            p.y = e.xconfigure.y;
            p.w = e.xconfigure.width;
            p.h = e.xconfigure.height;
            if (!p.shown)
                continue;
            what = "move";
        } else {
            continue;
        }
        const Place &p = places[w];
        std::printf("%s 0x%lx %d %d %d %d\n", what, (unsigned long)w, p.x, p.y, p.w, p.h);
        std::fflush(stdout);
    }
}
