// Watches how bright a part of the X screen is, many times a second, so
// that a shell test can see a palette fade that lasts under half a second
// even on a busy machine, where one screenshot takes longer than that.
// Each look is a copy through shared memory, a millisecond or two, with
// no picture sent down the connection.
//
//   screen_watch X Y W H SECONDS
//
// Prints "MS LEVEL" for every look until SECONDS have passed or it is sent
// TERM: milliseconds since the start and the mean of red, green and blue
// over the region (on a grid of every fourth pixel), 0 to 255. Exit
// status 2 on bad input or when the display cannot be read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

static volatile std::sig_atomic_t stop;

static void note_stop(int) { stop = 1; }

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
    if (!d || w <= 0 || h <= 0 || !XShmQueryExtension(d)) {
        std::fprintf(stderr, "screen_watch: no display with shared memory, or an empty region\n");
        return 2;
    }
    int s = DefaultScreen(d);
    XShmSegmentInfo shm;
    XImage *img = XShmCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, NULL, &shm, w, h);
    if (!img || img->bits_per_pixel != 32) {
        std::fprintf(stderr, "screen_watch: the screen is not 32 bits a pixel\n");
        return 2;
    }
    shm.shmid = shmget(IPC_PRIVATE, (size_t)img->bytes_per_line * h, IPC_CREAT | 0600);
    shm.shmaddr = img->data = (char *)shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    if (shm.shmid < 0 || shm.shmaddr == (char *)-1 || !XShmAttach(d, &shm)) {
        std::fprintf(stderr, "screen_watch: no shared memory\n");
        return 2;
    }
    XSync(d, False);
    shmctl(shm.shmid, IPC_RMID, NULL);
    std::signal(SIGTERM, note_stop);

    Window root = DefaultRootWindow(d);
    auto start = std::chrono::steady_clock::now();
    // A short rest between looks leaves the cores to the game and the
    // X server; a fade step lasts a frame, 14 ms.
    const timespec rest = {0, 2000000};
    while (!stop) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > seconds * 1000)
            break;
        if (!XShmGetImage(d, root, img, x, y, AllPlanes)) {
            std::fprintf(stderr, "screen_watch: cannot read the screen\n");
            return 2;
        }
        double sum = 0;
        long n = 0;
        for (int py = 0; py < h; py += 4) {
            const std::uint32_t *row = (const std::uint32_t *)(img->data + (size_t)py * img->bytes_per_line);
            for (int px = 0; px < w; px += 4) {
                std::uint32_t p = row[px];
                sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
                n++;
            }
        }
        std::printf("%.0f %.2f\n", ms, sum / (3.0 * n));
        std::fflush(stdout);
        nanosleep(&rest, NULL);
    }
    XShmDetach(d, &shm);
    shmdt(shm.shmaddr);
    img->data = NULL;  // not the heap's: XDestroyImage would free it
    XDestroyImage(img);
    XCloseDisplay(d);
    return 0;
}
