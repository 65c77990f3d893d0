// Replays as files (replay.h has their bytes).
#ifndef ZELBRIK_REPLAY_FILE_H
#define ZELBRIK_REPLAY_FILE_H

#include "replay.h"

#include <string>

// Written whole through a temporary file and a rename (0, or -1 with
// errno), and read (NULL, or why not).
int save_replay(const char *path, const Replay *r);
const char *load_replay(const char *path, Replay *r);

// A match kept in a directory of the last matches: written as
// "match-YYYY-MM-DD-HHMMSS.zbr" after its date (local time; "-2"... after
// it when that name is taken), made with the directory when it is not
// there, and then the oldest of those names beyond keep removed. A file
// under any other name (a match kept for good, one out of step) neither
// counts nor goes. 0, or -1 (file_failure in files.h says why).
int keep_in_replays(const char *dir, const Replay *r, int keep);

// The directory of the kept matches, in the game's home.
extern const char REPLAYS_DIR[];

// The match named name in dir kept for good: renamed from
// "match-STAMP.zbr" to "kept-STAMP.zbr", out of the last matches' count.
// 0, or -1 (with errno EEXIST when that name is taken).
int keep_for_good(const char *dir, const std::string &name);
// 1 when name is that of a match kept for good.
int kept_for_good(const std::string &name);

#endif
