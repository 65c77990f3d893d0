// Draws the desktop icon from the game's own sprites and writes it as PNGs
// for the icon theme sizes, as an SVG, and as window_icon.inc, the same
// 16 x 16 pixels as ARGB words for the game's window to show.
//   make_icons ASSET_DIR OUTPUT_DIR
//
// The icon is one 16 x 16 picture in the game palette: a paddle and a ball
// on the play field's night blue with a few stars. Every size is that
// picture enlarged by a whole factor with nearest-neighbour, so it stays
// crisp and reads the same at 16 x 16 as at 256 x 256; the SVG draws the
// same pixels as squares.
#include "paint.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const int ICON = 16;
const int SIZES[] = {16, 32, 48, 64, 128, 256};

// The sprites as they are in the datafile.
BITMAP *load_sprite(const std::string &dir, const char *file, PALETTE pal)
{
    std::string path = dir + "/" + file;
    BITMAP *b = load_pcx(path.c_str(), pal);
    if (!b) {
        std::fprintf(stderr, "make_icons: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return b;
}

// Colour 0 stays transparent: the corners, so the square looks rounded.
void paint_field(BITMAP *icon)
{
    rectfill(icon, 0, 0, ICON - 1, ICON - 1, PAL_TINT);
    const int corners[][2] = {{0, 0}, {ICON - 1, 0}, {0, ICON - 1}, {ICON - 1, ICON - 1}};
    for (const auto &c : corners)
        putpixel(icon, c[0], c[1], 0);
    const int stars[][3] = {{13, 1, 14}, {9, 12, 8}, {14, 9, 4}, {3, 14, 10}};
    for (const auto &s : stars)
        putpixel(icon, s[0], s[1], PAL_STAR + s[2]);
}

// The ball's path from the paddle up to the ball, dimming away from it.
void paint_trail(BITMAP *icon)
{
    const int trail[][3] = {{6, 9, 5}, {7, 8, 7}, {8, 7, 9}};
    for (const auto &t : trail)
        putpixel(icon, t[0], t[1], PAL_FIRE + t[2]);
}

BITMAP *draw_icon(const std::string &dir)
{
    PALETTE pal;
    BITMAP *paddle = load_sprite(dir, "paddle.pcx", pal);
    BITMAP *ball = load_sprite(dir, "ball.pcx", pal);
    BITMAP *icon = create_bitmap_ex(8, ICON, ICON);
    paint_field(icon);
    paint_trail(icon);
    // The paddle at half size keeps its glowing bands; the ball at full size
    // is the brightest thing in the icon.
    stretch_sprite(icon, paddle, 1, 3, paddle->w / 2, paddle->h / 2);
    draw_sprite(icon, ball, 8, 1);
    destroy_bitmap(paddle);
    destroy_bitmap(ball);
    return icon;
}

struct Rgba {
    unsigned char r, g, b, a;
};

// The icon in 8-bit RGB as the screen shows the palette.
std::vector<Rgba> icon_colours(BITMAP *icon, const PALETTE pal)
{
    std::vector<Rgba> px;
    for (int y = 0; y < ICON; y++)
        for (int x = 0; x < ICON; x++) {
            int c = icon->line[y][x];
            px.push_back({(unsigned char)_rgb_scale_6[pal[c].r], (unsigned char)_rgb_scale_6[pal[c].g],
                          (unsigned char)_rgb_scale_6[pal[c].b], (unsigned char)(c ? 255 : 0)});
        }
    return px;
}

void fail(const std::string &what)
{
    std::fprintf(stderr, "make_icons: %s\n", what.c_str());
    std::exit(1);
}

void make_dir(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        fail("cannot create " + path);
}

void write_png(const std::string &path, const std::vector<Rgba> &px, int size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        fail("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!info || setjmp(png_jmpbuf(png)))
        fail("cannot encode " + path);
    png_init_io(png, f);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int scale = size / ICON;
    std::vector<Rgba> row(size);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++)
            row[x] = px[(y / scale) * ICON + x / scale];
        png_write_row(png, (png_bytep)row.data());
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0)
        fail("cannot write " + path);
}

// One rectangle per run of equal pixels in a row; transparent runs are left
// out.
void write_svg(const std::string &path, const std::vector<Rgba> &px)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        fail("cannot write " + path);
    std::fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                    "viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n",
                 ICON * 8, ICON * 8, ICON, ICON);
    for (int y = 0; y < ICON; y++)
        for (int x = 0; x < ICON;) {
            const Rgba &c = px[y * ICON + x];
            int run = 1;
            while (x + run < ICON) {
                const Rgba &d = px[y * ICON + x + run];
                if (d.r != c.r || d.g != c.g || d.b != c.b || d.a != c.a)
                    break;
                run++;
            }
            if (c.a)
                std::fprintf(f, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%02x%02x%02x\"/>\n",
                             x, y, run, c.r, c.g, c.b);
            x += run;
        }
    std::fprintf(f, "</svg>\n");
    if (std::fclose(f) != 0)
        fail("cannot write " + path);
}

// The pixels as a C initialiser list, one 0xAARRGGBB word each, row by
// row: what _NET_WM_ICON holds after its width and height.
void write_argb(const std::string &path, const std::vector<Rgba> &px)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        fail("cannot write " + path);
    std::fprintf(f, "// Made by make_icons: the 16 x 16 window icon, ARGB.\n");
    for (int i = 0; i < ICON * ICON; i++) {
        const Rgba &c = px[i];
        std::fprintf(f, "0x%02x%02x%02x%02xu,%s", c.a, c.r, c.g, c.b, i % ICON == ICON - 1 ? "\n" : " ");
    }
    if (std::fclose(f) != 0)
        fail("cannot write " + path);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icons ASSET_DIR OUTPUT_DIR\n");
        return 2;
    }
    std::string assets = argv[1], out = argv[2];
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        fail("cannot start Allegro");
    set_color_depth(8);
    set_color_conversion(COLORCONV_NONE);

    BITMAP *icon = draw_icon(assets);
    PALETTE pal;
    destroy_bitmap(load_sprite(assets, "palette.pcx", pal));
    std::vector<Rgba> px = icon_colours(icon, pal);
    destroy_bitmap(icon);

    make_dir(out);
    for (int size : SIZES) {
        std::string dir = out + "/" + std::to_string(size) + "x" + std::to_string(size);
        make_dir(dir);
        write_png(dir + "/zelbrik.png", px, size);
    }
    make_dir(out + "/scalable");
    write_svg(out + "/scalable/zelbrik.svg", px);
    write_argb(out + "/window_icon.inc", px);
    return 0;
}
