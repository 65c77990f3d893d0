// The built zelbrik.dat: the kind, size and format of every object, the
// palette the game's colour rules rely on, the menu font, and that the
// packing kept our generated pictures exactly.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct Object_Case {
    int object;
    int min_w, max_w, min_h, max_h;  // for a picture
};

const int BMP = DAT_BITMAP;
const int SAMP = DAT_SAMPLE;

// The kind and generated source of each object, from the game's list.
struct Listed_Object {
    int type;
    const char *file;
};
const Listed_Object listed[DAT_OBJECT_COUNT] = {
#define LISTED_OBJECT(name, kind, file) {kind, file},
    ZELBRIK_OBJECTS(LISTED_OBJECT)
#undef LISTED_OBJECT
};

// Every position the game reads, with the size the game's layout needs:
// icons fit their 10-pixel pitch, the portraits fit beside each other, the
// crossing sprites are hidden at their start 50 pixels left of the screen,
// the menu title stays above the list at y 50.
const Object_Case object_cases[] = {
    {DAT_GAME_PALETTE, 0, 0, 0, 0},
    {DAT_BALL, 6, 10, 6, 10},
    {DAT_PADDLE, 8, 12, 16, 24},
    {DAT_COUNTDOWN_1, 70, 110, 40, 60},
    {DAT_COUNTDOWN_2, 70, 110, 40, 60},
    {DAT_LIFE_ICON, 6, 10, 6, 10},
    {DAT_MENU_FONT, 0, 0, 0, 0},
    {DAT_CONTROLS, 320, 320, 200, 200},
    {SND_BALL_LOST, 0, 0, 0, 0},
    {SND_PADDLE, 0, 0, 0, 0},
    {DAT_ROCKET_ICON, 6, 10, 6, 10},
    {DAT_ROCKET_FRONT, 8, 10, 4, 8},
    {DAT_ROCKET_REAR, 8, 10, 4, 8},
    {SND_ROCKET_LAUNCH, 0, 0, 0, 0},
    {SND_ROCKET_FLIGHT, 0, 0, 0, 0},
    {SND_ROCKET_HIT, 0, 0, 0, 0},
    {SND_PLAYER_WINS + 0, 0, 0, 0, 0},
    {SND_PLAYER_WINS + 1, 0, 0, 0, 0},
    {SND_PLAYER_WINS + 2, 0, 0, 0, 0},
    {SND_COMPUTER_WINS + 0, 0, 0, 0, 0},
    {SND_COMPUTER_WINS + 1, 0, 0, 0, 0},
    {SND_COMPUTER_WINS + 2, 0, 0, 0, 0},
    {DAT_PORTRAIT_LEFT, 60, 145, 60, 200},
    {DAT_PORTRAIT_RIGHT, 60, 145, 60, 200},
    {DAT_SPLASH, 320, 320, 200, 200},
    {SND_TYPING, 0, 0, 0, 0},
    {DAT_MENU_TITLE, 100, 240, 20, 50},
    {DAT_CROSS_RIGHT_LOST, 30, 50, 10, 60},
    {DAT_CROSS_LEFT_LOST, 30, 50, 10, 60},
    {DAT_CROSS_COMPUTER_LOST + 0, 30, 50, 10, 60},
    {DAT_CROSS_COMPUTER_LOST + 1, 30, 50, 10, 60},
    {DAT_CROSS_COMPUTER_LOST + 2, 30, 50, 10, 60},
    {DAT_CROSS_COMPUTER_LOST + 3, 30, 50, 10, 60},
    {DAT_MENU_MESSAGE + 0, 320, 320, 25, 25},
    {DAT_MENU_MESSAGE + 1, 320, 320, 25, 25},
    {DAT_MENU_MESSAGE + 2, 320, 320, 25, 25},
    {DAT_MENU_MESSAGE + 3, 320, 320, 25, 25},
    {DAT_MENU_MESSAGE + 4, 320, 320, 25, 25},
    {DAT_MUSIC, 0, 0, 0, 0},
};

std::string pixels_of(BITMAP *b)
{
    std::string s;
    for (int y = 0; y < b->h; y++)
        s.append((const char *)b->line[y], b->w);
    return s;
}

// Perceived brightness of a palette entry (weights of the eye's response).
int brightness(const RGB &c)
{
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

TEST(Datafile, HoldsEveryObjectInOrderWithItsKindAndSize)
{
    DATAFILE *d = load_test_datafile();
    int count = 0;
    while (d[count].type != DAT_END)
        count++;
    ASSERT_GE(count, DAT_OBJECT_COUNT);
    ASSERT_EQ(sizeof object_cases / sizeof object_cases[0], (size_t)DAT_OBJECT_COUNT);

    std::set<std::string> names, pictures;
    for (const Object_Case &c : object_cases) {
        SCOPED_TRACE("object " + std::to_string(c.object));
        const DATAFILE &o = d[c.object];
        const int type = listed[c.object].type;
        ASSERT_EQ(o.type, type);
        // Names make the file readable in dat and grabber; the packing
        // must not leave the grabber's dates behind (they break identical
        // rebuilds).
        std::string name = get_datafile_property(&o, DAT_NAME);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        EXPECT_STREQ(get_datafile_property(&o, DAT_ID('D', 'A', 'T', 'E')), "");
        EXPECT_STREQ(get_datafile_property(&o, DAT_ID('O', 'R', 'I', 'G')), "");

        if (type == BMP) {
            BITMAP *b = (BITMAP *)o.dat;
            EXPECT_EQ(bitmap_color_depth(b), 8);
            EXPECT_GE(b->w, c.min_w);
            EXPECT_LE(b->w, c.max_w);
            EXPECT_GE(b->h, c.min_h);
            EXPECT_LE(b->h, c.max_h);
            std::string px = pixels_of(b);
            EXPECT_NE(px.find_first_not_of('\0'), std::string::npos) << "blank picture";
            EXPECT_TRUE(pictures.insert(px).second) << "same picture as another object";
        }
        if (type == SAMP) {
            SAMPLE *s = (SAMPLE *)o.dat;
            EXPECT_EQ(s->stereo, 0);
            EXPECT_TRUE(s->bits == 8 || s->bits == 16) << s->bits;
            EXPECT_GE(s->freq, 11025);
            EXPECT_LE(s->freq, 22050);
            EXPECT_GT(s->len, 0UL);
        }
        if (type == DAT_MOD) {
            EXPECT_GT(o.size, 1084);  // more than a module's header
        }
    }
}

TEST(Datafile, KeepsTheGeneratedPicturesAndPaletteExactly)
{
    DATAFILE *d = load_test_datafile();
    PALETTE source_pal;
    BITMAP *swatches = load_bitmap(ZELBRIK_ASSET_DIR "/palette.pcx", source_pal);
    ASSERT_NE(swatches, nullptr);
    destroy_bitmap(swatches);
    const RGB *pal = GFX_PALETTE(DAT_GAME_PALETTE);
    for (int i = 0; i < PAL_SIZE; i++) {
        EXPECT_EQ(pal[i].r, source_pal[i].r) << "colour " << i;
        EXPECT_EQ(pal[i].g, source_pal[i].g) << "colour " << i;
        EXPECT_EQ(pal[i].b, source_pal[i].b) << "colour " << i;
    }
    for (const Object_Case &c : object_cases) {
        if (listed[c.object].type != BMP)
            continue;
        const char *file = listed[c.object].file;
        SCOPED_TRACE(file);
        PALETTE p;
        BITMAP *src = load_bitmap((std::string(ZELBRIK_ASSET_DIR "/") + file).c_str(), p);
        ASSERT_NE(src, nullptr);
        ASSERT_EQ(bitmap_color_depth(src), 8);
        BITMAP *packed = (BITMAP *)d[c.object].dat;
        ASSERT_EQ(packed->w, src->w);
        ASSERT_EQ(packed->h, src->h);
        EXPECT_TRUE(pixels_of(packed) == pixels_of(src)) << "colour indices changed in packing";
        destroy_bitmap(src);
    }
}

TEST(Datafile, PaletteHasTheColoursTheGameDrawsWith)
{
    load_test_datafile();
    const RGB *pal = GFX_PALETTE(DAT_GAME_PALETTE);
    auto is = [](const RGB &c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; };
    EXPECT_TRUE(is(pal[0], 0, 0, 0)) << "0 is black";
    EXPECT_TRUE(is(pal[255], 63, 63, 63)) << "255 is white";

    // Volume bars and star speeds use 240..254 as a ramp from dim to bright.
    for (int i = 241; i <= 254; i++)
        EXPECT_GT(brightness(pal[i]), brightness(pal[i - 1])) << "colour " << i;

    // The play-field tint is a dark blue or violet.
    const RGB &tint = pal[190];
    EXPECT_GT(tint.b, tint.r);
    EXPECT_GT(tint.b, tint.g);
    EXPECT_LT(brightness(tint), brightness(pal[240]));

    // The status and intro text stands out on the tint and on black.
    EXPECT_GT(brightness(pal[180]), 4 * brightness(tint));
    EXPECT_GT(pal[230].r, 2 * pal[230].g) << "warning colour is red";
    EXPECT_GT(pal[230].r, 2 * pal[230].b) << "warning colour is red";
}

TEST(Datafile, StarsShowThroughTheTintAtThreeBrightnesses)
{
    load_test_datafile();
    const RGB *pal = GFX_PALETTE(DAT_GAME_PALETTE);
    // What the translucent layer of colour 190 turns the empty sky and the
    // slow, middle and fast stars into.
    const int seen[] = {trans_table.data[190][0], trans_table.data[190][247],
                        trans_table.data[190][251], trans_table.data[190][254]};
    for (int i = 1; i < 4; i++)
        EXPECT_GT(brightness(pal[seen[i]]), brightness(pal[seen[i - 1]]))
            << "star colour " << i << " is lost in the tint";
    EXPECT_NE(seen[0], 0) << "the tinted sky is not black";
}

TEST(Datafile, MenuFontIsMonoSixPixelsWideWithEveryPrintableCharacter)
{
    load_test_datafile();
    FONT *f = GFX_FONT(DAT_MENU_FONT);
    EXPECT_TRUE(is_mono_font(f));
    EXPECT_GE(text_height(f), 8);
    EXPECT_LE(text_height(f), 12);
    // The options page places its bars by 6 pixels per character.
    EXPECT_EQ(text_length(f, "SFX Volume   "), 78);

    BITMAP *b = create_bitmap(16, 16);
    for (int c = 32; c <= 126; c++) {
        char s[2] = {(char)c, 0};
        SCOPED_TRACE(std::string("character '") + s + "'");
        EXPECT_EQ(text_length(f, s), 6);
        clear_to_color(b, 0);
        textout_ex(b, f, s, 0, 0, 230, -1);
        int ink = 0, other = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                int p = getpixel(b, x, y);
                ink += p == 230;
                other += p != 230 && p != 0;
            }
        // Mono: drawn entirely in the colour the game asks for.
        EXPECT_EQ(other, 0);
        if (c == ' ') {
            EXPECT_EQ(ink, 0);
        } else {
            EXPECT_GT(ink, 0) << "no glyph";
        }
    }
    destroy_bitmap(b);
}

}  // namespace
