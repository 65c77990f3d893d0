// Painting helpers of the asset generator: shaded shapes, bevels, outlines
// and text masks on 8-bit memory bitmaps in the game palette.
#ifndef ZELBRIK_PAINT_H
#define ZELBRIK_PAINT_H

#include <allegro.h>

#include "noise.h"
#include "facts.h"

// ---------------------------------------------------------------- palette

// A run of palette entries from dark to bright.
struct Ramp {
    int first;
    int count;
};

extern const Ramp GREY, RED, FIRE, GREEN, CYAN, BLUE, PURPLE, SKIN, BROWN,
    STEEL, GOLD, AMBER, NAVY, STAR;

// Opaque near-black for outlines inside sprites (0 is transparent).
const int INK = PAL_NAVY;

// The colour of ramp r at brightness t (0..1), ordered-dithered by the
// pixel position when dither is above 0 (1 = one full ramp step).
int ramp_colour(Ramp r, float t, int x, int y, float dither);

// The ramp entry i steps darker than c, staying in c's ramp.
int darker(int c, int steps);

// ---------------------------------------------------------------- random

// Smooth value noise in 0..1 with a few octaves.
float cloud_noise(float x, float y, int octaves);

// ---------------------------------------------------------------- shading

// Lighting from the upper left; returns brightness 0..1 for a surface
// normal (nx, ny, nz), with ambient light and a glint of highlight.
float light_normal(float nx, float ny, float nz, float ambient, float shine);

// A lit ellipsoid centred at (cx, cy).
void shade_ellipsoid(BITMAP *b, float cx, float cy, float rx, float ry,
                     Ramp r, float ambient, float shine, float dither);

// A mask is an 8-bit bitmap: non-zero pixels are inside the shape.
BITMAP *new_mask(int w, int h);

// Paints the inside of mask at (ox, oy) in dst as a raised shape whose
// edges are rounded over bevel pixels; lift brightens the top (negative
// darkens it), so flat faces get a gentle vertical gradient.
void shade_mask(BITMAP *dst, BITMAP *mask, int ox, int oy, Ramp r,
                float bevel, float ambient, float shine, float lift,
                float dither);

// Paints mask at (ox, oy) as polished metal lettering: a bright sky above
// the middle, a dark horizon band below it, lit by a rounded bevel.
void chrome_mask(BITMAP *dst, BITMAP *mask, int ox, int oy, Ramp r, float bevel);

// Fills the inside of mask at (ox, oy) with a vertical ramp gradient from
// t_top at the mask's first row to t_bottom at its last.
void gradient_mask(BITMAP *dst, BITMAP *mask, int ox, int oy, Ramp r,
                   float t_top, float t_bottom, float dither);

// Fills the inside of mask at (ox, oy) with one colour.
void stamp_mask(BITMAP *dst, BITMAP *mask, int ox, int oy, int colour);

// A new mask, radius pixels larger on every side, holding mask grown by a
// round brush of that radius (mask itself sits at (radius, radius)).
BITMAP *grow_mask(BITMAP *mask, int radius);

// Gives every non-transparent region of b a one-pixel outline of colour
// outside it (within the bitmap).
void outline_sprite(BITMAP *b, int colour);

// Darkens the pixels of b that lie inside an ellipse by steps.
void darken_ellipse(BITMAP *b, int cx, int cy, int rx, int ry, int steps);

// A vertical gradient over the rectangle, dithered.
void gradient_rect(BITMAP *b, int x1, int y1, int x2, int y2, Ramp r,
                   float t_top, float t_bottom, float dither);

// ---------------------------------------------------------------- text

// The mask of s in the library's 8x8 font, smoothed and enlarged twice
// per smooth step (0 = 8x8 cells), then stretched vertically by stretch.
BITMAP *text_mask(const char *s, int smooth, int stretch);

// A mask resampled to w x h: a pixel is set when at least half of the
// area it covers is set, which keeps curves smooth when shrinking.
BITMAP *scale_mask(BITMAP *mask, int w, int h);

// The mask of s in the menu font's own glyphs, 6 pixels per character
// (made with the glyphs in assets_font.cpp).
BITMAP *small_text_mask(const char *s);

// Logo-style text: outline, drop shadow, then a bevelled face. The mask
// is centred on cx with its top at y.
void fancy_text(BITMAP *dst, BITMAP *mask, int cx, int y, Ramp face,
                int outline_colour, int shadow_colour, float bevel);

// Plain readable text with a one-pixel dark outline, centred on cx.
void outlined_text(BITMAP *dst, BITMAP *mask, int cx, int y, int colour,
                   int outline_colour);

#endif
