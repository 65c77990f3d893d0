// The asset generator: every picture, the font, every sound and the music of
// zelbrik.dat are made here by our own code.
#ifndef ZELBRIK_ASSETS_H
#define ZELBRIK_ASSETS_H

#include <allegro.h>

#include <string>

// The game palette (object 0). Every picture is painted in it.
void make_palette(PALETTE pal);

// Each writes its files into dir under the names listed in make_assets.cpp.
void make_pictures(const std::string &dir, const PALETTE pal);
void make_font(const std::string &dir, const PALETTE pal);
void make_sounds(const std::string &dir);
void make_music(const std::string &dir);

#endif
