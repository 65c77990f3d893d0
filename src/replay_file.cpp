// Replays as files: written whole and read whole through platform/files,
// with the one line that says why a file cannot be played.
#include "replay_file.h"

#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
