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

// Both writers below save through a link to the file it names (a player
// who links zelbrik.cfg to a file of their own keeps the link), and refuse
// anything at that place that is not a regular file: a directory, a FIFO
// or a device is never replaced by a file.

// Writes the file whole. A new file is written beside and renamed into
// place. An existing file is saved only when the player may write it (a
// read-only file was made so on purpose); it keeps its mode, and where the
// directory allows no replacing it is rewritten in place. Failures leave
// everything as it was. Returns 0 when the file was written, -1 otherwise.
int save_player_file(const char *name, const unsigned char *bytes, size_t n);

// A file that the game makes whole each time (a replay): written beside
// its place and renamed over it, fsync'd first, with mode 0644. 0, or -1
// with errno and nothing left behind.
int write_whole_file(const char *name, const unsigned char *bytes, size_t n);

// 0 when write_whole_file could make the file now: what stands at its place
// is a regular file or nothing, and its directory takes a new file (tried
// with one, removed at once). -1 otherwise, with file_failure saying why.
int check_file_writable(const char *name);

// A regular file read whole, without waiting on anything that is no file:
// 0, or -1 with errno (EINVAL: not a regular file, EFBIG: more than max
// bytes).
int read_whole_file(const char *name, size_t max, std::vector<unsigned char> *bytes);

// Why the last of these calls that failed failed, in words for the
// player's line: "it is a directory, not a file" (or a FIFO, a device...),
// or the system's reason for errno.
const char *file_failure(void);

#endif
