/*
 * Turns shapes into palette indices. A brightness in 0..1 comes from a surface normal or a row
 * gradient, ramp_colour picks the dithered ramp entry for it, and that index goes into the bitmap.
 * Masks link the text, scaling and growing functions to the shading ones, and each function that
 * returns a bitmap leaves its caller to destroy it. The random functions share one state word,
 * which cloud_noise reads as a hash seed without advancing it, so its pattern depends on the last
 * seed and on how many numbers were drawn since.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

const Ramp GREY = {PAL_GREY, 15};
const Ramp RED = {PAL_RED, 16};
const Ramp FIRE = {PAL_FIRE, 16};
const Ramp GREEN = {PAL_GREEN, 16};
const Ramp CYAN = {PAL_CYAN, 16};
const Ramp BLUE = {PAL_BLUE, 16};
const Ramp PURPLE = {PAL_PURPLE, 16};
const Ramp SKIN = {PAL_SKIN, 16};
const Ramp BROWN = {PAL_BROWN, 16};
const Ramp STEEL = {PAL_STEEL, 16};
const Ramp GOLD = {PAL_GOLD, 16};
const Ramp AMBER = {PAL_AMBER, 8};
const Ramp NAVY = {PAL_NAVY, 16};
const Ramp STAR = {PAL_STAR, 15};

// ---------------------------------------------------------------- palette

namespace {

// Each threshold 0..15 occurs once. ramp_colour centres them around zero, from -0.469 to +0.469 of
// the dither amount, so dithering keeps the average brightness.
const float bayer[4][4] = {
    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

}  // namespace

int ramp_colour(Ramp r, float t, int x, int y, float dither)
{
    // With 16 entries and t = 0.5 the level is 7.5. At dither 1, the eight low thresholds then
    // round to entry 7 and the eight high ones to entry 8, an even mix.
    float level = clamp01(t) * (r.count - 1);
    if (dither > 0)
        level += ((bayer[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f) * dither;
    int l = (int)std::floor(level + 0.5f);
    // A dither above 1 can push the level past either end, which would pick a colour outside the
    // ramp.
    l = std::max(0, std::min(r.count - 1, l));
    return r.first + l;
}

int darker(int c, int steps)
{
    const Ramp ramps[] = {GREY, RED, FIRE, GREEN, CYAN, BLUE, PURPLE, SKIN,
                          BROWN, STEEL, GOLD, AMBER, NAVY, STAR};
    // The first ramp holding c decides, and its first entry is the floor: the third entry taken 5
    // steps down gives the first, not a colour of the preceding ramp.
    for (const Ramp &r : ramps)
        if (c >= r.first && c < r.first + r.count)
            return std::max(r.first, c - steps);
    if (c == PAL_WHITE)
        return std::max((int)PAL_STAR, PAL_WHITE - steps);
    // Colours outside every ramp come back unchanged.
    return c;
}

// ---------------------------------------------------------------- random

namespace {
unsigned noise_state = 1;
}

void seed_noise(unsigned s)
{
    // Zero would stay zero through every shift and xor, so it is replaced; seeds 0 and 1 therefore
    // give the same sequence.
    noise_state = s ? s : 1;
}

unsigned next_random(void)
{
    // xorshift32
    unsigned x = noise_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise_state = x;
    return x;
}

float random_unit(void)
{
    // A float holds 24 bits exactly, so the largest result is 16777215/16777216. Dividing all 32
    // bits could round up to 1.
    return (next_random() >> 8) / 16777216.0f;
}

namespace {

// A hash rather than a draw: the same point gives the same value while noise_state is unchanged,
// which lets neighbouring cells agree on their shared corners. Unsigned arithmetic makes negative
// coordinates and overflow wrap predictably.
float lattice(int x, int y)
{
    unsigned h = (unsigned)x * 374761393u + (unsigned)y * 668265263u + noise_state;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xffff) / 65535.0f;
}

float smooth_noise(float x, float y)
{
    // Rounding down, not towards zero, keeps the fractions in 0..1 for negative input: x = -0.25
    // gives cell -1 and fraction 0.75.
    int xi = (int)std::floor(x), yi = (int)std::floor(y);
    float fx = x - xi, fy = y - yi;
    // The curve flattens at 0 and 1, so no creases show along cell borders; 0.25 becomes 0.156.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = lattice(xi, yi), b = lattice(xi + 1, yi);
    float c = lattice(xi, yi + 1), d = lattice(xi + 1, yi + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

}  // namespace

float cloud_noise(float x, float y, int octaves)
{
    // Dividing by the summed weights keeps the result in 0..1: three octaves weigh 0.5, 0.25 and
    // 0.125, in total 0.875. octaves must be at least 1, or this divides zero by zero.
    float sum = 0, amp = 0.5f, total = 0;
    for (int i = 0; i < octaves; i++) {
        sum += smooth_noise(x, y) * amp;
        total += amp;
        // With a factor of exactly 2, whole coordinates would fall on lattice points in every
        // octave.
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / total;
}

// ---------------------------------------------------------------- shading

float light_normal(float nx, float ny, float nz, float ambient, float shine)
{
    // Already about unit length, so it is used without normalising. y grows downwards, so the
    // negative ly points up.
    const float lx = -0.45f, ly = -0.6f, lz = 0.66f;
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= len;
    ny /= len;
    nz /= len;
    float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    // Blinn half vector between the light and the viewer (0, 0, 1).
    float hx = lx, hy = ly, hz = lz + 1;
    float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    float glint = std::max(0.0f, (nx * hx + ny * hy + nz * hz) / hl);
    // The high power keeps the highlight small: a cosine of 0.9 is already down to about 0.05.
    glint = std::pow(glint, 28.0f) * shine;
    return clamp01(ambient + (1 - ambient) * diffuse + glint);
}

void shade_ellipsoid(BITMAP *b, float cx, float cy, float rx, float ry,
                     Ramp r, float ambient, float shine, float dither)
{
    int x1 = (int)std::floor(cx - rx), x2 = (int)std::ceil(cx + rx);
    int y1 = (int)std::floor(cy - ry), y2 = (int)std::ceil(cy + ry);
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++) {
            // Sampled at the pixel centre. Dividing by the radii, which must not be zero, maps the
            // ellipse to a unit circle, so the shape is lit like a sphere stretched to size.
            float nx = (x + 0.5f - cx) / rx, ny = (y + 0.5f - cy) / ry;
            float d = nx * nx + ny * ny;
            if (d > 1)
                continue;
            float nz = std::sqrt(1 - d);
            float t = light_normal(nx, ny, nz, ambient, shine);
            putpixel(b, x, y, ramp_colour(r, t, x, y, dither));
        }
}

BITMAP *new_mask(int w, int h)
{
    BITMAP *m = create_bitmap_ex(8, w, h);
    // A newly created bitmap has undefined contents, and leftover bytes would count as set pixels.
    clear_to_color(m, 0);
    return m;
}

namespace {

bool inside(BITMAP *m, int x, int y)
{
    // The bounds tests come first so that line is never indexed outside the mask; beyond its
    // border counts as empty.
    return x >= 0 && y >= 0 && x < m->w && y < m->h && m->line[y][x];
}

// Rows spanned by the mask's set pixels.
void mask_rows(BITMAP *m, int *top, int *bottom)
{
    *top = m->h;
    *bottom = -1;
    // An empty mask leaves top at h and bottom at -1, so loops from top to bottom do not run.
    for (int y = 0; y < m->h; y++)
        for (int x = 0; x < m->w; x++)
            if (m->line[y][x]) {
                *top = std::min(*top, y);
                *bottom = std::max(*bottom, y);
            }
}

// Height of a rounded bevel: distance to the nearest outside pixel,
// shaped into a quarter circle of the bevel's radius.
std::vector<float> bevel_heights(BITMAP *m, float bevel)
{
    int w = m->w, h = m->h, reach = (int)std::ceil(bevel) + 1;
    std::vector<float> height(w * h, 0.0f);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (!m->line[y][x])
                continue;
            // Starting at reach means that a pixel with no outside pixel nearby ends up on the
            // flat top, since reach - 0.5 is at least bevel.
            float best = (float)reach;
            for (int dy = -reach; dy <= reach; dy++)
                for (int dx = -reach; dx <= reach; dx++)
                    if (!inside(m, x + dx, y + dy))
                        best = std::min(best, std::sqrt((float)(dx * dx + dy * dy)));
            // The half pixel moves the distance from the outside pixel's centre to its edge. With
            // bevel 2, a border pixel at distance 1 gives d = 0.25 and height 1.32. bevel must be
            // above 0.
            float d = std::min(best - 0.5f, bevel) / bevel;
            height[y * w + x] = bevel * std::sqrt(1 - (1 - d) * (1 - d));
        }
    return height;
}

}  // namespace

void shade_mask(BITMAP *dst, BITMAP *mask, int ox, int oy, Ramp r,
                float bevel, float ambient, float shine, float lift,
                float dither)
{
    int w = mask->w, h = mask->h, top, bottom;
    mask_rows(mask, &top, &bottom);
    // The minimum lets callers pass a bevel of 0: every inside pixel then has height 0.5, and only
    // those beside an unset pixel tilt.
    std::vector<float> height = bevel_heights(mask, std::max(bevel, 0.5f));
    auto at = [&](int x, int y) {
        x = std::max(0, std::min(w - 1, x));
        y = std::max(0, std::min(h - 1, y));
        return height[y * w + x];
    };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (!mask->line[y][x])
                continue;
            // The normal leans away from rising height. On a left edge the height grows to the
            // right, so nx is negative and faces the light.
            float nx = -(at(x + 1, y) - at(x - 1, y)) / 2;
            float ny = -(at(x, y + 1) - at(x, y - 1)) / 2;
            float t = light_normal(nx, ny, 1.0f, ambient, shine);
            // A lift of 0.2 adds 0.1 on the top row and takes 0.1 off the bottom one. A one-row
            // mask is skipped, as it would divide by zero.
            if (bottom > top)
                t += lift * (0.5f - (float)(y - top) / (bottom - top));
            putpixel(dst, ox + x, oy + y, ramp_colour(r, t, ox + x, oy + y, dither));
        }
}

void chrome_mask(BITMAP *dst, BITMAP *mask, int ox, int oy, Ramp r, float bevel)
{
    int w = mask->w, h = mask->h, top, bottom;
    mask_rows(mask, &top, &bottom);
    std::vector<float> height = bevel_heights(mask, bevel);
    auto at = [&](int x, int y) {
        x = std::max(0, std::min(w - 1, x));
        y = std::max(0, std::min(h - 1, y));
        return height[y * w + x];
    };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (!mask->line[y][x])
                continue;
            float nx = -(at(x + 1, y) - at(x - 1, y)) / 2;
            float ny = -(at(x, y + 1) - at(x, y - 1)) / 2;
            float lit = light_normal(nx, ny, 1.0f, 0.2f, 0.6f);
            float f = bottom > top ? (float)(y - top) / (bottom - top) : 0;
            // The band falls from 1 at the top to 0.45 just above the horizon, drops sharply to
            // 0.2 there, then climbs to 0.95 at the bottom.
            float band = f < 0.52f ? 1.0f - 0.55f * f / 0.52f
                                   : 0.2f + 0.75f * (f - 0.52f) / 0.48f;
            float t = 0.6f * band + 0.5f * (lit - 0.5f) + 0.3f;
            putpixel(dst, ox + x, oy + y, ramp_colour(r, t, ox + x, oy + y, 1.0f));
        }
}

void gradient_mask(BITMAP *dst, BITMAP *mask, int ox, int oy, Ramp r,
                   float t_top, float t_bottom, float dither)
{
    int top, bottom;
    mask_rows(mask, &top, &bottom);
    for (int y = top; y <= bottom; y++) {
        // A mask with a single used row takes t_top.
        float f = bottom > top ? (float)(y - top) / (bottom - top) : 0;
        float t = t_top + (t_bottom - t_top) * f;
        for (int x = 0; x < mask->w; x++)
            if (mask->line[y][x])
                putpixel(dst, ox + x, oy + y, ramp_colour(r, t, ox + x, oy + y, dither));
    }
}

void stamp_mask(BITMAP *dst, BITMAP *mask, int ox, int oy, int colour)
{
    for (int y = 0; y < mask->h; y++)
        for (int x = 0; x < mask->w; x++)
            if (mask->line[y][x])
                putpixel(dst, ox + x, oy + y, colour);
}

BITMAP *grow_mask(BITMAP *mask, int radius)
{
    // The margin keeps every brush write below within g, which matters because direct line access
    // is not clipped.
    BITMAP *g = new_mask(mask->w + 2 * radius, mask->h + 2 * radius);
    for (int y = 0; y < mask->h; y++)
        for (int x = 0; x < mask->w; x++) {
            if (!mask->line[y][x])
                continue;
            // The extra radius in the limit rounds the brush outwards. Radius 1 allows up to 2, so
            // diagonals count and the brush is a full 3x3 block; radius 2 allows up to 6, which
            // leaves out its corners at 8.
            for (int dy = -radius; dy <= radius; dy++)
                for (int dx = -radius; dx <= radius; dx++)
                    if (dx * dx + dy * dy <= radius * radius + radius)
                        g->line[y + radius + dy][x + radius + dx] = 1;
        }
    return g;
}

void outline_sprite(BITMAP *b, int colour)
{
    // Neighbours are tested in an untouched copy; otherwise fresh outline pixels would count as
    // part of the sprite and the outline would spread.
    BITMAP *copy = create_bitmap_ex(8, b->w, b->h);
    blit(b, copy, 0, 0, 0, 0, b->w, b->h);
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++) {
            if (copy->line[y][x])
                continue;
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; dy++)
                for (int dx = -1; dx <= 1 && !edge; dx++)
                    edge = inside(copy, x + dx, y + dy);
            if (edge)
                b->line[y][x] = colour;
        }
    destroy_bitmap(copy);
}

void darken_ellipse(BITMAP *b, int cx, int cy, int rx, int ry, int steps)
{
    for (int y = cy - ry; y <= cy + ry; y++)
        for (int x = cx - rx; x <= cx + rx; x++) {
            float nx = (float)(x - cx) / rx, ny = (float)(y - cy) / ry;
            if (nx * nx + ny * ny > 1 || x < 0 || y < 0 || x >= b->w || y >= b->h)
                continue;
            // Transparent pixels stay 0, so only what is already painted gets darker.
            int c = b->line[y][x];
            if (c)
                b->line[y][x] = darker(c, steps);
        }
}

void gradient_rect(BITMAP *b, int x1, int y1, int x2, int y2, Ramp r,
                   float t_top, float t_bottom, float dither)
{
    for (int y = y1; y <= y2; y++) {
        float f = y2 > y1 ? (float)(y - y1) / (y2 - y1) : 0;
        float t = t_top + (t_bottom - t_top) * f;
        for (int x = x1; x <= x2; x++)
            putpixel(b, x, y, ramp_colour(r, t, x, y, dither));
    }
}

// ---------------------------------------------------------------- text

namespace {

// Doubles a mask, rounding off the stair steps of diagonal strokes.
BITMAP *smooth_double(BITMAP *m)
{
    BITMAP *out = new_mask(m->w * 2, m->h * 2);
    for (int y = 0; y < m->h; y++)
        for (int x = 0; x < m->w; x++) {
            int e = inside(m, x, y), b = inside(m, x, y - 1), h = inside(m, x, y + 1);
            int d = inside(m, x - 1, y), f = inside(m, x + 1, y);
            int e0 = e, e1 = e, e2 = e, e3 = e;
            // A corner takes the value of its two adjoining neighbours when they agree. For an
            // empty pixel with only left and above set, just the top-left quarter is filled, which
            // softens the step. Pixels with equal opposite neighbours are copied whole, so
            // straight strokes survive.
            if (b != h && d != f) {
                e0 = d == b ? d : e;
                e1 = b == f ? f : e;
                e2 = d == h ? d : e;
                e3 = h == f ? f : e;
            }
            out->line[2 * y][2 * x] = e0;
            out->line[2 * y][2 * x + 1] = e1;
            out->line[2 * y + 1][2 * x] = e2;
            out->line[2 * y + 1][2 * x + 1] = e3;
        }
    return out;
}

}  // namespace

BITMAP *text_mask(const char *s, int smooth, int stretch)
{
    int len = (int)std::strlen(s);
    BITMAP *m = new_mask(8 * len, 8);
    textout_ex(m, font, s, 0, 0, 1, -1);
    // Each pass doubles both sides and replaces the previous mask: two characters start at 16x8
    // and reach 64x32 after two passes.
    for (int i = 0; i < smooth; i++) {
        BITMAP *d = smooth_double(m);
        destroy_bitmap(m);
        m = d;
    }
    if (stretch > 1) {
        BITMAP *t = new_mask(m->w, m->h * stretch);
        for (int y = 0; y < t->h; y++)
            std::memcpy(t->line[y], m->line[y / stretch], m->w);
        destroy_bitmap(m);
        m = t;
    }
    return m;
}

BITMAP *scale_mask(BITMAP *mask, int w, int h)
{
    BITMAP *out = new_mask(w, h);
    float sx = (float)mask->w / w, sy = (float)mask->h / h;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // At least one source pixel is covered even when enlarging. Shrinking 10 columns to 4,
            // the first output column reads 0..1 and the second 2..4.
            int x1 = (int)(x * sx), x2 = std::max(x1 + 1, (int)((x + 1) * sx));
            int y1 = (int)(y * sy), y2 = std::max(y1 + 1, (int)((y + 1) * sy));
            int set = 0, all = 0;
            for (int yy = y1; yy < y2 && yy < mask->h; yy++)
                for (int xx = x1; xx < x2 && xx < mask->w; xx++) {
                    set += mask->line[yy][xx] != 0;
                    all++;
                }
            // Without the test of all, an output pixel that covered no source pixels would pass as
            // 0 >= 0 and be set.
            out->line[y][x] = all && 2 * set >= all;
        }
    return out;
}

void fancy_text(BITMAP *dst, BITMAP *mask, int cx, int y, Ramp face,
                int outline_colour, int shadow_colour, float bevel)
{
    int ox = cx - mask->w / 2;
    BITMAP *ring = grow_mask(mask, 1);
    // A negative shadow colour means no shadow. It is painted first so that the outline and face
    // cover it, and it lies two pixels right of and below the outline.
    if (shadow_colour >= 0)
        stamp_mask(dst, ring, ox + 1, y + 1, shadow_colour);
    stamp_mask(dst, ring, ox - 1, y - 1, outline_colour);
    shade_mask(dst, mask, ox, y, face, bevel, 0.35f, 0.5f, 0.5f, 1.0f);
    destroy_bitmap(ring);
}

void outlined_text(BITMAP *dst, BITMAP *mask, int cx, int y, int colour,
                   int outline_colour)
{
    int ox = cx - mask->w / 2;
    BITMAP *ring = grow_mask(mask, 1);
    // The ring has a one-pixel margin, so starting one pixel up and left lines it up with the
    // text, which must be painted after it.
    stamp_mask(dst, ring, ox - 1, y - 1, outline_colour);
    stamp_mask(dst, mask, ox, y, colour);
    destroy_bitmap(ring);
}
