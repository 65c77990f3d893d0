// Replays as files (replay.h has their bytes).
#ifndef ZELBRIK_REPLAY_FILE_H
#define ZELBRIK_REPLAY_FILE_H

#include "replay.h"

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

#endif
