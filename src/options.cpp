// The options: the two volumes, their defaults, and the file "options.zb"
// in the current directory that keeps them.
#include "zelbrik.h"

#include "files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Sets byte n (0 = lowest) of value, leaving the other three as they were.
static void set_byte(int *value, int n, unsigned char byte)
{
    std::uint32_t v = (std::uint32_t)*value;
    v &= ~((std::uint32_t)0xFF << (8 * n));
    v |= (std::uint32_t)byte << (8 * n);
    *value = (int)v;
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

// Whatever the file holds becomes the options: the users of the values
// limit them. A short file sets only the bytes it has, in file order.
void load_options(void)
{
    // Only a missing file is made anew: one that cannot be read, or that is
    // no file, stays as it is and the values in opt serve this run.
    options_unread = false;
    int fd = open_player_file(OPTIONS_FILE);
    if (fd < 0 && errno == ENOENT) {
        save_options();
        fd = open_player_file(OPTIONS_FILE);
    }
    if (fd < 0) {
        // A file that is there but may not be read (mode 0200) is kept
        // from being overwritten; anything that is no file is never written.
        options_unread = errno == EACCES;
        return;
    }
    unsigned char bytes[OPTIONS_SIZE];
    long n = read_up_to(fd, bytes, OPTIONS_SIZE);
    close(fd);
    if (n < 0) {
        options_unread = true;
        return;
    }

    int *field[2] = {&opt.sfx_volume, &opt.music_volume};
    for (long i = 0; i < n; i++)
        set_byte(field[i / 4], (int)(i % 4), bytes[i]);
}
