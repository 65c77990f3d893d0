// Replays as files (replay.h has their bytes).
#ifndef ZELBRIK_REPLAY_FILE_H
#define ZELBRIK_REPLAY_FILE_H

#include "replay.h"

// Written whole through a temporary file and a rename (0, or -1 with
// errno), and read (NULL, or why not).
int save_replay(const char *path, const Replay *r);
const char *load_replay(const char *path, Replay *r);

#endif
