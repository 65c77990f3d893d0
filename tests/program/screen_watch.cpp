// Watches how bright a part of the X screen is, many times a second, so
// that a shell test can see a palette fade that lasts under half a second
// even on a busy machine, where one screenshot takes longer than that.
//
//   screen_watch X Y W H SECONDS
//
// Prints "MS LEVEL" for every look until SECONDS have passed: milliseconds
// since the start and the mean of red, green and blue over the region (on
// a grid of every fourth pixel), 0 to 255. Exit status 2 on bad input or
// when the display cannot be read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: screen_watch X Y W H SECONDS\n");
        return 2;
    }
    int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    double seconds = std::atof(argv[5]);
    Display *d = XOpenDisplay(NULL);
    if (!d || w <= 0 || h <= 0) {
        std::fprintf(stderr, "screen_watch: no display or an empty region\n");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > seconds * 1000)
            break;
        XImage *img = XGetImage(d, root, x, y, w, h, AllPlanes, ZPixmap);
        if (!img) {
            std::fprintf(stderr, "screen_watch: cannot read the screen\n");
            return 2;
        }
        double sum = 0;
        long n = 0;
        for (int py = 0; py < h; py += 4)
            for (int px = 0; px < w; px += 4) {
                unsigned long p = XGetPixel(img, px, py);
                sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                n++;
            }
        XDestroyImage(img);
        std::printf("%.0f %.2f\n", ms, sum / (3.0 * n));
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    return 0;
}
