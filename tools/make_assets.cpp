// Writes the source files of zelbrik.dat and objects.lst, the packing order.
//   make_assets OUTPUT_DIR
#include "assets.h"
#include "facts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

struct Asset {
    int type;          // Allegro's object type
    const char *name;  // the object's name in the datafile
    const char *file;  // what the generator writes for it
};

const Asset assets[] = {
#define ZELBRIK_OBJECT_ASSET(name, kind, file) {kind, #name, file},
    ZELBRIK_OBJECTS(ZELBRIK_OBJECT_ASSET)
#undef ZELBRIK_OBJECT_ASSET
};

// The type as the dat tool takes it: its four letters, without the blanks
// that pad the short ones (dat pads them again).
std::string type_letters(int type)
{
    std::string t;
    for (int shift = 24; shift >= 0; shift -= 8)
        t += (char)((type >> shift) & 0xff);
    return t.substr(0, t.find_last_not_of(' ') + 1);
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets OUTPUT_DIR\n");
        return 2;
    }
    std::string dir = argv[1];

    // Allegro without a display: only memory bitmaps and file output.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_assets: cannot start Allegro\n");
        return 1;
    }
    set_color_depth(8);
    set_color_conversion(COLORCONV_NONE);

    PALETTE pal;
    make_palette(pal);
    make_pictures(dir, pal);
    make_font(dir, pal);
    make_sounds(dir);
    make_music(dir);

    std::FILE *list = std::fopen((dir + "/objects.lst").c_str(), "w");
    if (!list) {
        std::fprintf(stderr, "make_assets: cannot write objects.lst\n");
        return 1;
    }
    for (const Asset &a : assets) {
        if (!exists(dir + "/" + a.file)) {
            std::fprintf(stderr, "make_assets: %s was not written\n", a.file);
            return 1;
        }
        std::fprintf(list, "%s %s %s\n", type_letters(a.type).c_str(), a.name, a.file);
    }
    std::fclose(list);
    return 0;
}
