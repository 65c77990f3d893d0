// Reading and writing the player's small files safely.
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The reason file_failure gives: a kind of file, or errno's words.
static const char *failure_kind;
static int failure_errno;

static int fail_with_errno(void)
{
    failure_kind = NULL;
    failure_errno = errno;
    return -1;
}

// What stands at a place that is not a regular file; errno is set to
// EISDIR for a directory and EINVAL for the rest.
static int fail_as(mode_t mode)
{
    if (S_ISDIR(mode))
        failure_kind = "it is a directory, not a file";
    else if (S_ISFIFO(mode))
        failure_kind = "it is a FIFO, not a file";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        failure_kind = "it is a device, not a file";
    else if (S_ISSOCK(mode))
        failure_kind = "it is a socket, not a file";
    else
        failure_kind = "it is not a regular file";
    errno = failure_errno = S_ISDIR(mode) ? EISDIR : EINVAL;
    return -1;
}

const char *file_failure(void)
{
    return failure_kind ? failure_kind : std::strerror(failure_errno);
}

// The mode a file made with fopen would get.
static mode_t new_file_mode(void)
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The place a name stands for, links followed to the end (a dangling
// link: the place it names, where a new file is then made). Empty with
// errno ELOOP after as many links as the kernel follows.
static std::string final_place(const char *name)
{
    std::string place = name;
    for (int links = 0; links < 40; links++) {
        struct stat st;
        if (lstat(place.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return place;
        std::vector<char> target((size_t)st.st_size + 256);
        ssize_t n = readlink(place.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return place;
        std::string to(target.data(), (size_t)n);
        size_t slash = place.rfind('/');
        if (to[0] != '/' && slash != std::string::npos)
            to = place.substr(0, slash + 1) + to;
        place = to;
    }
    errno = ELOOP;
    return "";
}

static bool write_all(int fd, const unsigned char *bytes, size_t n)
{
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = EIO;
            return false;
        }
        bytes += done;
        n -= (size_t)done;
    }
    return fsync(fd) == 0;
}

enum Replace { REPLACED, CANNOT_REPLACE, WRITE_FAILED };

// Writes a new file beside the old one and renames it into place, so that a
// failed write leaves the old file whole. mkstemp creates the new file
// exclusively under a name nobody can guess, so a link planted beside it is
// never followed. CANNOT_REPLACE: the directory allows no new file there,
// or no rename over the old one (a sticky directory, a file of another
// owner). errno says why.
static Replace replace_file(const std::string &name, const unsigned char *bytes, size_t n, mode_t mode)
{
    std::string temp = name + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0)
        return CANNOT_REPLACE;
    bool written = fchmod(fd, mode) == 0 && write_all(fd, bytes, n);
    int saved = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written) {
        unlink(temp.c_str());
        errno = saved;
        return WRITE_FAILED;
    }
    if (std::rename(temp.c_str(), name.c_str()) != 0) {
        saved = errno;
        unlink(temp.c_str());
        errno = saved;
        return CANNOT_REPLACE;
    }
    return REPLACED;
}

// The bytes over the start of the open file, then cut after them.
static bool write_in_place(int fd, const unsigned char *bytes, size_t n)
{
    return lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, bytes, n) && ftruncate(fd, (off_t)n) == 0;
}

// The place to write for name, links followed, and what stands there:
// 1 a regular file (in *st), 0 nothing, -1 a failure already noted.
static int place_to_write(const char *name, std::string *place, struct stat *st)
{
    *place = final_place(name);
    if (place->empty())
        return fail_with_errno();
    if (lstat(place->c_str(), st) != 0)
        return errno == ENOENT ? 0 : fail_with_errno();
    if (!S_ISREG(st->st_mode))
        return fail_as(st->st_mode);
    return 1;
}

int save_player_file(const char *name, const unsigned char *bytes, size_t n)
{
    std::string place;
    struct stat st;
    int there = place_to_write(name, &place, &st);
    if (there < 0)
        return -1;
    if (there == 0)
        return replace_file(place, bytes, n, new_file_mode()) == REPLACED ? 0 : fail_with_errno();
    int fd = open(place.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail_with_errno();
    int rc = -1;
    if (fstat(fd, &st) != 0) {
        fail_with_errno();
    } else if (!S_ISREG(st.st_mode)) {
        fail_as(st.st_mode);
    } else {
        Replace r = replace_file(place, bytes, n, st.st_mode & 0777);
        if (r == REPLACED || (r == CANNOT_REPLACE && write_in_place(fd, bytes, n)))
            rc = 0;
        else
            fail_with_errno();
    }
    close(fd);
    return rc;
}

int write_whole_file(const char *name, const unsigned char *bytes, size_t n)
{
    std::string place;
    struct stat st;
    if (place_to_write(name, &place, &st) < 0)
        return -1;
    return replace_file(place, bytes, n, 0644) == REPLACED ? 0 : fail_with_errno();
}

int check_file_writable(const char *name)
{
    std::string place;
    struct stat st;
    if (place_to_write(name, &place, &st) < 0)
        return -1;
    std::string temp = place + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0)
        return fail_with_errno();
    close(fd);
    unlink(temp.c_str());
    return 0;
}

int open_player_file(const char *name)
{
    struct stat st;
    if (lstat(name, &st) != 0)
        return fail_with_errno();
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return fail_as(st.st_mode);
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail_with_errno();
    int rc = fd;
    if (fstat(fd, &st) != 0)
        rc = fail_with_errno();
    else if (!S_ISREG(st.st_mode))
        rc = fail_as(st.st_mode);
    if (rc < 0)
        close(fd);
    return rc;
}

long read_up_to(int fd, unsigned char *bytes, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, bytes + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return fail_with_errno();
        if (r == 0)
            break;
        got += (size_t)r;
    }
    return (long)got;
}

int read_whole_file(const char *name, size_t max, std::vector<unsigned char> *bytes)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail_with_errno();
    struct stat st;
    if (fstat(fd, &st) != 0) {
        fail_with_errno();
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return fail_as(st.st_mode);
    }
    if ((unsigned long long)st.st_size > max) {
        close(fd);
        errno = EFBIG;
        return fail_with_errno();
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
