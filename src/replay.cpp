// Replays: a match recorded as its set-up and one input record per tick,
// the bytes of the file that holds it, and the check that plays it back.
//
// The file, all numbers little-endian:
//   header  "ZBR" 0x1A, format version (1 byte), simulation version (2),
//           length of the program's version (1) and its text, game mode
//           (1: one player, 2: two players), seed (4); from format 2 on
//           also the date (8, signed seconds since 1970, 0 unknown), who
//           played each side (1 each, PLAYER_...), and the portraits'
//           sizes (2 each: left width, left height, right width, right
//           height)
//   then entries, each opened by a letter:
//   'T' record, count   count (1 to 30) ticks with the same packed record
//   'H' hash (8)        the state hash after every 30th tick, at once
//   'E' ending (1: decided, 2: left at the prompt; from format 2 on also
//       3: connection lost, 4: interrupted), loss test after the last tick (1), ticks (4), lives
//       left (4, signed), lives right (4, signed), final hash (8); the
//       file ends with it
// A packed record is a byte: bits 0-2 the left side's up, down and fire,
// bits 3-5 the right side's, bit 6 a second event, bit 7 the loss test
// that ran before the tick.
#include "replay.h"

#include "nongamestate.h"
#include "rules.h"
#include "step.h"
#include "version.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

// Records a match tick by tick, turns the record into file bytes and back, and plays it again to
// see that it comes out the same. Recording goes start_replay, record_tick after each step, then
// end_replay; playing back goes setup_replay_match, play_replay_tick for every tick in order, then
// finish_replay. Both work on the game's global state (pl, the portrait sizes, events) besides the
// Match they are given, so a playback overwrites the match in progress. The hashes tie the halves
// together: hashes[i] is the state after tick (i + 1) * REPLAY_HASH_EVERY, in the recording, the
// file and the check.
static const unsigned char MAGIC[4] = {'Z', 'B', 'R', 0x1A};
enum {
    // encode_replay writes this format only, while decode_header reads every one from FIRST_FORMAT
    // up to it. A new format needs its own branch there and in decode_end.
    REPLAY_FORMAT = 2,
    FIRST_FORMAT = 1,
    // A day of play: longer files are refused rather than played for hours.
    MAX_TICKS = 30 * 60 * 60 * 24,
    // Replay's program field must hold this many characters and a NUL, which decode_header writes
    // at program[len].
    MAX_PROGRAM_LEN = 15,
    // A portrait no larger than a screen.
    MAX_PORTRAIT_SIZE = 1024
};

// ---------------------------------------------------------------- records

int pack_tick(const Tick_Input *in)
{
    // Left 5, right 2, no second event and a loss test give 5 + 16 + 128 = 149.
    return (in->side[0] & 7) | (in->side[1] & 7) << 3 | (in->second ? 64 : 0) |
           (in->loss_test ? 128 : 0);
}

// Undoes pack_tick: 149 gives 149 & 7 = 5 on the left, 18 & 7 = 2 on the right, then 0 and 1.
// Every byte value unpacks to something, so the decoder needs no check of the records.
void unpack_tick(int packed, Tick_Input *in)
{
    in->side[0] = packed & 7;
    in->side[1] = packed >> 3 & 7;
    in->second = packed >> 6 & 1;
    in->loss_test = packed >> 7 & 1;
}

// ---------------------------------------------------------------- recording

void start_replay(Replay *r, int mode, unsigned seed)
{
    r->format = REPLAY_FORMAT;
    r->mode = mode;
    r->seed = seed;
    r->simulation = SIMULATION_VERSION;
    std::snprintf(r->program, sizeof r->program, "%s", ZELBRIK_VERSION);
    // The date and the players stay unknown until the caller fills them in. decode_replay counts
    // on these defaults for a format 1 file, which holds neither.
    r->date = 0;
    for (int i = 0; i < NUM_PLAYERS; i++) {
        r->players[i] = PLAYER_UNKNOWN;
        // Taken from the sizes in force now, so the loaded pictures' sizes must be set before this
        // call.
        r->portrait_w[i] = portrait_w[i];
        r->portrait_h[i] = portrait_h[i];
    }
    r->ticks.clear();
    r->hashes.clear();
    // 0 marks a replay still open; any other value makes the recording functions leave it alone.
    r->ending = 0;
    r->final_loss_test = 0;
    r->lives[0] = r->lives[1] = 0;
    r->final_hash = 0;
    r->too_long = 0;
}

// n counts the ticks already done, so 0 is never due; 30 and 60 are.
int hash_due(long n)
{
    return n > 0 && n % REPLAY_HASH_EVERY == 0;
}

// Appends one tick, and its hash when the new count is due one; at other ticks the hash passed in
// is ignored. With no replay, or one already ended, nothing happens.
void record_hashed_tick(Replay *r, const Tick_Input *in, uint64_t hash)
{
    if (!r || r->ending)
        return;
    // A file could not hold it whole, so none is made.
    if ((long)r->ticks.size() >= MAX_TICKS) {
        // The ticks so far are kept but further ones are not, so whoever saves the replay has to
        // look at this mark.
        r->too_long = 1;
        return;
    }
    r->ticks.push_back((unsigned char)pack_tick(in));
    if (hash_due((long)r->ticks.size()))
        r->hashes.push_back(hash);
}

// Call it after the step, with m as the tick left it. The tick is not yet in the list, hence the +
// 1: with 29 recorded, this is the 30th and the state is hashed. A null r takes the other branch,
// where record_hashed_tick returns at once.
void record_tick(Replay *r, const Tick_Input *in, const Match *m)
{
    if (r && hash_due((long)r->ticks.size() + 1))
        record_hashed_tick(r, in, hash_state(m));
    else
        record_hashed_tick(r, in, 0);
}

// The first ending stands and later calls change nothing. It reads pl as well as m, so it must run
// before either is set up for another match.
void end_replay(Replay *r, int ending, const Match *m)
{
    if (!r || r->ending)
        return;
    r->ending = ending;
    r->final_loss_test = m->loss_tested;
    r->lives[0] = pl[0].lives;
    r->lives[1] = pl[1].lives;
    r->final_hash = hash_state(m);
}

// ---------------------------------------------------------------- encoding

static void put_u16(std::vector<unsigned char> *out, unsigned v)
{
    // Low byte first: 300, which is 0x012C, goes out as 0x2C 0x01.
    out->push_back((unsigned char)(v & 0xff));
    out->push_back((unsigned char)(v >> 8 & 0xff));
}

static void put_u32(std::vector<unsigned char> *out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out->push_back((unsigned char)(v >> (8 * i)));
}

static void put_u64(std::vector<unsigned char> *out, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        out->push_back((unsigned char)(v >> (8 * i)));
}

// Expects one hash for each full 30 ticks, as record_hashed_tick and decode_replay leave them;
// with fewer, the lookup below would read past the list. A replay read from format 1 comes out in
// the current format, with its unknown date and players.
std::vector<unsigned char> encode_replay(const Replay *r)
{
    std::vector<unsigned char> out(MAGIC, MAGIC + 4);
    out.push_back(REPLAY_FORMAT);
    out.push_back((unsigned char)(r->simulation & 0xff));
    out.push_back((unsigned char)(r->simulation >> 8 & 0xff));
    size_t len = std::strlen(r->program);
    out.push_back((unsigned char)len);
    out.insert(out.end(), r->program, r->program + len);
    out.push_back((unsigned char)r->mode);
    put_u32(&out, r->seed);
    put_u64(&out, (uint64_t)r->date);
    for (int i = 0; i < NUM_PLAYERS; i++)
        out.push_back((unsigned char)r->players[i]);
    for (int i = 0; i < NUM_PLAYERS; i++) {
        put_u16(&out, (unsigned)r->portrait_w[i]);
        put_u16(&out, (unsigned)r->portrait_h[i]);
    }

    size_t n = r->ticks.size();
    // Equal neighbouring records are folded into runs. 65 equal ticks become a run of 30, a hash,
    // a run of 30, a hash and a run of 5. No run passes 30, so its length fits in one byte.
    for (size_t t = 0; t < n;) {
        // A run stops at the next hash.
        size_t stop = (t / REPLAY_HASH_EVERY + 1) * REPLAY_HASH_EVERY;
        size_t run = t + 1;
        while (run < n && run < stop && r->ticks[run] == r->ticks[t])
            run++;
        out.push_back('T');
        out.push_back(r->ticks[t]);
        out.push_back((unsigned char)(run - t));
        t = run;
        if (t % REPLAY_HASH_EVERY == 0) {
            out.push_back('H');
            // At t = 60 this is hashes[1], the second one.
            put_u64(&out, r->hashes[t / REPLAY_HASH_EVERY - 1]);
        }
    }
    out.push_back('E');
    out.push_back((unsigned char)r->ending);
    out.push_back((unsigned char)r->final_loss_test);
    put_u32(&out, (uint32_t)n);
    // Lives can be negative: -1 goes out as 0xFFFFFFFF, and decode_end's cast to int32_t brings it
    // back.
    put_u32(&out, (uint32_t)r->lives[0]);
    put_u32(&out, (uint32_t)r->lives[1]);
    put_u64(&out, r->final_hash);
    return out;
}

// ---------------------------------------------------------------- decoding

struct Reader {
    const unsigned char *data;
    size_t size;
    // Never passes size, which the subtraction in take depends on.
    size_t pos;
};

// Hands out the next n bytes and steps past them, or returns false and moves nothing. Comparing
// with what is left, rather than adding n to pos, keeps a large n from wrapping round. The pointer
// goes into the file's own bytes, so it is good only as long as they are.
static bool take(Reader *rd, size_t n, const unsigned char **p)
{
    if (rd->size - rd->pos < n)
        return false;
    *p = rd->data + rd->pos;
    rd->pos += n;
    return true;
}

static uint32_t get_u32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t get_u64(const unsigned char *p)
{
    return (uint64_t)get_u32(p) | (uint64_t)get_u32(p + 4) << 32;
}

// One buffer for all messages: the text decode_replay returns may be overwritten by the next
// failing decode, so it must be used or copied before that.
static char reason[160];

// at counts from 0 at the start of the file, so callers note the position before taking the bytes
// they complain of.
static const char *damaged(size_t at, const char *what)
{
    std::snprintf(reason, sizeof reason, "damaged at byte %zu: %s", at, what);
    return reason;
}

static const char *cut_short(const Reader *rd)
{
    std::snprintf(reason, sizeof reason, "cut short after %zu bytes", rd->size);
    return reason;
}

// Returns NULL with rd at the first entry, or the reason the file is refused. The format is
// settled before any field whose presence depends on it.
static const char *decode_header(Reader *rd, Replay *r)
{
    const unsigned char *p;
    // A file under four bytes is called no replay rather than one cut short, as nothing shows that
    // it ever was one.
    if (!take(rd, 4, &p) || std::memcmp(p, MAGIC, 4) != 0)
        return "not a Zelbrik replay";
    if (!take(rd, 3, &p))
        return cut_short(rd);
    if (p[0] < FIRST_FORMAT || p[0] > REPLAY_FORMAT) {
        std::snprintf(reason, sizeof reason,
                      "written in replay format %d; this Zelbrik reads formats %d to %d", p[0],
                      FIRST_FORMAT, REPLAY_FORMAT);
        return reason;
    }
    r->format = p[0];
    r->simulation = p[1] | p[2] << 8;
    if (!take(rd, 1, &p))
        return cut_short(rd);
    size_t len = p[0];
    if (len == 0 || len > MAX_PROGRAM_LEN)
        return damaged(rd->pos - 1, "no program version");
    if (!take(rd, len, &p))
        return cut_short(rd);
    // Only printable characters without spaces pass, since the text is shown in the message below.
    for (size_t i = 0; i < len; i++)
        if (p[i] < 0x21 || p[i] > 0x7e)
            return damaged(rd->pos - len + i, "no program version");
    std::memcpy(r->program, p, len);
    r->program[len] = 0;
    // Tested only after the program's version has been read, so that the message can name the
    // program that made the file.
    if (r->simulation != SIMULATION_VERSION) {
        std::snprintf(reason, sizeof reason,
                      "recorded by Zelbrik %s with simulation %d; this Zelbrik (%s) plays "
                      "simulation %d only",
                      r->program, r->simulation, ZELBRIK_VERSION, SIMULATION_VERSION);
        return reason;
    }
    if (!take(rd, 5, &p))
        return cut_short(rd);
    if (p[0] != 1 && p[0] != 2)
        return damaged(rd->pos - 5, "no game mode");
    r->mode = p[0];
    r->seed = get_u32(p + 1);
    if (r->format < 2) {
        // Played before the file said more: with the generator's portraits.
        for (int i = 0; i < NUM_PLAYERS; i++) {
            r->portrait_w[i] = PORTRAIT_WIDTH;
            r->portrait_h[i] = PORTRAIT_HEIGHT;
        }
        return NULL;
    }
    size_t at = rd->pos;
    // With two sides this is 8 + 2 + 8 = 18 bytes: the date, then the players from p + 8, then the
    // sizes from p + 10, four bytes a side.
    if (!take(rd, 8 + NUM_PLAYERS + 4 * NUM_PLAYERS, &p))
        return cut_short(rd);
    r->date = (int64_t)get_u64(p);
    for (int i = 0; i < NUM_PLAYERS; i++) {
        r->players[i] = p[8 + i];
        // PLAYER_GUEST has to stay the highest player value, or newer ones would be refused here.
        if (r->players[i] > PLAYER_GUEST)
            return damaged(at + 8 + i, "no player");
    }
    for (int i = 0; i < NUM_PLAYERS; i++) {
        const unsigned char *size = p + 8 + NUM_PLAYERS + 4 * i;
        r->portrait_w[i] = size[0] | size[1] << 8;
        r->portrait_h[i] = size[2] | size[3] << 8;
        if (r->portrait_w[i] > MAX_PORTRAIT_SIZE || r->portrait_h[i] > MAX_PORTRAIT_SIZE)
            return damaged(at + 8 + NUM_PLAYERS + 4 * i, "no portrait size");
    }
    return NULL;
}

// Reads the 22 bytes after the 'E', whose letter decode_replay has already taken, and demands that
// the file stop there.
static const char *decode_end(Reader *rd, Replay *r)
{
    const unsigned char *p;
    size_t at = rd->pos;
    if (!take(rd, 2 + 4 + 4 + 4 + 8, &p))
        return cut_short(rd);
    r->ending = p[0];
    r->final_loss_test = p[1];
    // Format 1 knew only the first two endings, so a 3 or 4 in such a file is damage.
    int last_ending = r->format < 2 ? MATCH_LEFT : MATCH_INTERRUPTED;
    if (r->ending < MATCH_DECIDED || r->ending > last_ending)
        return damaged(at, "no ending");
    if (r->final_loss_test > 1 || (r->ending == MATCH_DECIDED && r->final_loss_test))
        return damaged(at + 1, "no loss test mark");
    // The stored count guards against lost or doubled runs that would still read as well-formed
    // entries.
    if (get_u32(p + 2) != r->ticks.size())
        return damaged(at + 2, "the tick count disagrees with the records");
    r->lives[0] = (int32_t)get_u32(p + 6);
    r->lives[1] = (int32_t)get_u32(p + 10);
    r->final_hash = get_u64(p + 14);
    if (rd->pos != rd->size)
        return damaged(rd->pos, "bytes after the end");
    return NULL;
}

// Returns NULL when r holds the whole replay, otherwise the reason; r is then only partly filled
// and not to be played. Accepted files have exactly the hashes that playback looks up by tick, so
// play_replay_tick can index without checking.
const char *decode_replay(const unsigned char *data, size_t size, Replay *r)
{
    start_replay(r, 0, 0);
    Reader rd = {data, size, 0};
    const char *why = decode_header(&rd, r);
    if (why)
        return why;
    for (;;) {
        const unsigned char *p;
        size_t at = rd.pos;
        if (!take(&rd, 1, &p))
            return cut_short(&rd);
        size_t n = r->ticks.size();
        // After 30 ticks with no hash read, 0 < 30 / 30 and one is due; once it is read, 1 < 1
        // fails and a second is out of place. The test comes before the letter is looked at, so
        // even an 'E' straight after tick 30 needs its hash first.
        bool due = hash_due((long)n) && r->hashes.size() < n / REPLAY_HASH_EVERY;
        if (due && *p != 'H')
            return damaged(at, "a hash is missing");
        if (*p == 'H') {
            if (!due)
                return damaged(at, "a hash out of place");
            if (!take(&rd, 8, &p))
                return cut_short(&rd);
            r->hashes.push_back(get_u64(p));
        } else if (*p == 'T') {
            if (!take(&rd, 2, &p))
                return cut_short(&rd);
            // At 40 ticks there is room for 30 - 10 = 20 more before the next hash; at 30 for a
            // full 30.
            size_t room = REPLAY_HASH_EVERY - n % REPLAY_HASH_EVERY;
            if (p[1] == 0)
                return damaged(at + 2, "an empty run of ticks");
            if (p[1] > room)
                return damaged(at + 2, "a run of ticks past a hash");
            // Tested before the run is added, so a long file cannot grow the list past a day of
            // play.
            if (n + p[1] > MAX_TICKS)
                return damaged(at, "longer than a day of play");
            r->ticks.insert(r->ticks.end(), p[1], p[0]);
        } else if (*p == 'E') {
            return decode_end(&rd, r);
        } else {
            return damaged(at, "an unknown entry");
        }
    }
}

// ---------------------------------------------------------------- playing back

// Says where the match played back parts from the recording.
static int differs(char *why, size_t size, long tick, const char *what)
{
    // tick counts from 1, as ticks done. The -1 lets callers return this call's result directly.
    std::snprintf(why, size, "differs from the recording at tick %ld: %s", tick, what);
    return -1;
}

// Returns 0 while the recording goes on, 1 when its last tick came out as recorded, and -1 with
// why filled when they part. m must have been through exactly the ticks before t since
// setup_replay_match. The events a step raises are left for the caller to drop.
int play_replay_tick(Match *m, const Replay *r, long t, char *why, size_t why_size)
{
    Tick_Input in;
    unpack_tick(r->ticks[t], &in);
    int over = step_match(m, &in, NULL);
    long done = t + 1;
    long count = (long)r->ticks.size();
    // A difference shows at the first hash after it arises: a state that parts at tick 37 is
    // reported at tick 60, unless the match ends sooner.
    if (done % REPLAY_HASH_EVERY == 0) {
        uint64_t want = r->hashes[done / REPLAY_HASH_EVERY - 1];
        uint64_t got = hash_state(m);
        if (got != want) {
            char what[80];
            std::snprintf(what, sizeof what, "hash %016" PRIx64 ", recorded %016" PRIx64, got,
                          want);
            return differs(why, why_size, done, what);
        }
    }
    if (over && done < count)
        return differs(why, why_size, done, "the match ended there, the recording goes on");
    if (done < count)
        return 0;
    // Last tick: the match must be over now exactly when the recording says it was decided.
    if (r->ending == MATCH_DECIDED && !over)
        return differs(why, why_size, done, "the recorded match ended there, this one plays on");
    if (r->ending != MATCH_DECIDED && over) {
        char what[80];
        std::snprintf(what, sizeof what, "the match ended there, the recorded one was %s",
                      ending_name(r->ending));
        return differs(why, why_size, done, what);
    }
    return 1;
}

// Compares the end state once every tick has been played; returns 1 when it agrees, -1 with why
// filled when not.
int finish_replay(Match *m, const Replay *r, char *why, size_t why_size)
{
    long count = (long)r->ticks.size();
    // The recorded lives and hash were taken with this loss test already run, so it has to run
    // again before they are compared.
    if (r->final_loss_test)
        check_loss(m);
    if (pl[0].lives != r->lives[0] || pl[1].lives != r->lives[1]) {
        std::snprintf(why, why_size,
                      "differs from the recording at its end, tick %ld: lives %d to %d, recorded "
                      "%d to %d",
                      count, pl[0].lives, pl[1].lives, r->lives[0], r->lives[1]);
        return -1;
    }
    // Ticks after the last multiple of 30 have no other hash: of 65 ticks, the last five are
    // covered only here.
    uint64_t got = hash_state(m);
    if (got != r->final_hash) {
        std::snprintf(why, why_size,
                      "differs from the recording at its end, tick %ld: hash %016" PRIx64
                      ", recorded %016" PRIx64,
                      count, got, r->final_hash);
        return -1;
    }
    return 1;
}

const char *ending_name(int ending)
{
    switch (ending) {
    case MATCH_DECIDED: return "decided";
    case MATCH_LEFT: return "left by the prompt";
    case MATCH_LOST: return "ended by a lost connection";
    case MATCH_INTERRUPTED: return "interrupted";
    }
    // Reached for 0, a replay that end_replay has not closed.
    return "not ended";
}

const char *player_name(int player)
{
    switch (player) {
    case PLAYER_KEYS: return "keys";
    case PLAYER_PAD: return "pad";
    case PLAYER_COMPUTER: return "computer";
    case PLAYER_HOST: return "host";
    case PLAYER_GUEST: return "guest";
    }
    return "unknown";
}

// How the match came out, as the check's line tells it.
static void describe_ending(const Replay *r, char *text, size_t size)
{
    // The left side is the loser when both are below 0, as in the loss test.
    const char *winner = pl[0].lives < 0 ? "right" : "left";
    // winner comes from the live pl, not from the recording, so this must be called while the
    // played-back match's end is still in place.
    if (r->ending == MATCH_DECIDED)
        std::snprintf(text, size, "%s side won", winner);
    else if (game_mode == 3)
        std::snprintf(text, size, "%s side won, %s", winner, ending_name(r->ending));
    else
        std::snprintf(text, size, "%s", ending_name(r->ending));
}

// Puts the recording's portrait sizes into the globals before the match is set up, and they stay
// there afterwards. The file's mode 1 or 2 becomes setup_match's 0 or 1.
void setup_replay_match(Match *m, const Replay *r)
{
    for (int i = 0; i < NUM_PLAYERS; i++) {
        portrait_w[i] = r->portrait_w[i];
        portrait_h[i] = r->portrait_h[i];
    }
    setup_match(m, r->mode - 1, r->seed);
}

// Shortens r to its first ticks and rebuilds m as it stood after them, by playing from the start.
// ticks must lie between 0 and the number recorded, since a larger one would make resize add empty
// records. The ending fields are left as they were.
void cut_replay(Replay *r, Match *m, long ticks)
{
    r->ticks.resize((size_t)ticks);
    // Cutting to 65 ticks keeps 65 / 30 = 2 hashes.
    r->hashes.resize((size_t)(ticks / REPLAY_HASH_EVERY));
    // Events raised before the cut may still be waiting to be heard, so only those added by the
    // replaying are dropped.
    int heard = events.count;
    setup_replay_match(m, r);
    char why[200];
    for (long t = 0; t < ticks; t++)
        play_replay_tick(m, r, t, why, sizeof why);
    drop_events_after(heard);
}

// Nothing is heard: each tick's events are dropped as they come.
int check_replay(const Replay *r, char *line, size_t line_size)
{
    Match m;
    setup_replay_match(&m, r);
    char why[200];
    long count = (long)r->ticks.size();
    // Stops at the first difference. A replay without ticks skips the loop, and finish_replay then
    // compares the match as it was set up.
    for (long t = 0; t < count; t++) {
        int rc = play_replay_tick(&m, r, t, why, sizeof why);
        events.count = 0;
        if (rc < 0) {
            std::snprintf(line, line_size, "%s", why);
            return 1;
        }
    }
    int rc = finish_replay(&m, r, why, sizeof why);
    events.count = 0;
    if (rc < 0) {
        std::snprintf(line, line_size, "%s", why);
        return 1;
    }
    char ending[80];
    describe_ending(r, ending, sizeof ending);
    std::snprintf(line, line_size, "ok: %s match, %ld ticks, %s, lives %d to %d, hash %016" PRIx64,
                  r->mode == 1 ? "one-player" : "two-player", count, ending, pl[0].lives,
                  pl[1].lives, hash_state(&m));
    // 0 means the replay agreed and 1 that it did not; line holds the one line to show either way.
    return 0;
}
