// libFuzzer target: any bytes as a replay file. The decoder gives one
// reason or a well-formed replay; a replay is played by the check as
// --check-replay plays it, which must end with its one line, and encoding
// it again must give back the same replay. The mutations keep the end's
// tick count in step with the runs half of the time. A crash, a sanitizer
// report, a runaway allocation, a slow input or a broken line is a finding.
//   build/fuzz/fuzz_replay \
//       -max_total_time=600 -max_len=16384 CORPUS_DIR tests/fuzz/replays
#include "replay.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// How far the inputs got, reported at the end of a run.
static long inputs, decoded, played_ok;

static void report(void)
{
    std::fprintf(stderr, "fuzz_replay: %ld inputs, %ld decoded, %ld played as recorded\n", inputs,
                 decoded, played_ok);
}

[[noreturn]] static void finding(const char *what, const char *line)
{
    std::fprintf(stderr, "fuzz_replay: %s: \"%s\"\n", what, line);
    std::abort();
}

// The check needs nothing but the rules: no library is started.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::atexit(report);
    return 0;
}

// One line: something, with no line break, that fits where it is put.
static void check_line(const char *line, size_t size, const char *what)
{
    size_t n = strnlen(line, size);
    if (n == 0 || n == size || std::memchr(line, '\n', n))
        finding(what, line);
}

// What the player and the encoder take for granted in a decoded replay:
// a hash for every 30 ticks, at most a day of ticks, a mode, an ending.
static bool well_formed(const Replay &r)
{
    return (r.mode == 1 || r.mode == 2) && r.simulation == SIMULATION_VERSION &&
           r.program[0] != 0 && r.ticks.size() <= 30u * 60 * 60 * 24 &&
           r.hashes.size() == r.ticks.size() / REPLAY_HASH_EVERY &&
           r.ending >= MATCH_DECIDED && r.ending <= MATCH_INTERRUPTED &&
           (r.final_loss_test == 0 || (r.final_loss_test == 1 && r.ending != MATCH_DECIDED));
}

static bool same(const Replay &a, const Replay &b)
{
    return a.mode == b.mode && a.seed == b.seed && a.simulation == b.simulation &&
           std::strcmp(a.program, b.program) == 0 && a.ticks == b.ticks && a.hashes == b.hashes &&
           a.ending == b.ending && a.final_loss_test == b.final_loss_test &&
           a.lives[0] == b.lives[0] && a.lives[1] == b.lives[1] && a.final_hash == b.final_hash &&
           a.date == b.date && std::memcmp(a.players, b.players, sizeof a.players) == 0 &&
           std::memcmp(a.portrait_w, b.portrait_w, sizeof a.portrait_w) == 0 &&
           std::memcmp(a.portrait_h, b.portrait_h, sizeof a.portrait_h) == 0;
}

// The tick count of the end entry, set to the sum of the runs before it.
// A change to the runs would otherwise nearly always be refused for the
// count alone, and the decoder's other rules would go untried.
static void match_tick_count(unsigned char *data, size_t size)
{
    if (size < 8)
        return;
    // From format 2 on the date, the players and the portraits follow.
    size_t at = 13 + (size_t)data[7] + (data[4] >= 2 ? 18 : 0);
    uint32_t ticks = 0;
    while (at < size) {
        if (data[at] == 'T' && at + 3 <= size) {
            ticks += data[at + 2];
            at += 3;
        } else if (data[at] == 'H') {
            at += 9;
        } else if (data[at] == 'E' && at + 7 <= size) {
            for (int i = 0; i < 4; i++)
                data[at + 3 + i] = (unsigned char)(ticks >> (8 * i));
            return;
        } else {
            return;
        }
    }
}

extern "C" size_t LLVMFuzzerMutate(unsigned char *data, size_t size, size_t max_size);

// libFuzzer's own mutations, and half of the time the count made to agree.
extern "C" size_t LLVMFuzzerCustomMutator(unsigned char *data, size_t size, size_t max_size,
                                          unsigned int seed)
{
    size = LLVMFuzzerMutate(data, size, max_size);
    if (seed & 1)
        match_tick_count(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static Replay r, again;
    inputs++;
    const char *why = decode_replay(data, size, &r);
    if (why) {
        check_line(why, 160, "the decoder's reason is not one line");
        return 0;
    }
    decoded++;
    if (!well_formed(r))
        finding("the decoder gives a replay that cannot be played", "");
    std::vector<unsigned char> bytes = encode_replay(&r);
    why = decode_replay(bytes.data(), bytes.size(), &again);
    if (why)
        finding("the decoder refuses the encoding of what it decoded", why);
    if (!same(r, again))
        finding("encoding what was decoded gives another replay", "");

    char line[256];
    std::memset(line, 0, sizeof line);
    int status = check_replay(&r, line, sizeof line);
    check_line(line, sizeof line, "the check's line is not one line");
    if (status == 0 && std::strncmp(line, "ok: ", 4) == 0)
        played_ok++;
    else if (status != 1 || std::strncmp(line, "differs from the recording at ", 30) != 0)
        finding("the check ended otherwise", line);
    return 0;
}
