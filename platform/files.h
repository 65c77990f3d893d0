// The player's small files (options.zb, zelbrik.cfg): read without ever
// waiting on something that is no file, and written whole.
#ifndef ZELBRIK_FILES_H
#define ZELBRIK_FILES_H

#include <cstddef>
#include <vector>

// Opens a file for reading without waiting: a FIFO or a device there
// could block or answer forever. Only a regular file (or a link to one) is
// opened; returns -1 with errno set otherwise (ENOENT: there is none).
int open_player_file(const char *name);

// Up to n bytes, fewer only at the end of the file; -1 after a read error.
long read_up_to(int fd, unsigned char *bytes, size_t n);

// Writes the file whole. A new file, or one in place of a link (never
// written through), is written beside and renamed into place. An existing
// file is saved only when the player may write it (a read-only file was
// made so on purpose); it keeps its mode, and where the directory allows
// no replacing it is rewritten in place. Anything else at the name (a
// directory, a FIFO, a device) is left alone. Failures leave everything as
// it was. Returns 0 when the file was written, -1 otherwise.
int save_player_file(const char *name, const unsigned char *bytes, size_t n);

// A file that the game makes whole each time (a replay): written beside
// its name and renamed over it, fsync'd first, with mode 0644. 0, or -1
// with errno and nothing left behind.
int write_whole_file(const char *name, const unsigned char *bytes, size_t n);

// A regular file read whole, without waiting on anything that is no file:
// 0, or -1 with errno (EINVAL: not a regular file, EFBIG: more than max
// bytes).
int read_whole_file(const char *name, size_t max, std::vector<unsigned char> *bytes);

#endif
