// The game palette and every picture of zelbrik.dat, painted with the
// helpers of paint.h. Sprites keep colour 0 as their transparent colour and
// use the near-black INK where they need opaque black.
#include "assets.h"
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// ---------------------------------------------------------------- palette

namespace {

struct Rgb {
    float r, g, b;  // 0..63, the VGA DAC range the library's palettes use
};

Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void set_entry(PALETTE pal, int i, Rgb c)
{
    auto to6 = [](float v) {
        int n = (int)std::lround(v);
        return (unsigned char)(n < 0 ? 0 : (n > 63 ? 63 : n));
    };
    pal[i].r = to6(c.r);
    pal[i].g = to6(c.g);
    pal[i].b = to6(c.b);
    pal[i].filler = 0;
}

// A ramp of count entries from dark through mid (reached at entry knee)
// to light.
void ramp(PALETTE pal, int first, int count, Rgb dark, Rgb mid, Rgb light, int knee)
{
    for (int i = 0; i < count; i++) {
        Rgb c = i <= knee ? mix(dark, mid, (float)i / knee)
                          : mix(mid, light, (float)(i - knee) / (count - 1 - knee));
        set_entry(pal, first + i, c);
    }
}

// What colour c looks like under the play field's tint: the background
// layer is covered with colour 190 at 175/255.
Rgb tinted(const PALETTE pal, int c)
{
    const RGB &t = pal[PAL_TINT], &s = pal[c];
    const int under = 255 - LAYER_SOLIDITY;
    return {(t.r * LAYER_SOLIDITY + s.r * under) / 255.0f, (t.g * LAYER_SOLIDITY + s.g * under) / 255.0f,
            (t.b * LAYER_SOLIDITY + s.b * under) / 255.0f};
}

bool is_dimmed_slot(int i)
{
    return i >= PAL_DIMMED && i < PAL_STAR && i != PAL_WARNING;
}

float distance(Rgb a, const RGB &b)
{
    float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

void fill_dimmed(PALETTE pal)
{
    bool used[PAL_SIZE] = {};
    for (int i = 0; i < PAL_SIZE; i++)
        used[i] = !is_dimmed_slot(i);
    for (int slot = PAL_DIMMED; slot < PAL_STAR; slot++) {
        if (!is_dimmed_slot(slot))
            continue;
        int worst = 0;
        float worst_error = -1;
        for (int c = 0; c < PAL_SIZE; c++) {
            if (is_dimmed_slot(c))
                continue;
            Rgb t = tinted(pal, c);
            float best = 1e9f;
            for (int i = 0; i < PAL_SIZE; i++)
                if (used[i])
                    best = std::min(best, distance(t, pal[i]));
            if (best > worst_error) {
                worst_error = best;
                worst = c;
            }
        }
        set_entry(pal, slot, tinted(pal, worst));
        used[slot] = true;
    }
}

}  // namespace

void make_palette(PALETTE pal)
{
    for (int i = 0; i < PAL_SIZE; i++)
        set_entry(pal, i, {0, 0, 0});

    // Neutral greys 1..15 (0 stays black).
    for (int i = 1; i < 16; i++)
        set_entry(pal, i, {i * 4.0f, i * 4.0f, i * 4.2f});

    // Hue ramps of 16, each from near black to a pale highlight, so that
    // shading and fading trails both find their shades.
    ramp(pal, PAL_RED, 16, {3, 0, 0}, {50, 5, 4}, {63, 44, 38}, 10);
    ramp(pal, PAL_FIRE, 16, {5, 1, 0}, {63, 30, 0}, {63, 63, 44}, 9);
    ramp(pal, PAL_GREEN, 16, {0, 3, 1}, {10, 46, 10}, {46, 63, 40}, 10);
    ramp(pal, PAL_CYAN, 16, {0, 3, 5}, {0, 42, 52}, {46, 63, 63}, 10);
    ramp(pal, PAL_BLUE, 16, {1, 1, 7}, {12, 22, 60}, {44, 52, 63}, 10);
    ramp(pal, PAL_PURPLE, 16, {3, 0, 6}, {40, 10, 52}, {60, 44, 63}, 10);
    ramp(pal, PAL_SKIN, 16, {8, 3, 2}, {52, 33, 23}, {63, 55, 46}, 10);
    ramp(pal, PAL_BROWN, 16, {3, 1, 0}, {36, 20, 8}, {56, 44, 28}, 10);
    ramp(pal, PAL_STEEL, 16, {2, 3, 5}, {28, 32, 40}, {58, 60, 63}, 10);
    ramp(pal, PAL_GOLD, 16, {5, 3, 0}, {52, 40, 6}, {63, 61, 38}, 10);

    // Amber text: 180 reads on black and on the play-field tint.
    ramp(pal, PAL_AMBER, 8, {20, 14, 4}, {63, 52, 20}, {63, 62, 54}, 4);

    // Night blues; 190 is the dark violet-blue tint of the play field.
    ramp(pal, PAL_NAVY, 16, {1, 1, 3}, {8, 5, 20}, {44, 42, 60}, 6);

    // Star light 240..254, even steps from dim blue to white; 255 white.
    ramp(pal, PAL_STAR, 15, {10, 11, 18}, {36, 37, 41}, {62, 62, 63}, 7);
    set_entry(pal, PAL_WHITE, {63, 63, 63});

    // The warning red of the options page.
    set_entry(pal, PAL_WARNING, {63, 8, 6});

    // Colours as seen through the tint, so that the translucent layer over
    // the stars and portraits finds close matches: each free slot takes the
    // tinted colour that the palette so far matches worst.
    fill_dimmed(pal);
}

// ---------------------------------------------------------------- output

namespace {

void save_picture(const std::string &dir, const char *file, BITMAP *b, const PALETTE pal)
{
    std::string path = dir + "/" + file;
    if (save_pcx(path.c_str(), b, (RGB *)pal) != 0) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    destroy_bitmap(b);
}

BITMAP *new_picture(int w, int h)
{
    BITMAP *b = create_bitmap_ex(8, w, h);
    clear_to_color(b, 0);
    return b;
}

// Paints a small sprite from rows of letters; each letter names a colour,
// '.' is transparent.
struct Key {
    char letter;
    int colour;
};

void paint_rows(BITMAP *b, const char *const *rows, const Key *keys, int nkeys)
{
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w && rows[y][x]; x++) {
            int colour = 0;
            for (int k = 0; k < nkeys; k++)
                if (keys[k].letter == rows[y][x])
                    colour = keys[k].colour;
            b->line[y][x] = colour;
        }
}

// The palette itself as a 16 x 16 swatch sheet (the file the palette
// object is taken from, handy to look at).
BITMAP *paint_swatches(void)
{
    BITMAP *b = new_picture(128, 128);
    for (int i = 0; i < 256; i++)
        rectfill(b, (i % 16) * 8, (i / 16) * 8, (i % 16) * 8 + 7, (i / 16) * 8 + 7, i);
    return b;
}

// ---------------------------------------------------------------- play sprites

BITMAP *paint_ball(void)
{
    BITMAP *b = new_picture(8, 8);
    shade_ellipsoid(b, 4, 4, 4, 4, FIRE, 0.2f, 0.9f, 0);
    return b;
}

BITMAP *paint_paddle(void)
{
    BITMAP *b = new_picture(10, 20);
    BITMAP *m = new_mask(10, 20);
    rectfill(m, 1, 0, 8, 19, 1);
    rectfill(m, 0, 1, 9, 18, 1);
    shade_mask(b, m, 0, 0, STEEL, 3.5f, 0.25f, 0.7f, 0.2f, 0);
    // Glowing bands near both ends, and a grip line down the middle.
    for (int y : {2, 3, 16, 17})
        for (int x = 1; x < 9; x++)
            b->line[y][x] = CYAN.first + (y == 2 || y == 16 ? 14 : 10) - (x < 2 || x > 7 ? 4 : 0);
    for (int y = 6; y < 14; y++)
        b->line[y][5] = darker(b->line[y][5], 4);
    destroy_bitmap(m);
    return b;
}

BITMAP *paint_life_icon(void)
{
    static const char *const rows[] = {
        "........",
        ".##..##.",
        "########",
        "########",
        "########",
        ".######.",
        "..####..",
        "...##...",
    };
    BITMAP *b = new_picture(8, 8);
    BITMAP *m = new_mask(8, 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            m->line[y][x] = rows[y][x] == '#';
    shade_mask(b, m, 0, 0, RED, 2.5f, 0.3f, 0.9f, 0.3f, 0);
    destroy_bitmap(m);
    return b;
}

const Key rocket_keys[] = {
    {'k', INK},
    {'1', PAL_STEEL + 15}, {'2', PAL_STEEL + 12}, {'3', PAL_STEEL + 9}, {'4', PAL_STEEL + 6},
    {'a', PAL_RED + 15}, {'b', PAL_RED + 12}, {'c', PAL_RED + 9}, {'d', PAL_RED + 6},
    {'w', PAL_CYAN + 15}, {'W', PAL_CYAN + 9},
    {'n', PAL_STEEL + 3},
    {'y', PAL_FIRE + 15}, {'o', PAL_FIRE + 10}, {'r', PAL_FIRE + 6},
};

// The rocket is drawn as for one flying right: front part at x, the rear
// part ten pixels behind it.
BITMAP *paint_rocket_front(void)
{
    static const char *const rows[] = {
        "kkkkkkkk..",
        "1111111abk",
        "22w2222bbb",
        "33W3333ccd",
        "4444444ddk",
        "kkkkkkkk..",
    };
    BITMAP *b = new_picture(10, 6);
    paint_rows(b, rows, rocket_keys, sizeof rocket_keys / sizeof rocket_keys[0]);
    return b;
}

BITMAP *paint_rocket_rear(void)
{
    static const char *const rows[] = {
        "...kbbkkkk",
        "..nabb1111",
        "yonn222222",
        "ronn333333",
        "..nddd4444",
        "...kddkkkk",
    };
    BITMAP *b = new_picture(10, 6);
    paint_rows(b, rows, rocket_keys, sizeof rocket_keys / sizeof rocket_keys[0]);
    return b;
}

BITMAP *paint_rocket_icon(void)
{
    static const char *const rows[] = {
        "...ab...",
        "..abbc..",
        "..1ww3..",
        "..1WW3..",
        "..1223..",
        ".b1223c.",
        ".bd..dc.",
        "...yo...",
    };
    BITMAP *b = new_picture(8, 8);
    paint_rows(b, rows, rocket_keys, sizeof rocket_keys / sizeof rocket_keys[0]);
    return b;
}

// A big bevelled digit with a caption above it.
BITMAP *paint_countdown(const char *digit, const char *caption)
{
    BITMAP *b = new_picture(90, 50);
    BITMAP *cap = small_text_mask(caption);
    outlined_text(b, cap, 45, 1, PAL_TEXT, INK);
    BITMAP *big = text_mask(digit, 2, 1);
    fancy_text(b, big, 45, 14, GOLD, INK, PAL_NAVY + 2, 3.0f);
    destroy_bitmap(cap);
    destroy_bitmap(big);
    return b;
}


// ---------------------------------------------------------------- portraits

// A part of a figure: an ink outline one pixel wide, then the shaded body.
void inked_part(BITMAP *dst, BITMAP *mask, Ramp r, float bevel, float ambient,
                float shine, float lift)
{
    BITMAP *ring = grow_mask(mask, 1);
    stamp_mask(dst, ring, -1, -1, INK);
    shade_mask(dst, mask, 0, 0, r, bevel, ambient, shine, lift, 1.0f);
    destroy_bitmap(ring);
}

BITMAP *ellipse_mask(int w, int h, int cx, int cy, int rx, int ry)
{
    BITMAP *m = new_mask(w, h);
    ellipsefill(m, cx, cy, rx, ry, 1);
    return m;
}

void polygon_into(BITMAP *m, std::initializer_list<int> xy)
{
    int pts[64], n = 0;
    for (int v : xy)
        pts[n++] = v;
    polygon(m, n / 2, pts, 1);
}

// The left side: a young human player in a sports jacket, looking ahead.
BITMAP *paint_player_portrait(void)
{
    const int W = PORTRAIT_WIDTH, H = PORTRAIT_HEIGHT;
    const int FY = 10;  // how far the face sits below the top of the hair
    BITMAP *b = new_picture(W, H);

    // Shoulders and jacket.
    BITMAP *m = new_mask(W, H);
    ellipsefill(m, 70, 204, 68, 64, 1);
    inked_part(b, m, BLUE, 16, 0.25f, 0.25f, 0.2f);
    destroy_bitmap(m);
    // T-shirt in the open collar, and the collar's lapels.
    m = new_mask(W, H);
    polygon_into(m, {52, 146, 88, 146, 70, 176});
    inked_part(b, m, RED, 3, 0.3f, 0.2f, 0.2f);
    destroy_bitmap(m);
    for (int side = -1; side <= 1; side += 2) {
        m = new_mask(W, H);
        polygon_into(m, {70 + side * 20, 141, 70 + side * 34, 148, 70 + side * 6, 178, 70 + side * 9, 158});
        inked_part(b, m, BLUE, 2, 0.45f, 0.2f, 0.3f);
        destroy_bitmap(m);
    }
    // A team badge with the player's number.
    m = ellipse_mask(W, H, 106, 164, 8, 8);
    inked_part(b, m, GOLD, 4, 0.35f, 0.8f, 0.2f);
    destroy_bitmap(m);
    BITMAP *one = small_text_mask("1");
    stamp_mask(b, one, 104, 158, PAL_RED + 7);
    destroy_bitmap(one);

    // Neck, with the chin's shadow over it.
    m = new_mask(W, H);
    rectfill(m, 56, 110 + FY, 84, 152, 1);
    inked_part(b, m, SKIN, 10, 0.25f, 0.1f, 0);
    destroy_bitmap(m);
    darken_ellipse(b, 70, 124 + FY / 2, 22, 12, 4);

    // Ears, then the head over them.
    for (int x : {35, 105}) {
        m = ellipse_mask(W, H, x, 86 + FY, 7, 11);
        inked_part(b, m, SKIN, 5, 0.3f, 0.2f, 0);
        destroy_bitmap(m);
        darken_ellipse(b, x, 87 + FY, 3, 6, 3);
    }
    m = new_mask(W, H);
    ellipsefill(m, 70, 80 + FY, 35, 40, 1);
    ellipsefill(m, 70, 99 + FY, 27, 27, 1);
    inked_part(b, m, SKIN, 22, 0.3f, 0.25f, 0.1f);
    destroy_bitmap(m);

    // Hair: a cap with a ragged fringe, sideburns and a few spikes.
    m = new_mask(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float nx = (x - 70) / 40.0f, ny = (y - 68) / 36.0f;
            if (nx * nx + ny * ny > 1)
                continue;
            float fringe = 60 + FY + 7 * std::fabs(std::sin((x - 40) * 0.32f)) - (x < 46 || x > 94 ? 0 : 2);
            bool side = (x < 41 || x > 99) && y < 90 + FY;
            if (y < fringe || side)
                m->line[y][x] = 1;
        }
    polygon_into(m, {40, 52, 32, 30, 54, 40});
    polygon_into(m, {52, 42, 54, 18, 68, 36});
    polygon_into(m, {64, 38, 76, 12, 82, 36});
    polygon_into(m, {78, 38, 96, 20, 92, 44});
    polygon_into(m, {90, 46, 108, 34, 102, 56});
    inked_part(b, m, BROWN, 7, 0.2f, 0.5f, 0.3f);
    destroy_bitmap(m);
    // Strands.
    seed_noise(77);
    for (int i = 0; i < 22; i++) {
        int x = 38 + (int)(random_unit() * 64), y = 30 + (int)(random_unit() * 20);
        int len = 8 + (int)(random_unit() * 10);
        for (int k = 0; k < len; k++) {
            int px = x + (int)((k * (x - 70)) / 40.0f), py = y + k;
            if (px >= 0 && px < W && py < H && b->line[py][px] >= PAL_BROWN && b->line[py][px] < PAL_BROWN + 16)
                b->line[py][px] = darker(b->line[py][px], 3);
        }
    }

    // Eyebrows and eyes.
    const int EY = 86 + FY;
    for (int side = -1; side <= 1; side += 2) {
        int ex = 70 + side * 15;
        m = new_mask(W, H);
        polygon_into(m, {ex - side * 10, EY - 10, ex + side * 9, EY - 14, ex + side * 10, EY - 11, ex - side * 10, EY - 7});
        stamp_mask(b, m, 0, 0, PAL_BROWN + 3);
        destroy_bitmap(m);
        ellipsefill(b, ex, EY, 8, 4, PAL_GREY + 14);
        ellipse(b, ex, EY, 8, 4, PAL_BROWN + 2);
        shade_ellipsoid(b, ex + 1, EY, 3.5f, 3.5f, GREEN, 0.3f, 0, 0);
        circlefill(b, ex + 1, EY, 1, INK);
        putpixel(b, ex, EY - 1, PAL_WHITE);
        hline(b, ex - 8, EY - 4, ex + 8, INK);
        hline(b, ex - 6, EY - 5, ex + 6, darker(b->line[EY - 5][ex], 2));
    }

    // Nose: a shaded side, a bright ridge and the nostrils.
    const int NY = 100 + FY;
    for (int y = EY + 3; y < NY; y++) {
        putpixel(b, 74, y, darker(b->line[y][74], 3));
        putpixel(b, 75, y, darker(b->line[y][75], 1));
        putpixel(b, 70, y, PAL_SKIN + 13);
    }
    for (int x = 64; x <= 76; x++)
        putpixel(b, x, NY + 2, darker(b->line[NY + 2][x], x == 66 || x == 74 ? 7 : 3));
    putpixel(b, 70, NY, PAL_SKIN + 14);
    putpixel(b, 70, NY + 1, PAL_SKIN + 14);

    // A closed, confident smile with a lit lower lip.
    const int MY = 110 + FY;
    for (int x = 57; x <= 83; x++) {
        float t = (x - 70) / 13.0f;
        int y = MY + (int)std::lround(3 * (1 - t * t));
        putpixel(b, x, y, PAL_RED + 3);
        if (x > 58 && x < 82)
            putpixel(b, x, y + 1, PAL_RED + 6);
        if (x > 61 && x < 79)
            putpixel(b, x, y + 3, PAL_SKIN + 13);
    }
    putpixel(b, 56, MY - 1, PAL_RED + 3);
    putpixel(b, 84, MY - 1, PAL_RED + 3);

    outline_sprite(b, INK);
    return b;
}

// The right side: the computer, a riveted robot with glowing eyes.
BITMAP *paint_computer_portrait(void)
{
    const int W = PORTRAIT_WIDTH, H = PORTRAIT_HEIGHT;
    BITMAP *b = new_picture(W, H);

    // Shoulders with a chest panel of lights.
    BITMAP *m = new_mask(W, H);
    polygon_into(m, {4, 180, 12, 156, 46, 144, 94, 144, 128, 156, 136, 180});
    inked_part(b, m, STEEL, 9, 0.22f, 0.7f, 0.3f);
    destroy_bitmap(m);
    m = new_mask(W, H);
    rectfill(m, 48, 156, 92, 176, 1);
    inked_part(b, m, STEEL, 2, 0.15f, 0.3f, -0.3f);
    destroy_bitmap(m);
    const Ramp lights[] = {GREEN, RED, GOLD, GREEN, CYAN};
    for (int i = 0; i < 5; i++)
        shade_ellipsoid(b, 55 + i * 7.5f, 162, 2.5f, 2.5f, lights[i], 0.5f, 0.9f, 0);
    for (int i = 0; i < 5; i++)
        hline(b, 52, 168 + i * 2, 52 + 8 + ((i * 37) % 30), PAL_GREEN + 6 + (i & 1) * 4);
    for (int x : {20, 120})
        shade_ellipsoid(b, x, 166, 3, 3, STEEL, 0.3f, 0.9f, 0);

    // Neck of stacked rings.
    for (int y = 146; y >= 118; y -= 6) {
        m = ellipse_mask(W, H, 70, y, 18, 5);
        inked_part(b, m, STEEL, 3, 0.15f, 0.6f, 0);
        destroy_bitmap(m);
    }

    // Antenna with a red beacon.
    m = new_mask(W, H);
    rectfill(m, 68, 14, 72, 42, 1);
    inked_part(b, m, STEEL, 2, 0.3f, 0.8f, 0);
    destroy_bitmap(m);
    m = ellipse_mask(W, H, 70, 12, 7, 7);
    inked_part(b, m, RED, 7, 0.35f, 1.0f, 0);
    destroy_bitmap(m);

    // Ear bolts, then the head.
    for (int x : {14, 126}) {
        m = new_mask(W, H);
        rectfill(m, x - 7, 66, x + 7, 96, 1);
        inked_part(b, m, GOLD, 5, 0.25f, 0.7f, 0.1f);
        destroy_bitmap(m);
        for (int y = 70; y <= 92; y += 4)
            hline(b, x - 6, y, x + 6, PAL_GOLD + 4);
    }
    m = new_mask(W, H);
    rectfill(m, 34, 36, 106, 122, 1);
    rectfill(m, 20, 50, 120, 108, 1);
    for (int cx : {34, 106})
        for (int cy : {50, 108})
            circlefill(m, cx, cy, 14, 1);
    inked_part(b, m, STEEL, 12, 0.22f, 0.55f, 0.35f);
    destroy_bitmap(m);
    // Panel seam and rivets.
    hline(b, 30, 50, 110, PAL_STEEL + 5);
    hline(b, 30, 51, 110, PAL_STEEL + 13);
    for (int cx : {30, 110})
        for (int cy : {44, 114})
            shade_ellipsoid(b, cx, cy, 2.5f, 2.5f, STEEL, 0.3f, 1.0f, 0);

    // Visor with two glowing eyes.
    m = new_mask(W, H);
    rectfill(m, 32, 60, 108, 86, 1);
    BITMAP *ring = grow_mask(m, 1);
    stamp_mask(b, ring, -1, -1, INK);
    destroy_bitmap(ring);
    gradient_mask(b, m, 0, 0, NAVY, 0.05f, 0.3f, 1.0f);
    destroy_bitmap(m);
    for (int ex : {51, 89})
        for (int y = 64; y <= 82; y++)
            for (int x = ex - 14; x <= ex + 14; x++) {
                float nx = (x - ex) / 13.0f, ny = (y - 73) / 8.0f;
                float d = std::sqrt(nx * nx + ny * ny);
                if (d <= 1)
                    putpixel(b, x, y, ramp_colour(RED, 1.05f - d * 0.75f, x, y, 1.0f));
            }
    for (int ex : {51, 89}) {
        hline(b, ex - 6, 73, ex + 6, PAL_FIRE + 15);
        hline(b, ex - 3, 72, ex + 3, PAL_WHITE);
        hline(b, ex - 3, 74, ex + 3, PAL_FIRE + 14);
    }
    for (int y = 61; y <= 85; y += 3)
        for (int x = 33; x <= 107; x++)
            if (b->line[y][x] >= PAL_RED && b->line[y][x] < PAL_RED + 16)
                b->line[y][x] = darker(b->line[y][x], 2);

    // Speaker grille for a mouth.
    m = new_mask(W, H);
    rectfill(m, 44, 94, 96, 112, 1);
    inked_part(b, m, STEEL, 2, 0.15f, 0.2f, -0.2f);
    destroy_bitmap(m);
    for (int y = 97; y <= 109; y += 3)
        hline(b, 47, y, 93, INK);
    for (int y = 98; y <= 110; y += 3)
        hline(b, 47, y, 93, PAL_STEEL + 12);

    outline_sprite(b, INK);
    return b;
}


// ---------------------------------------------------------------- lettering

// The game's name in chrome letters w x h, centred on cx, top at y, with
// a dark outline and a drop shadow.
void paint_logo(BITMAP *b, const char *text, int cx, int y, int w, int h, Ramp r)
{
    BITMAP *big = text_mask(text, 3, 1);
    BITMAP *m = scale_mask(big, w, h);
    BITMAP *ring = grow_mask(m, 2);
    int ox = cx - w / 2;
    stamp_mask(b, ring, ox - 2 + 3, y - 2 + 3, PAL_NAVY + 1);
    stamp_mask(b, ring, ox - 2, y - 2, INK);
    BITMAP *edge = grow_mask(m, 1);
    stamp_mask(b, edge, ox - 1, y - 1, darker(r.first + r.count - 1, 9));
    chrome_mask(b, m, ox, y, r, std::max(2.0f, h / 10.0f));
    destroy_bitmap(big);
    destroy_bitmap(m);
    destroy_bitmap(ring);
    destroy_bitmap(edge);
}

// A line of the 8x8 font, optionally doubled in height, in a vertical
// gradient of the ramp with an ink outline, centred on cx.
void paint_banner_text(BITMAP *b, const char *text, int cx, int y, int stretch,
                       Ramp r, float t_top, float t_bottom)
{
    BITMAP *m = text_mask(text, 0, stretch);
    BITMAP *ring = grow_mask(m, 1);
    int ox = cx - m->w / 2;
    stamp_mask(b, ring, ox, y + 1, INK);
    stamp_mask(b, ring, ox - 1, y - 1, INK);
    gradient_mask(b, m, ox, y, r, t_top, t_bottom, 0);
    destroy_bitmap(m);
    destroy_bitmap(ring);
}

// A line of the menu font with an ink outline, centred on cx.
void paint_small_text(BITMAP *b, const char *text, int cx, int y, int colour)
{
    BITMAP *m = small_text_mask(text);
    outlined_text(b, m, cx, y, colour, INK);
    destroy_bitmap(m);
}

// The same, with its left edge at x.
void paint_small_text_at(BITMAP *b, const char *text, int x, int y, int colour)
{
    BITMAP *m = small_text_mask(text);
    outlined_text(b, m, x + m->w / 2, y, colour, INK);
    destroy_bitmap(m);
}

// ---------------------------------------------------------------- backdrops

// Deep space: a dark gradient, violet nebula clouds and stars.
void paint_space(BITMAP *b, int stars, unsigned seed)
{
    seed_noise(seed);
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++) {
            float base = 0.02f + 0.22f * y / b->h;
            float n = cloud_noise(x / 70.0f, y / 45.0f, 5);
            float wisps = cloud_noise(x / 25.0f + 7, y / 18.0f + 3, 3);
            float cloud = (n - 0.5f) * 2.2f + (wisps - 0.5f) * 0.6f;
            float dither = (((x * 7 + y * 13) & 15) / 16.0f);
            if (cloud > 0.15f + 0.25f * dither)
                b->line[y][x] = ramp_colour(PURPLE, 0.12f + cloud * 0.32f, x, y, 1.0f);
            else
                b->line[y][x] = ramp_colour(NAVY, base + std::max(0.0f, cloud) * 0.25f, x, y, 1.0f);
        }
    for (int i = 0; i < stars; i++) {
        int x = (int)(random_unit() * b->w), y = (int)(random_unit() * b->h);
        float bright = random_unit();
        bright = bright * bright;
        int c = ramp_colour(STAR, bright, x, y, 0);
        putpixel(b, x, y, c);
        if (bright > 0.8f) {
            // The brightest ones sparkle.
            int d = darker(c, 6);
            putpixel(b, x - 1, y, d);
            putpixel(b, x + 1, y, d);
            putpixel(b, x, y - 1, d);
            putpixel(b, x, y + 1, d);
            if (bright > 0.93f) {
                putpixel(b, x - 2, y, darker(c, 10));
                putpixel(b, x + 2, y, darker(c, 10));
                putpixel(b, x, y - 2, darker(c, 10));
                putpixel(b, x, y + 2, darker(c, 10));
            }
        }
    }
}

// A planet lit from the upper left, with banded clouds and a thin glowing
// rim of atmosphere.
void paint_planet(BITMAP *b, float cx, float cy, float r)
{
    for (int y = (int)(cy - r - 2); y <= (int)(cy + r + 2); y++)
        for (int x = (int)(cx - r - 2); x <= (int)(cx + r + 2); x++) {
            if (x < 0 || y < 0 || x >= b->w || y >= b->h)
                continue;
            float nx = (x + 0.5f - cx) / r, ny = (y + 0.5f - cy) / r;
            float d = nx * nx + ny * ny;
            if (d > 1.0f) {
                if (d < 1.05f)
                    b->line[y][x] = ramp_colour(CYAN, 0.55f - nx * 0.3f - ny * 0.3f, x, y, 1.0f);
                continue;
            }
            float nz = std::sqrt(1 - d);
            float lit = light_normal(nx, ny, nz, 0.04f, 0.25f);
            float bands = cloud_noise(nx * 3.0f, ny * 14.0f + nx * 2.0f, 4);
            float t = lit * (0.65f + 0.55f * bands);
            if (d > 0.9f)
                t += (d - 0.9f) * 2.5f * lit;  // the atmosphere brightens the limb
            b->line[y][x] = ramp_colour(BLUE, t, x, y, 1.0f);
        }
}

// A paddle as on the play field, drawn large.
void paint_big_paddle(BITMAP *b, int x, int y, int w, int h)
{
    BITMAP *m = new_mask(b->w, b->h);
    rectfill(m, x + 2, y, x + w - 3, y + h - 1, 1);
    rectfill(m, x, y + 2, x + w - 1, y + h - 3, 1);
    BITMAP *ring = grow_mask(m, 1);
    stamp_mask(b, ring, -1, -1, INK);
    shade_mask(b, m, 0, 0, STEEL, w / 2.5f, 0.25f, 0.7f, 0.2f, 1.0f);
    for (int band : {y + h / 8, y + h - h / 8 - 3})
        for (int yy = band; yy < band + 3; yy++)
            for (int xx = x + 1; xx < x + w - 1; xx++)
                b->line[yy][xx] = ramp_colour(CYAN, yy == band ? 0.95f : 0.7f, xx, yy, 0);
    destroy_bitmap(m);
    destroy_bitmap(ring);
}

// A ball with a fading trail behind it, from (x0, y0) to (x1, y1).
void paint_ball_trail(BITMAP *b, float x0, float y0, float x1, float y1, float r)
{
    const int steps = 14;
    for (int i = 0; i < steps; i++) {
        float f = (float)i / steps;
        float x = x0 + (x1 - x0) * f, y = y0 + (y1 - y0) * f;
        float rr = r * (0.35f + 0.55f * f);
        for (int yy = (int)(y - rr); yy <= (int)(y + rr); yy++)
            for (int xx = (int)(x - rr); xx <= (int)(x + rr); xx++) {
                float dx = (xx - x) / rr, dy = (yy - y) / rr;
                if (dx * dx + dy * dy <= 1 && ((xx + yy) & 1 || f > 0.5f))
                    putpixel(b, xx, yy, ramp_colour(FIRE, 0.2f + 0.5f * f - 0.2f * (dx * dx + dy * dy), xx, yy, 1.0f));
            }
    }
    BITMAP *m = new_mask(b->w, b->h);
    circlefill(m, (int)x1, (int)y1, (int)r + 1, 1);
    stamp_mask(b, m, 0, 0, INK);
    destroy_bitmap(m);
    shade_ellipsoid(b, x1, y1, r, r, FIRE, 0.2f, 0.9f, 1.0f);
}

// A rocket flying right with the tip of its nose at (x, y), len pixels
// long and body pixels thick, with a flame behind it.
void paint_big_rocket(BITMAP *b, int x, int y, int len, int body)
{
    int half = body / 2;
    BITMAP *m = new_mask(b->w, b->h);
    // Flame first, it sits behind the nozzle.
    for (int yy = y - half; yy <= y + half; yy++)
        for (int xx = x - len - len / 2; xx < x - len; xx++) {
            float f = (float)(x - len - xx) / (len / 2);           // 0 at the nozzle
            float dy = std::fabs((float)(yy - y)) / (half * (1 - f * 0.8f) + 0.5f);
            if (dy <= 1)
                putpixel(b, xx, yy, ramp_colour(FIRE, 1.0f - f * 0.7f - dy * 0.4f, xx, yy, 1.0f));
        }
    rectfill(m, x - len, y - half, x - body, y + half, 1);
    inked_part(b, m, STEEL, half, 0.25f, 0.8f, 0.2f);
    clear(m);
    polygon_into(m, {x - body, y - half, x, y, x - body, y + half});
    inked_part(b, m, RED, half / 1.5f, 0.3f, 0.8f, 0.2f);
    clear(m);
    polygon_into(m, {x - len + 2, y - half, x - len + body, y - half, x - len, y - half - body * 3 / 4});
    polygon_into(m, {x - len + 2, y + half, x - len + body, y + half, x - len, y + half + body * 3 / 4});
    inked_part(b, m, RED, 2, 0.3f, 0.5f, 0.2f);
    destroy_bitmap(m);
    circlefill(b, x - len / 2, y - 1, half / 2, INK);
    circlefill(b, x - len / 2, y - 1, half / 2 - 1, PAL_CYAN + 12);
    putpixel(b, x - len / 2 - 1, y - 2, PAL_WHITE);
}

// ---------------------------------------------------------------- screens

BITMAP *paint_splash(void)
{
    BITMAP *b = new_picture(320, 200);
    paint_space(b, 170, 1999);
    paint_planet(b, 268, 226, 92);
    paint_logo(b, "ZELBRIK", 160, 22, 288, 44, GOLD);
    paint_small_text(b, "THE INTERSTELLAR BAT-AND-BALL GAME", 160, 74, PAL_TEXT);

    paint_big_paddle(b, 22, 100, 12, 46);
    paint_big_paddle(b, 286, 92, 12, 46);
    paint_ball_trail(b, 40, 150, 168, 112, 7);
    paint_big_rocket(b, 250, 150, 34, 10);

    paint_small_text(b, "A Dremko Enterprises production", 128, 186, PAL_STEEL + 13);
    return b;
}

BITMAP *paint_menu_title(void)
{
    BITMAP *b = new_picture(240, 50);
    paint_logo(b, "ZELBRIK", 120, 4, 224, 34, GOLD);
    // A streak of light under the name with a ball at its end.
    for (int x = 12; x <= 222; x++) {
        float f = (x - 12) / 210.0f;
        b->line[44][x] = ramp_colour(STAR, f, x, 44, 1.0f);
        if (f > 0.4f)
            b->line[45][x] = ramp_colour(STAR, (f - 0.4f) * 1.2f, x, 45, 1.0f);
    }
    BITMAP *m = new_mask(240, 50);
    circlefill(m, 228, 44, 5, 1);
    stamp_mask(b, m, 0, 0, INK);
    destroy_bitmap(m);
    shade_ellipsoid(b, 228, 44, 4, 4, FIRE, 0.2f, 0.9f, 0);
    return b;
}

// A key of the keyboard: a bevelled cap with its legend.
void paint_keycap(BITMAP *b, int x, int y, int w, int h, const char *legend)
{
    BITMAP *m = new_mask(b->w, b->h);
    rectfill(m, x + 2, y, x + w - 3, y + h - 1, 1);
    rectfill(m, x, y + 2, x + w - 1, y + h - 3, 1);
    BITMAP *ring = grow_mask(m, 1);
    stamp_mask(b, ring, -1, 0, INK);
    stamp_mask(b, ring, -1, -1, INK);
    shade_mask(b, m, 0, 0, STEEL, 3.0f, 0.35f, 0.3f, 0.35f, 1.0f);
    destroy_bitmap(ring);
    destroy_bitmap(m);
    int cx = x + w / 2, cy = y + h / 2 - 1;
    if (!std::strcmp(legend, "UP") || !std::strcmp(legend, "DOWN")) {
        int d = legend[0] == 'U' ? -1 : 1;
        // An arrow: the head points the way d says, the stem trails it.
        int pts[] = {cx - 4, cy - d, cx + 4, cy - d, cx, cy + 3 * d};
        polygon(b, 3, pts, PAL_NAVY + 1);
        rectfill(b, cx - 1, cy - 5 * d, cx + 1, cy - d, PAL_NAVY + 1);
        return;
    }
    BITMAP *t = text_mask(legend, 0, 1);
    if (std::strlen(legend) > 1) {
        destroy_bitmap(t);
        t = small_text_mask(legend);
        stamp_mask(b, t, cx - t->w / 2 + 1, cy - 5, PAL_NAVY + 1);
    } else {
        stamp_mask(b, t, cx - 4, cy - 3, PAL_NAVY + 1);
    }
    destroy_bitmap(t);
}

// A framed panel with a darker, slightly see-through looking fill.
void paint_panel(BITMAP *b, int x1, int y1, int x2, int y2)
{
    BITMAP *m = new_mask(b->w, b->h);
    rectfill(m, x1 + 3, y1, x2 - 3, y2, 1);
    rectfill(m, x1, y1 + 3, x2, y2 - 3, 1);
    BITMAP *ring = grow_mask(m, 1);
    stamp_mask(b, ring, -1, -1, INK);
    shade_mask(b, m, 0, 0, STEEL, 3.0f, 0.2f, 0.5f, 0.3f, 1.0f);
    for (int y = y1 + 3; y <= y2 - 3; y++)
        for (int x = x1 + 3; x <= x2 - 3; x++)
            b->line[y][x] = ramp_colour(NAVY, 0.32f - 0.16f * (y - y1) / (y2 - y1), x, y, 1.0f);
    destroy_bitmap(ring);
    destroy_bitmap(m);
}

void paint_player_controls(BITMAP *b, int x, const char *title, const char *who,
                           const char *up, const char *down, const char *fire, int fire_w)
{
    paint_panel(b, x, 36, x + 148, 128);
    paint_banner_text(b, title, x + 74, 43, 1, GOLD, 1.0f, 0.6f);
    paint_small_text(b, who, x + 74, 53, PAL_STEEL + 12);
    const char *keys[] = {up, down, fire};
    const char *what[] = {"Move up", "Move down", "Fire a rocket"};
    for (int i = 0; i < 3; i++) {
        int y = 64 + i * 20;
        int w = i == 2 ? fire_w : 20;
        paint_keycap(b, x + 12, y, w, 18, keys[i]);
        paint_small_text_at(b, what[i], x + 12 + std::max(w, 20) + 10, y + 4, PAL_TEXT);
    }
}

BITMAP *paint_controls(void)
{
    BITMAP *b = new_picture(320, 200);
    paint_space(b, 90, 4242);
    BITMAP *m = text_mask("CONTROLS", 3, 1);
    BITMAP *s = scale_mask(m, 184, 24);
    destroy_bitmap(m);
    BITMAP *ring = grow_mask(s, 2);
    stamp_mask(b, ring, 160 - 92 - 2 + 2, 8 - 2 + 2, PAL_NAVY + 1);
    stamp_mask(b, ring, 160 - 92 - 2, 8 - 2, INK);
    chrome_mask(b, s, 160 - 92, 8, CYAN, 3.0f);
    destroy_bitmap(ring);
    destroy_bitmap(s);

    paint_player_controls(b, 8, "PLAYER 1", "left paddle, pad 1", "W", "S", "A", 20);
    paint_player_controls(b, 164, "PLAYER 2", "right paddle, pad 2", "UP", "DOWN", "ENTER", 36);

    paint_panel(b, 8, 132, 312, 156);
    paint_keycap(b, 20, 135, 26, 18, "ESC");
    paint_small_text_at(b, "Quit prompt during a match (Y / N)", 58, 139, PAL_TEXT);
    // The keys are read by their place, so a player on another layout
    // looks for the place, not the letter.
    paint_small_text(b, "Keys by their place on a US keyboard", 160, 159, PAL_STEEL + 12);
    paint_small_text(b, "Pads: d-pad or stick, A fires, START = ESC", 160, 168, PAL_STEEL + 12);
    paint_small_text(b, "In a 1 player game the computer plays Player 2", 160, 177, PAL_STEEL + 12);
    paint_banner_text(b, "Press any key to return", 160, 187, 1, AMBER, 0.9f, 0.5f);
    return b;
}

// A menu tag line, 320 x 25: the text in a gradient between two streaks.
BITMAP *paint_menu_message(const char *text, Ramp r)
{
    BITMAP *b = new_picture(320, 25);
    int half = (int)std::strlen(text) * 4;
    for (int x = 0; x < 320; x++) {
        int gap = x < 160 ? 160 - half - 8 - x : x - (160 + half + 8);
        if (gap < 0)
            continue;
        float f = 1.0f - gap / 150.0f;
        b->line[12][x] = ramp_colour(r, f * 0.8f, x, 12, 1.0f);
        if (f > 0.5f)
            b->line[11][x] = b->line[13][x] = ramp_colour(r, (f - 0.5f) * 0.8f, x, 11, 1.0f);
    }
    paint_banner_text(b, text, 160, 5, 2, r, 1.0f, 0.45f);
    return b;
}

// ---------------------------------------------------------------- crossing sprites

const float PI = 3.14159265f;

// A two-line message 50 pixels wide: a small line over a big one.
BITMAP *paint_verdict(const char *small, const char *big, Ramp r)
{
    BITMAP *b = new_picture(50, 32);
    paint_small_text(b, small, 25, 1, PAL_WHITE);
    paint_banner_text(b, big, 25, 13, 2, r, 1.0f, 0.4f);
    return b;
}

// A picture 50 wide with a caption under it.
BITMAP *paint_trophy(void)
{
    BITMAP *b = new_picture(50, 40);
    BITMAP *m = new_mask(50, 40);
    ellipsefill(m, 25, 6, 11, 3, 1);
    for (int y = 6; y < 18; y++) {
        float f = (y - 6) / 12.0f;
        int w = (int)(11 * std::sqrt(1 - f * f * 0.9f));
        hline(m, 25 - w, y, 25 + w, 1);
    }
    rectfill(m, 23, 17, 27, 22, 1);
    rectfill(m, 18, 22, 32, 26, 1);
    ellipse(m, 13, 10, 4, 5, 1);
    ellipse(m, 37, 10, 4, 5, 1);
    inked_part(b, m, GOLD, 3.0f, 0.3f, 1.0f, 0.2f);
    destroy_bitmap(m);
    ellipsefill(b, 25, 6, 9, 2, PAL_GOLD + 4);
    paint_small_text(b, "YOU WIN!", 25, 28, PAL_WHITE);
    return b;
}

BITMAP *paint_star_burst(void)
{
    BITMAP *b = new_picture(50, 40);
    BITMAP *m = new_mask(50, 40);
    int pts[20];
    for (int i = 0; i < 10; i++) {
        float a = -PI / 2 + i * PI / 5;
        float r = i & 1 ? 5.5f : 13.0f;
        pts[2 * i] = (int)std::lround(25 + r * std::cos(a));
        pts[2 * i + 1] = (int)std::lround(14 + r * std::sin(a));
    }
    polygon(m, 10, pts, 1);
    inked_part(b, m, GOLD, 4.0f, 0.3f, 1.0f, 0.2f);
    destroy_bitmap(m);
    for (int i = 0; i < 8; i++) {
        float a = i * PI / 4 + PI / 8;
        for (int k = 15; k < 19; k++)
            putpixel(b, 25 + (int)(k * std::cos(a)), 14 + (int)(k * 0.8f * std::sin(a)),
                     ramp_colour(STAR, 1.0f - (k - 15) * 0.25f, 0, 0, 0));
    }
    paint_small_text(b, "VICTORY", 25, 29, PAL_WHITE);
    return b;
}

BITMAP *paint_broken_robot(void)
{
    BITMAP *b = new_picture(50, 40);
    BITMAP *m = new_mask(50, 40);
    rectfill(m, 14, 6, 36, 25, 1);
    rectfill(m, 12, 8, 38, 23, 1);
    inked_part(b, m, STEEL, 3.0f, 0.25f, 0.7f, 0.2f);
    clear(m);
    rectfill(m, 24, 1, 26, 5, 1);
    inked_part(b, m, STEEL, 1.0f, 0.3f, 0.5f, 0);
    destroy_bitmap(m);
    // Crossed-out eyes, a crooked mouth and a few sparks.
    for (int ex : {19, 31})
        for (int d = -2; d <= 2; d++) {
            putpixel(b, ex + d, 13 + d, INK);
            putpixel(b, ex + d, 13 - d, INK);
        }
    for (int x = 19; x <= 31; x++)
        putpixel(b, x, 20 + ((x / 2) & 1), INK);
    const int sparks[][2] = {{8, 4}, {42, 6}, {40, 2}, {6, 10}};
    for (auto &s : sparks) {
        putpixel(b, s[0], s[1], PAL_GOLD + 15);
        putpixel(b, s[0] + 1, s[1], PAL_FIRE + 12);
        putpixel(b, s[0], s[1] + 1, PAL_FIRE + 12);
    }
    paint_small_text(b, "ZAPPED!", 25, 29, PAL_WHITE);
    return b;
}

BITMAP *paint_knock_out(void)
{
    BITMAP *b = new_picture(50, 34);
    BITMAP *m = text_mask("KO", 1, 1);
    fancy_text(b, m, 25, 2, RED, INK, PAL_NAVY + 1, 2.0f);
    destroy_bitmap(m);
    paint_small_text(b, "CPU DOWN", 25, 22, PAL_WHITE);
    return b;
}

}  // namespace

// ---------------------------------------------------------------- all pictures

void make_pictures(const std::string &dir, const PALETTE pal)
{
    seed_noise(20240611u);
    save_picture(dir, "palette.pcx", paint_swatches(), pal);
    save_picture(dir, "ball.pcx", paint_ball(), pal);
    save_picture(dir, "paddle.pcx", paint_paddle(), pal);
    save_picture(dir, "count_two.pcx", paint_countdown("2", "GET READY"), pal);
    save_picture(dir, "count_one.pcx", paint_countdown("1", "STEADY..."), pal);
    save_picture(dir, "life_icon.pcx", paint_life_icon(), pal);
    save_picture(dir, "rocket_icon.pcx", paint_rocket_icon(), pal);
    save_picture(dir, "rocket_front.pcx", paint_rocket_front(), pal);
    save_picture(dir, "rocket_rear.pcx", paint_rocket_rear(), pal);
    save_picture(dir, "portrait_player.pcx", paint_player_portrait(), pal);
    save_picture(dir, "portrait_computer.pcx", paint_computer_portrait(), pal);
    save_picture(dir, "splash.pcx", paint_splash(), pal);
    save_picture(dir, "menu_title.pcx", paint_menu_title(), pal);
    save_picture(dir, "controls.pcx", paint_controls(), pal);
    save_picture(dir, "cross_right_lost.pcx", paint_verdict("PLAYER 1", "WINS!", GOLD), pal);
    save_picture(dir, "cross_left_lost.pcx", paint_verdict("PLAYER 1", "LOSES", RED), pal);
    save_picture(dir, "cross_computer_lost_1.pcx", paint_trophy(), pal);
    save_picture(dir, "cross_computer_lost_2.pcx", paint_knock_out(), pal);
    save_picture(dir, "cross_computer_lost_3.pcx", paint_star_burst(), pal);
    save_picture(dir, "cross_computer_lost_4.pcx", paint_broken_robot(), pal);
    save_picture(dir, "menu_message_1.pcx", paint_menu_message("Bounce it. Block it. Blast it!", CYAN), pal);
    save_picture(dir, "menu_message_2.pcx", paint_menu_message("Three rockets. Four lives. No mercy.", FIRE), pal);
    save_picture(dir, "menu_message_3.pcx", paint_menu_message("The computer never blinks.", GREEN), pal);
    save_picture(dir, "menu_message_4.pcx", paint_menu_message("Keep your eye on the ball!", GOLD), pal);
    save_picture(dir, "menu_message_5.pcx", paint_menu_message("Grab a friend for a 2 player game!", PURPLE), pal);
}
