// Looks at screenshots for the shell tests: finds a sprite, so that they can
// tell where the game drew a paddle, a rocket or a countdown picture over a
// background that changes all the time (stars, portraits, the tint); and
// counts the pixels of a region that have a colour, or not, which is how
// they recognise a screen.
//
//   sprite_find SHOT SPRITE X0 Y0 X1 Y1 [SKIP_Y0 SKIP_Y1]
//   sprite_find --scan SHOT X Y W H is|not R G B
//
// SHOT and SPRITE are binary PPM files, 8 or 16 bits a channel; SHOT "-"
// is standard input.
//
// The first form prints "X Y" for every top-left corner from (X0, Y0) to
// (X1, Y1), inclusive, where the sprite stands: each of its opaque pixels
// (any colour but black, the colour of index 0) has the same colour on the
// screen. Pixels off the screen or in the rows SKIP_Y0 to SKIP_Y1 (text
// written over the frame) are not compared, but at least half of the
// opaque pixels must be. Exit status 0 when there was a match, 1 when there
// was none, 2 on bad input.
//
// The second looks at the W x H region at (X, Y), clipped to the screen,
// for pixels of colour R G B ("is") or of any other ("not"), and prints
// "COUNT X0 Y0 X1 Y1", their number and bounding box ("0 - - - -" when there
// are none). Exit status 0, or 2 on bad input.
#include "ppm.h"

#include <algorithm>

const char *probe_name = "sprite_find";

struct Opaque {
    int dx, dy;
    unsigned char r, g, b;
};

static std::vector<Opaque> opaque_pixels(const Image &s)
{
    std::vector<Opaque> px;
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            const unsigned char *p = s.at(x, y);
            if (p[0] || p[1] || p[2])
                px.push_back({x, y, p[0], p[1], p[2]});
        }
    return px;
}

static bool stands_at(const Image &shot, const std::vector<Opaque> &px, int x, int y,
                      int skip0, int skip1)
{
    size_t compared = 0;
    for (const Opaque &o : px) {
        int sx = x + o.dx, sy = y + o.dy;
        if (sx < 0 || sy < 0 || sx >= shot.w || sy >= shot.h || (sy >= skip0 && sy <= skip1))
            continue;
        const unsigned char *p = shot.at(sx, sy);
        if (p[0] != o.r || p[1] != o.g || p[2] != o.b)
            return false;
        compared++;
    }
    return compared * 2 >= px.size() && compared > 0;
}

static int find(char **argv, int argc)
{
    Image shot = load_ppm(argv[1]);
    Image sprite = load_ppm(argv[2]);
    std::vector<Opaque> px = opaque_pixels(sprite);
    if (px.empty())
        die("the sprite has no opaque pixel", argv[2]);
    int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
    int x1 = std::atoi(argv[5]), y1 = std::atoi(argv[6]);
    int skip0 = argc == 9 ? std::atoi(argv[7]) : 1;
    int skip1 = argc == 9 ? std::atoi(argv[8]) : 0;
    bool found = false;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (stands_at(shot, px, x, y, skip0, skip1)) {
                std::printf("%d %d\n", x, y);
                found = true;
            }
    return found ? 0 : 1;
}

static int scan(char **argv)
{
    Image shot = load_ppm(argv[2]);
    int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
    bool is = !std::strcmp(argv[7], "is");
    if (!is && std::strcmp(argv[7], "not"))
        die("the mode is neither is nor not", argv[7]);
    unsigned char want[3] = {(unsigned char)std::atoi(argv[8]), (unsigned char)std::atoi(argv[9]),
                             (unsigned char)std::atoi(argv[10])};
    long n = 0;
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    for (int py = std::max(y, 0); py < std::min(y + h, shot.h); py++)
        for (int px = std::max(x, 0); px < std::min(x + w, shot.w); px++) {
            if ((std::memcmp(shot.at(px, py), want, 3) == 0) != is)
                continue;
            if (n++ == 0) {
                bx0 = bx1 = px;
                by0 = by1 = py;
            }
            bx0 = std::min(bx0, px);
            bx1 = std::max(bx1, px);
            by1 = py;
        }
    if (n)
        std::printf("%ld %d %d %d %d\n", n, bx0, by0, bx1, by1);
    else
        std::printf("0 - - - -\n");
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 11 && !std::strcmp(argv[1], "--scan"))
        return scan(argv);
    if (argc != 7 && argc != 9) {
        std::fprintf(stderr, "usage: sprite_find SHOT SPRITE X0 Y0 X1 Y1 [SKIP_Y0 SKIP_Y1]\n"
                             "       sprite_find --scan SHOT X Y W H is|not R G B\n");
        return 2;
    }
    return find(argv, argc);
}
