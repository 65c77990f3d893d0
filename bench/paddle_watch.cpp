// Watches where a paddle stands on the X screen, many times a second, so
// that the latency benchmark can tell within a few milliseconds when a key
// moved it.
//
//   paddle_watch X SECONDS
//
// Prints "MS ROW" for every look until SECONDS have passed: the wall clock
// in milliseconds since the epoch (as date +%s%3N gives it) and the top row of the paddle in the ten columns from
// X (the first row in which most of them are bright), or -1.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

static const unsigned long PADDLE_CYAN = 0x00AAD3;

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: paddle_watch X SECONDS\n");
        return 2;
    }
    int x = std::atoi(argv[1]);
    double seconds = std::atof(argv[2]);
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        std::fprintf(stderr, "paddle_watch: no display\n");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    const int w = 10, h = 200;
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
            break;
        double ms = std::chrono::duration<double, std::milli>(
                        std::chrono::system_clock::now().time_since_epoch()).count();
        XImage *img = XGetImage(d, root, x, 0, w, h, AllPlanes, ZPixmap);
        if (!img) {
            std::fprintf(stderr, "paddle_watch: cannot read the screen\n");
            return 2;
        }
        int top = -1;
        for (int py = 0; py < h && top < 0; py++)
            for (int px = 0; px < w; px++)
                if ((XGetPixel(img, px, py) & 0xFFFFFF) == PADDLE_CYAN)
                    top = py;
        XDestroyImage(img);
        std::printf("%.1f %d\n", ms, top);
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    return 0;
}
