// Finds a sprite in a screenshot, so that shell tests can tell where the
// game drew a paddle, a rocket or a countdown picture over a background that
// changes all the time (stars, portraits, the tint).
//
//   sprite_find SHOT SPRITE X0 Y0 X1 Y1 [SKIP_Y0 SKIP_Y1]
//
// SHOT and SPRITE are binary PPM files, 8 or 16 bits a channel. Prints "X Y" for every top-left
// corner from (X0, Y0) to (X1, Y1), inclusive, where the sprite stands: each
// of its opaque pixels (any colour but black, the colour of index 0) has the
// same colour on the screen. Pixels off the screen or in the rows SKIP_Y0 to
// SKIP_Y1 (text written over the frame) are not compared, but at least half
// of the opaque pixels must be. Exit status 0 when there was a match, 1 when
// there was none, 2 on bad input.
#include <cstdio>
#include <cstdlib>
#include <vector>

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

struct Opaque {
    int dx, dy;
    unsigned char r, g, b;
};

static void die(const char *message, const char *name)
{
    std::fprintf(stderr, "sprite_find: %s: %s\n", name, message);
    std::exit(2);
}

// Skips white space and comments between the fields of a PPM header.
static int read_header_number(FILE *f)
{
    int c = std::fgetc(f);
    for (;;) {
        if (c == '#') {
            while (c != '\n' && c != EOF)
                c = std::fgetc(f);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            c = std::fgetc(f);
        } else {
            break;
        }
    }
    int n = 0, digits = 0;
    while (c >= '0' && c <= '9') {
        n = n * 10 + (c - '0');
        digits++;
        c = std::fgetc(f);
    }
    return digits ? n : -1;
}

static Image load_ppm(const char *name)
{
    FILE *f = std::fopen(name, "rb");
    if (!f)
        die("cannot open", name);
    Image im;
    if (std::fgetc(f) != 'P' || std::fgetc(f) != '6')
        die("not a binary PPM file", name);
    im.w = read_header_number(f);
    im.h = read_header_number(f);
    int maxval = read_header_number(f);
    if (im.w <= 0 || im.h <= 0 || (maxval != 255 && maxval != 65535))
        die("unsupported PPM header", name);
    // Screenshots come with 16 bits a channel, each the 8-bit value times
    // 257: the high byte is the value.
    int bytes = maxval == 255 ? 1 : 2;
    std::vector<unsigned char> raw((size_t)im.w * im.h * 3 * bytes);
    if (std::fread(raw.data(), 1, raw.size(), f) != raw.size())
        die("short pixel data", name);
    std::fclose(f);
    im.rgb.resize((size_t)im.w * im.h * 3);
    for (size_t i = 0; i < im.rgb.size(); i++)
        im.rgb[i] = raw[i * bytes];
    return im;
}

static std::vector<Opaque> opaque_pixels(const Image &s)
{
    std::vector<Opaque> px;
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            const unsigned char *p = &s.rgb[((size_t)y * s.w + x) * 3];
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
        const unsigned char *p = &shot.rgb[((size_t)sy * shot.w + sx) * 3];
        if (p[0] != o.r || p[1] != o.g || p[2] != o.b)
            return false;
        compared++;
    }
    return compared * 2 >= px.size() && compared > 0;
}

int main(int argc, char **argv)
{
    if (argc != 7 && argc != 9) {
        std::fprintf(stderr, "usage: sprite_find SHOT SPRITE X0 Y0 X1 Y1 [SKIP_Y0 SKIP_Y1]\n");
        return 2;
    }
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
