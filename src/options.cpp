// The options: the two volumes, their defaults, and the file "options.zb"
// in the current directory that keeps them.
#include "zelbrik.h"

#include "files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Game_Options opt;

static const char OPTIONS_FILE[] = "options.zb";
static const int OPTIONS_SIZE = 8;

// Set when there is an options file that could not be read (a file of the
// player's made write-only, a read error): the volumes it holds are not
// known, so it is never written over with others.
static bool options_unread;

void reset_options(void)
{
    opt.sfx_volume = 255;
    opt.music_volume = 200;
}

// The file is little-endian whatever the host: sfx_volume, then
// music_volume, four bytes each, lowest byte first.
static void put_le32(unsigned char *p, int value)
{
    std::uint32_t v = (std::uint32_t)value;
    for (int i = 0; i < 4; i++)
        p[i] = (unsigned char)(v >> (8 * i));
}

static int get_le32(const unsigned char *p)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= (std::uint32_t)p[i] << (8 * i);
    return (int)v;
}

// The one line for a file that gives the defaults; the file stays as it is.
static void warn_options(const char *why)
{
    std::fprintf(stderr, "Zelbrik: %s %s; using the default volumes and leaving the file as it is\n",
                 OPTIONS_FILE, why);
}

// Written whole (files.h); a file that cannot be saved stays as it was,
// quietly.
void save_options(void)
{
    if (options_unread)
        return;
    unsigned char bytes[OPTIONS_SIZE];
    put_le32(bytes, opt.sfx_volume);
    put_le32(bytes + 4, opt.music_volume);
    save_player_file(OPTIONS_FILE, bytes, OPTIONS_SIZE);
}

// Eight bytes become the options whatever they hold: the users of the
// values limit them, as an edited file's are. A file of any other size is
// damaged and gives the defaults, as does anything at the name that is no
// file; either way it is left as it is (the options page replaces it when
// the player leaves it).
void load_options(void)
{
    // Only a missing file is made anew: one that cannot be read, or that is
    // no file, stays as it is and the values in opt serve this run.
    options_unread = false;
    int fd = open_player_file(OPTIONS_FILE);
    if (fd < 0 && errno == ENOENT) {
        save_options();
        fd = open_player_file(OPTIONS_FILE);
        // No file could be made (a directory the player may not write):
        // quietly the defaults, as in the seed.
        if (fd < 0 && errno == ENOENT)
            return;
    }
    if (fd < 0) {
        // A file that is there but may not be read (mode 0200) is kept
        // from being overwritten; anything that is no file is never written.
        options_unread = errno == EACCES;
        warn_options((std::string("cannot be read: ") + file_failure()).c_str());
        return;
    }
    unsigned char bytes[OPTIONS_SIZE + 1];
    long n = read_up_to(fd, bytes, sizeof bytes);
    close(fd);
    if (n < 0) {
        options_unread = true;
        warn_options((std::string("cannot be read: ") + file_failure()).c_str());
        return;
    }
    if (n != OPTIONS_SIZE) {
        char why[64];
        if (n > OPTIONS_SIZE)
            std::snprintf(why, sizeof why, "is damaged (longer than %d bytes)", OPTIONS_SIZE);
        else
            std::snprintf(why, sizeof why, "is damaged (%ld bytes, not %d)", n, OPTIONS_SIZE);
        warn_options(why);
        return;
    }
    opt.sfx_volume = get_le32(bytes);
    opt.music_volume = get_le32(bytes + 4);
}
