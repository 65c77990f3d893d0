// Sound set-up, the two volumes reaching the sound output, and the options
// file "options.zb" in the current directory.
#include "zelbrik.h"

#include "modplayer.h"

#include <alsa/asoundlib.h>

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

// ---------------------------------------------------------------- sound

// ALSA reports a missing device on standard error; the console is for the
// game's own lines, and running silent needs no message.
static void ignore_alsa_error(const char *, int, const char *, int, const char *, ...)
{
}

// Ten voices: one for the music stream, six for the effect slots, and room
// to spare.
static void install_digital_sound(void)
{
    use_sound = 1;
    snd_lib_error_set_handler(ignore_alsa_error);
    reserve_voices(10, -1);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) != 0) {
        use_sound = 0;
        // The silent driver has no voices to give, so the reservation has
        // to go before Allegro will run without sound.
        reserve_voices(0, -1);
        install_sound(DIGI_NONE, MIDI_NONE, NULL);
    }
}

static void install_music(void)
{
    clear_sfx();
    set_volume(255, -1);
    fast_loading = 0;
    enable_m15 = -1;
    install_mod(4);
    set_sound_values();
}

// Runs once at start-up, before the datafile is loaded: the music player
// must have told the loader about module objects by then.
void setup_sound(void)
{
    install_digital_sound();
    reset_options();
    load_options();
    if (use_sound)
        install_music();
}

void set_sound_values(void)
{
    if (use_sound)
        set_mod_volume(opt.music_volume);
}

// ---------------------------------------------------------------- options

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

// The mode a file made with fopen would get.
static mode_t new_file_mode(void)
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

static bool write_all(int fd, const unsigned char *bytes, int n)
{
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= (int)done;
    }
    return fsync(fd) == 0;
}

enum Replace { REPLACED, CANNOT_REPLACE, WRITE_FAILED };

// Writes a new file beside the old one and renames it into place, so that a
// failed write leaves the old file whole. mkstemp creates the new file
// exclusively under a name nobody can guess, so a link planted beside it is
// never followed; the rename replaces a link at "options.zb" itself rather
// than writing through it. CANNOT_REPLACE: the directory allows no new file
// there, or no rename over the old one (a sticky directory, a file of
// another owner).
static Replace replace_file(const unsigned char *bytes, mode_t mode)
{
    char temp_name[] = "options.zb.XXXXXX";
    int fd = mkstemp(temp_name);
    if (fd < 0)
        return CANNOT_REPLACE;
    fchmod(fd, mode);
    bool written = write_all(fd, bytes, OPTIONS_SIZE);
    if (close(fd) != 0)
        written = false;
    if (!written) {
        unlink(temp_name);
        return WRITE_FAILED;
    }
    if (std::rename(temp_name, OPTIONS_FILE) != 0) {
        unlink(temp_name);
        return CANNOT_REPLACE;
    }
    return REPLACED;
}

// The eight bytes over the start of the open file, then cut after them.
// A cut that fails leaves a longer file, whose first eight bytes count.
static bool write_in_place(int fd, const unsigned char *bytes)
{
    return lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, bytes, OPTIONS_SIZE) &&
           ftruncate(fd, OPTIONS_SIZE) == 0;
}

// A new file, or one in place of a link (never written through), goes
// through replace_file only. An existing file is saved only when the player
// may write it (a read-only file was made so on purpose); it keeps its mode,
// and where the directory allows no replacing it is rewritten in place.
// Anything else at "options.zb" (a directory, a FIFO, a device) is left
// alone. Failures leave everything as it was, quietly.
void save_options(void)
{
    if (options_unread)
        return;
    unsigned char bytes[OPTIONS_SIZE];
    put_le32(bytes, opt.sfx_volume);
    put_le32(bytes + 4, opt.music_volume);

    struct stat st;
    if (lstat(OPTIONS_FILE, &st) != 0) {
        if (errno == ENOENT)
            replace_file(bytes, new_file_mode());
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        replace_file(bytes, new_file_mode());
        return;
    }
    if (!S_ISREG(st.st_mode))
        return;
    int fd = open(OPTIONS_FILE, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        replace_file(bytes, st.st_mode & 0777) == CANNOT_REPLACE)
        write_in_place(fd, bytes);
    close(fd);
}

// Opens "options.zb" for reading without waiting: a FIFO or a device there
// could block or answer forever. Only a regular file (or a link to one) is
// opened; returns -1 with errno set otherwise (ENOENT: there is none).
static int open_options(void)
{
    struct stat st;
    if (lstat(OPTIONS_FILE, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(OPTIONS_FILE, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Up to n bytes, fewer only at the end of the file; -1 after a read error.
static long read_up_to(int fd, unsigned char *bytes, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, bytes + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += (size_t)r;
    }
    return (long)got;
}

// Whatever the file holds becomes the options: the users of the values
// limit them. A short file sets only the bytes it has, in file order.
void load_options(void)
{
    // Only a missing file is made anew: one that cannot be read, or that is
    // no file, stays as it is and the values in opt serve this run.
    options_unread = false;
    int fd = open_options();
    if (fd < 0 && errno == ENOENT) {
        save_options();
        fd = open_options();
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
