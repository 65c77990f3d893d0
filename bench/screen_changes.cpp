// What the player sees change on the X server, from another client, through
// the DAMAGE extension (every picture the game puts reports the area it
// covered):
//
//   screen_changes fps SECONDS
//       "N" - pictures that changed the screen a second; puts that come
//       within 2 ms of each other count as one picture.
//   screen_changes latency SAMPLES X Y SCALE UP DOWN PADDLE.ppm
//       presses UP and DOWN in turn (key names, through XTEST) and times
//       each press to the first picture in which the left paddle (the
//       sprite PADDLE.ppm in the game's columns 10 to 19, whose picture
//       stands at X, Y at SCALE) stands elsewhere.
//       Prints "MS" lines, one a sample; a press that moved nothing in
//       half a second (the paddle at an edge) is left out.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

typedef std::chrono::steady_clock Clock;

static Display *d;
static Window root;
static int damage_event;

static double ms_since(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Waits up to ms for the next damage event; returns 1 with its area.
static int next_damage(double ms, XRectangle *area)
{
    Clock::time_point start = Clock::now();
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damage_event + XDamageNotify) {
                *area = ((XDamageNotifyEvent *)&e)->area;
                return 1;
            }
        }
        double left = ms - ms_since(start);
        if (left <= 0)
            return 0;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(d), &fds);
        timeval tv = {0, (long)(left * 1000) + 1};
        select(ConnectionNumber(d) + 1, &fds, NULL, NULL, &tv);
    }
}

static int count_fps(double seconds)
{
    XRectangle a;
    long pictures = 0;
    Clock::time_point start = Clock::now(), last = start - std::chrono::seconds(1);
    while (ms_since(start) < seconds * 1000) {
        if (!next_damage(seconds * 1000 - ms_since(start), &a))
            break;
        if (ms_since(last) > 2)
            pictures++;
        last = Clock::now();
    }
    std::printf("%.1f\n", pictures / seconds);
    return 0;
}

// The paddle's columns, one pixel from the middle of each game pixel.
static std::vector<unsigned long> paddle_columns(int x, int y, int n)
{
    std::vector<unsigned long> v;
    XImage *im = XGetImage(d, root, x + 10 * n, y, 10 * n, 200 * n, AllPlanes, ZPixmap);
    if (!im)
        return v;
    for (int gy = 0; gy < 200; gy++)
        for (int gx = 0; gx < 10; gx++)
            v.push_back(XGetPixel(im, gx * n + n / 2, gy * n + n / 2));
    XDestroyImage(im);
    return v;
}

// The paddle sprite's opaque pixels (any colour but black) as the screen's
// 0xRRGGBB values, from a binary PPM of 8 bits a channel.
struct Opaque {
    int x, y;
    unsigned long rgb;
};
static std::vector<Opaque> paddle;

static int read_number(FILE *f)
{
    int c, v = 0;
    while ((c = std::fgetc(f)) != EOF && (c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
    }
    for (; c >= '0' && c <= '9'; c = std::fgetc(f))
        v = v * 10 + (c - '0');
    return v;
}

static int read_paddle(const char *name)
{
    FILE *f = std::fopen(name, "rb");
    if (!f || std::fgetc(f) != 'P' || std::fgetc(f) != '6') {
        if (f)
            std::fclose(f);
        return -1;
    }
    int w = read_number(f), h = read_number(f), most = read_number(f);
    if (w != 10 || h != 20 || most != 255) {
        std::fclose(f);
        return -1;
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int r = std::fgetc(f), g = std::fgetc(f), b = std::fgetc(f);
            if (b == EOF) {
                std::fclose(f);
                return -1;
            }
            if (r || g || b)
                paddle.push_back({x, y, (unsigned long)(r << 16 | g << 8 | b)});
        }
    std::fclose(f);
    return paddle.empty() ? -1 : 0;
}

// Where the paddle's top stands in the columns: the row from which at least
// nine in ten of its opaque pixels have their own colour; -1 when none.
static int paddle_top(const std::vector<unsigned long> &v)
{
    if (v.size() != 2000)
        return -1;
    for (int top = 0; top <= 180; top++) {
        size_t k = 0;
        for (const Opaque &o : paddle)
            k += (v[(top + o.y) * 10 + o.x] & 0xFFFFFF) == o.rgb;
        if (k * 10 >= paddle.size() * 9)
            return top;
    }
    return -1;
}

static int time_latency(int samples, int x, int y, int n, const char *up, const char *down)
{
    KeyCode keys[2] = {XKeysymToKeycode(d, XStringToKeysym(up)), XKeysymToKeycode(d, XStringToKeysym(down))};
    if (!keys[0] || !keys[1]) {
        std::fprintf(stderr, "screen_changes: unknown key\n");
        return 2;
    }
    std::mt19937 gen(1);
    std::uniform_int_distribution<int> pause(150, 300);
    int left = samples, tries = samples * 2;
    for (int i = 0; left > 0 && tries > 0; i++, tries--) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(gen)));
        XSync(d, False);
        int before = paddle_top(paddle_columns(x, y, n));
        while (XPending(d)) {  // what came before the press
            XEvent e;
            XNextEvent(d, &e);
        }
        KeyCode k = keys[i % 2];
        XTestFakeKeyEvent(d, k, True, 0);
        XFlush(d);
        Clock::time_point pressed = Clock::now();
        double found = -1;
        XRectangle a;
        while (found < 0 && ms_since(pressed) < 500) {
            if (!next_damage(500 - ms_since(pressed), &a))
                break;
            if (a.x + a.width <= x + 10 * n || a.x >= x + 20 * n)
                continue;
            double t = ms_since(pressed);
            int now = paddle_top(paddle_columns(x, y, n));
            if (before >= 0 && now >= 0 && now != before)
                found = t;
        }
        XTestFakeKeyEvent(d, k, False, 0);
        XFlush(d);
        if (found >= 0) {
            std::printf("%.1f\n", found);
            left--;
        }
    }
    return left == 0 ? 0 : 1;
}

int main(int argc, char **argv)
{
    std::setvbuf(stdout, NULL, _IOLBF, 0);
    d = XOpenDisplay(NULL);
    if (!d) {
        std::fprintf(stderr, "screen_changes: no X display\n");
        return 2;
    }
    int error_base, a, b;
    if (!XDamageQueryExtension(d, &damage_event, &error_base) || !XTestQueryExtension(d, &a, &b, &a, &b)) {
        std::fprintf(stderr, "screen_changes: the X server has no DAMAGE or XTEST\n");
        return 2;
    }
    root = DefaultRootWindow(d);
    XDamageCreate(d, root, XDamageReportRawRectangles);
    XSync(d, False);
    if (argc == 3 && !std::strcmp(argv[1], "fps"))
        return count_fps(std::atof(argv[2]));
    if (argc == 9 && !std::strcmp(argv[1], "latency")) {
        if (read_paddle(argv[8]) != 0) {
            std::fprintf(stderr, "screen_changes: cannot read the paddle from %s\n", argv[8]);
            return 2;
        }
        return time_latency(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                            argv[6], argv[7]);
    }
    std::fprintf(stderr, "usage: screen_changes fps SECONDS | latency SAMPLES X Y SCALE UP DOWN PADDLE.ppm\n");
    return 2;
}
