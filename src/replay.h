// Replays: a match as its set-up, one input record per tick, the state's
// hash every REPLAY_HASH_EVERY ticks and how it ended; the file's bytes;
// and playing one back. The layout of the file is in replay.cpp.
#ifndef ZELBRIK_REPLAY_H
#define ZELBRIK_REPLAY_H

#include "gamestate.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// How a match ended.
enum {
    MATCH_DECIDED = 1,     // the end sequence ran its course
    MATCH_LEFT = 2,        // a player left it at the prompt
    MATCH_LOST = 3,        // the network connection was lost
    MATCH_INTERRUPTED = 4  // the program was told to stop (a signal)
};

// Who played a side.
enum {
    PLAYER_UNKNOWN = 0,  // not said (replays of format 1)
    PLAYER_KEYS = 1,     // keys on this machine
    PLAYER_PAD = 2,      // a pad on this machine
    PLAYER_COMPUTER = 3,
    PLAYER_HOST = 4,     // the machine that hosted a network match
    PLAYER_GUEST = 5     // the one that joined it
};

enum { REPLAY_HASH_EVERY = 30, SIMULATION_VERSION = 1 };
struct Replay {
    int format;                        // of the file it was read from; written as the newest
    int mode;                          // game_mode at the start: 1 or 2
    unsigned seed;                     // the match's random seed
    int simulation;                    // the simulation that played it
    char program[16];                  // the version of the program
    int64_t date;                      // when it began, seconds since 1970 (UTC); 0: not known
    int players[NUM_PLAYERS];          // PLAYER_... for each side
    int portrait_w[NUM_PLAYERS];       // the portraits' sizes it was played with
    int portrait_h[NUM_PLAYERS];
    std::vector<unsigned char> ticks;  // each tick's record, packed
    std::vector<uint64_t> hashes;      // after tick 30, 60, ...
    int ending;                        // MATCH_...; 0 while recording
    int final_loss_test;               // the loss test ran after the last tick
    int lives[2];                      // at the end
    uint64_t final_hash;               // of the state at the end
    int too_long;                      // 1: longer than a replay may be; not kept
};

int pack_tick(const Tick_Input *in);
void unpack_tick(int packed, Tick_Input *in);

// Recording: a new replay for a match of game_mode mode and seed (the
// portraits' sizes and no date or players yet), each tick's record after
// the tick has run, and the end.
void start_replay(Replay *r, int mode, unsigned seed);
void record_tick(Replay *r, const Tick_Input *in, const Match *m);
// The same for a tick whose state is no longer at hand: hash is
// hash_state of the state after it.
void record_hashed_tick(Replay *r, const Tick_Input *in, uint64_t hash);
// 1 when the tick that makes the replay n ticks long is followed by a hash.
int hash_due(long n);
void end_replay(Replay *r, int ending, const Match *m);

// The file's bytes: encoded, and decoded (NULL, or the one reason they
// cannot be played). Files of every earlier format are read.
std::vector<unsigned char> encode_replay(const Replay *r);
const char *decode_replay(const unsigned char *data, size_t size, Replay *r);

// The match set up as the replay says: its mode, seed and portraits.
void setup_replay_match(Match *m, const Replay *r);
// Playing a replay back on a match set up from it: tick t (0 on), then the
// end. Each returns 0 to go on, 1 when the match is over as recorded, -1
// when it differs from the recording (why says where).
int play_replay_tick(Match *m, const Replay *r, long t, char *why, size_t why_size);
int finish_replay(Match *m, const Replay *r, char *why, size_t why_size);
// A recording cut to its first `ticks` records (a multiple of
// REPLAY_HASH_EVERY), with m the state after them, played again from the
// start unheard: a match cut short keeps only the ticks both sides hold.
void cut_replay(Replay *r, Match *m, long ticks);

// Plays r with no display and no sound: 0 with the "ok: ..." line, or 1
// with the line that says where it differs.
int check_replay(const Replay *r, char *line, size_t line_size);

// The words for an ending and for a player, as the check's line and the
// screens tell them.
const char *ending_name(int ending);
const char *player_name(int player);

#endif
