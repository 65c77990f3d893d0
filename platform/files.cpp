// Reading and writing the player's small files safely.
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The mode a file made with fopen would get.
static mode_t new_file_mode(void)
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

static bool write_all(int fd, const unsigned char *bytes, size_t n)
{
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= (size_t)done;
    }
    return fsync(fd) == 0;
}

enum Replace { REPLACED, CANNOT_REPLACE, WRITE_FAILED };

// Writes a new file beside the old one and renames it into place, so that a
// failed write leaves the old file whole. mkstemp creates the new file
// exclusively under a name nobody can guess, so a link planted beside it is
// never followed; the rename replaces a link at the name itself rather
// than writing through it. CANNOT_REPLACE: the directory allows no new file
// there, or no rename over the old one (a sticky directory, a file of
// another owner).
static Replace replace_file(const char *name, const unsigned char *bytes, size_t n, mode_t mode)
{
    std::string temp = std::string(name) + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0)
        return CANNOT_REPLACE;
    fchmod(fd, mode);
    bool written = write_all(fd, bytes, n);
    if (close(fd) != 0)
        written = false;
    if (!written) {
        unlink(temp.c_str());
        return WRITE_FAILED;
    }
    if (std::rename(temp.c_str(), name) != 0) {
        unlink(temp.c_str());
        return CANNOT_REPLACE;
    }
    return REPLACED;
}

// The bytes over the start of the open file, then cut after them.
static bool write_in_place(int fd, const unsigned char *bytes, size_t n)
{
    return lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, bytes, n) && ftruncate(fd, (off_t)n) == 0;
}

int save_player_file(const char *name, const unsigned char *bytes, size_t n)
{
    struct stat st;
    if (lstat(name, &st) != 0) {
        if (errno == ENOENT)
            return replace_file(name, bytes, n, new_file_mode()) == REPLACED ? 0 : -1;
        return -1;
    }
    if (S_ISLNK(st.st_mode))
        return replace_file(name, bytes, n, new_file_mode()) == REPLACED ? 0 : -1;
    if (!S_ISREG(st.st_mode))
        return -1;
    int fd = open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    int rc = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        Replace r = replace_file(name, bytes, n, st.st_mode & 0777);
        if (r == REPLACED)
            rc = 0;
        else if (r == CANNOT_REPLACE && write_in_place(fd, bytes, n))
            rc = 0;
    }
    close(fd);
    return rc;
}

int open_player_file(const char *name)
{
    struct stat st;
    if (lstat(name, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

long read_up_to(int fd, unsigned char *bytes, size_t n)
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

int write_whole_file(const char *name, const unsigned char *bytes, size_t n)
{
    std::string tmp = std::string(name) + ".XXXXXX";
    int fd = mkstemp(&tmp[0]);
    if (fd < 0)
        return -1;
    const unsigned char *p = bytes;
    size_t left = n;
    while (left > 0) {
        ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        p += w;
        left -= (size_t)w;
    }
    int saved_errno = left > 0 ? (errno ? errno : EIO) : 0;
    if (!saved_errno && fchmod(fd, 0644) != 0)
        saved_errno = errno;
    if (!saved_errno && fsync(fd) != 0)
        saved_errno = errno;
    if (close(fd) != 0 && !saved_errno)
        saved_errno = errno;
    if (!saved_errno && rename(tmp.c_str(), name) != 0)
        saved_errno = errno;
    if (saved_errno) {
        unlink(tmp.c_str());
        errno = saved_errno;
        return -1;
    }
    return 0;
}

int read_whole_file(const char *name, size_t max, std::vector<unsigned char> *bytes)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    if ((unsigned long long)st.st_size > max) {
        close(fd);
        errno = EFBIG;
        return -1;
    }
    bytes->resize((size_t)st.st_size);
    long got = read_up_to(fd, bytes->data(), bytes->size());
    int saved_errno = errno;
    close(fd);
    if (got < 0) {
        errno = saved_errno;
        return -1;
    }
    bytes->resize((size_t)got);
    return 0;
}
