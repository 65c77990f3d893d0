// Replays as files: written whole and read whole through platform/files,
// with the one line that says why a file cannot be played.
#include "replay_file.h"

#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Enough for a day of records changing every tick, with their hashes.
static const size_t MAX_FILE_SIZE = 16 << 20;

int save_replay(const char *path, const Replay *r)
{
    std::vector<unsigned char> bytes = encode_replay(r);
    return write_whole_file(path, bytes.data(), bytes.size());
}

const char *load_replay(const char *path, Replay *r)
{
    static char reason[160];
    std::vector<unsigned char> bytes;
    if (read_whole_file(path, MAX_FILE_SIZE, &bytes) != 0) {
        if (errno == EINVAL || errno == EISDIR)
            return "not a file";
        if (errno == EFBIG)
            return "too large to be a replay";
        std::snprintf(reason, sizeof reason, "cannot be opened: %s", std::strerror(errno));
        return reason;
    }
    return decode_replay(bytes.data(), bytes.size(), r);
}

static const char KEPT_PREFIX[] = "match-";
static const char KEPT_SUFFIX[] = ".zbr";

static bool is_kept_match(const std::string &name)
{
    size_t p = sizeof KEPT_PREFIX - 1, x = sizeof KEPT_SUFFIX - 1;
    return name.size() > p + x && name.compare(0, p, KEPT_PREFIX) == 0 &&
           name.compare(name.size() - x, x, KEPT_SUFFIX) == 0;
}

// The names of the last matches in dir, oldest first: the date in the name
// sorts them, and a second match of the same second comes after it.
static std::vector<std::string> kept_matches(const char *dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir)) {
        while (struct dirent *e = readdir(d))
            if (is_kept_match(e->d_name))
                names.push_back(e->d_name);
        closedir(d);
    }
    // By the name without ".zbr": the plain name is the start of its "-2".
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        return a.substr(0, a.size() - 4) < b.substr(0, b.size() - 4);
    });
    return names;
}

int keep_in_replays(const char *dir, const Replay *r, int keep)
{
    // Whatever stands in the way, the save below says.
    mkdir(dir, 0700);
    time_t when = r->date ? (time_t)r->date : time(NULL);
    struct tm local;
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::string base = std::string(dir) + "/" + KEPT_PREFIX + stamp, path = base + KEPT_SUFFIX;
    struct stat st;
    for (int n = 2; lstat(path.c_str(), &st) == 0; n++)
        path = base + "-" + std::to_string(n) + KEPT_SUFFIX;
    if (save_replay(path.c_str(), r) != 0)
        return -1;
    std::vector<std::string> names = kept_matches(dir);
    for (size_t i = 0; i + keep < names.size(); i++)
        unlink((std::string(dir) + "/" + names[i]).c_str());
    return 0;
}

const char REPLAYS_DIR[] = "replays";
static const char FOR_GOOD_PREFIX[] = "kept-";

int kept_for_good(const std::string &name)
{
    return name.compare(0, sizeof FOR_GOOD_PREFIX - 1, FOR_GOOD_PREFIX) == 0;
}

int keep_for_good(const char *dir, const std::string &name)
{
    std::string rest = is_kept_match(name) ? name.substr(sizeof KEPT_PREFIX - 1) : name;
    std::string from = std::string(dir) + "/" + name, to = std::string(dir) + "/" + FOR_GOOD_PREFIX + rest;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from.c_str(), to.c_str());
}
