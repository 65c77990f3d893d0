// The replay file's bytes and their check: matches recorded from scripted
// players the way the live loop records them, the file's round trip and
// size, damaged and altered files with the one line each gives, and the
// committed fuzzer inputs. (Saving and loading files is the game's:
// replay_file_test.cpp.)
#include "rules_support.h"
#include "scripted_match.h"
#include "replay.h"

#include "version.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Holds the committed .zbr inputs and their index.txt; ZELBRIK_FUZZ_DIR is a string set by the
// build.
const std::string replay_dir = std::string(ZELBRIK_FUZZ_DIR) + "/replays";
// Both are counted in ticks, at 30 a second: a minute is 1800 and a day 1800 * 60 * 24 = 2592000.
const long MINUTE = 30L * 60;
const long DAY = MINUTE * 60 * 24;

// Padded with zeros to 16 digits, the fixed width that same_verdict counts on for "{hash}"; the
// 17th byte is the terminator.
std::string hex(uint64_t h)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, h);
    return text;
}

// What --check-replay says about a file: the reason it cannot be played,
// or the check's line. Either way one line.
std::string verdict_of_replay(const char *why, const Replay *r)
{
    std::string v;
    if (why) {
        v = why;
    } else {
        // The return value of check_replay is not needed here, as the line itself tells whether
        // the replay matched.
        char line[256];
        check_replay(r, line, sizeof line);
        v = line;
    }
    EXPECT_FALSE(v.empty());
    EXPECT_EQ(v.find('\n'), std::string::npos) << v;
    return v;
}

std::string verdict(const Bytes &file)
{
    // Being static, r still holds the file decoded before, so decode_replay has to replace all of
    // it. The decoding is an argument of the call below and is therefore finished before
    // verdict_of_replay looks at r.
    static Replay r;
    return verdict_of_replay(decode_replay(file.data(), file.size(), &r), &r);
}

// "{hash}" in want stands for any 16 hex digits of got.
bool same_verdict(const std::string &got, const std::string &want)
{
    static const std::string any = "{hash}";
    // g and w part at a placeholder: its 6 characters in want stand for 16 in got.
    size_t g = 0;
    for (size_t w = 0; w < want.size();) {
        if (want.compare(w, any.size(), any) == 0) {
            for (int i = 0; i < 16; i++, g++)
                if (g >= got.size() || !std::isxdigit((unsigned char)got[g]))
                    return false;
            w += any.size();
        } else if (g < got.size() && got[g] == want[w]) {
            g++;
            w++;
        } else {
            return false;
        }
    }
    // want is used up here. got must be too, or it says more than was expected.
    return g == got.size();
}

// ---------------------------------------------------------------- entries

// The header: magic 0-3, format 4, simulation 5-6, the length of the
// program's version 7 and its text, then the mode and the seed; from
// format 2 on the date (8), the two players (1 each) and the portraits'
// sizes (2 each, four of them).
size_t mode_at(const Bytes &f)
{
    // The version's text starts at byte 8 and f[7] is its length: with five characters the mode is
    // at 13.
    return 8 + f[7];
}

size_t players_at(const Bytes &f)
{
    // Steps over the mode and seed (1 + 4) and the date (8). This holds for format 2 only, as
    // format 1 has neither date nor players.
    return mode_at(f) + 5 + 8;
}

size_t first_entry(const Bytes &f)
{
    // 13 is the 8 bytes before the version's text plus mode and seed; 18 is date, players and
    // sizes, 8 + 2 + 8. With a version of five characters the entries begin at 36 in format 2 and
    // at 18 in format 1.
    return 13 + f[7] + (f[4] >= 2 ? 18 : 0);
}

// Where each entry of an encoded file begins, with the tick it starts at.
struct Entry {
    char kind;
    size_t at;
    long tick;
};

// The kind gives an entry's size: 'T' takes 3 bytes (kind, record, length of the run) and 'H'
// takes 9 (kind and hash). The file must be whole, because a run's length is read without asking
// whether it is there.
std::vector<Entry> entries_of(const Bytes &f)
{
    std::vector<Entry> out;
    size_t at = first_entry(f);
    long tick = 0;
    while (at < f.size()) {
        // Noted before the tick moves on: the first run has tick 0, and the first hash has 30.
        out.push_back({(char)f[at], at, tick});
        if (f[at] == 'T') {
            tick += f[at + 2];
            at += 3;
        } else if (f[at] == 'H') {
            at += 9;
        } else {
            // The end entry is the last in a whole file, and an unknown kind has no known size to
            // step over.
            break;
        }
    }
    return out;
}

// The nth entry of a kind; from the end when nth is negative.
Entry entry(const Bytes &f, char kind, int nth)
{
    std::vector<Entry> found;
    for (const Entry &e : entries_of(f))
        if (e.kind == kind)
            found.push_back(e);
    // -1 becomes the last entry found, -2 the one before it.
    if (nth < 0)
        nth += (int)found.size();
    // Throwing fails the test at once; a made-up offset would change some other byte and give a
    // puzzling line.
    if (nth < 0 || nth >= (int)found.size())
        throw std::runtime_error(std::string("no such entry ") + kind);
    return found[nth];
}

// The record entry for tick t, which must be a run of that tick alone.
Entry lone_tick(const Bytes &f, long t)
{
    // The record of a longer run stands for several ticks, and changing it would change them all.
    for (const Entry &x : entries_of(f))
        if (x.kind == 'T' && x.tick == t && f[x.at + 2] == 1)
            return x;
    throw std::runtime_error("tick " + std::to_string(t) + " is not a run of its own");
}

std::string at_byte(size_t at, const char *what)
{
    return "damaged at byte " + std::to_string(at) + ": " + what;
}

// For files that have to decode: a reason from decode_replay becomes an exception, so callers can
// use the result without asking.
Replay decoded(const Bytes &f)
{
    Replay r;
    const char *why = decode_replay(f.data(), f.size(), &r);
    if (why)
        throw std::runtime_error(why);
    return r;
}

Bytes encoded(const Replay &r)
{
    return encode_replay(&r);
}

// ---------------------------------------------------------------- damage

// A change to a small file and the line the file then gives.
struct Damage {
    const char *name;
    int base;  // 0: SMALL_LEFT, 1: SMALL_DECIDED
    // Changes the file in place and returns the line wanted for it, with "{hash}" where the hash
    // played cannot be known beforehand. Expects an unspoiled copy of the base file.
    std::function<std::string(Bytes *f)> apply;
};

// Each case says exactly what it expects, computed from what it changed.
const std::vector<Damage> &damages()
{
    // Built on the first call and kept. The cases hold no state of their own, so the damage test
    // and the writer of the inputs can both apply them.
    static const std::vector<Damage> list = {
        {"not_a_replay", 0, [](Bytes *f) {
             (*f)[2] = 'X';
             return std::string("not a Zelbrik replay");
         }},
        {"empty", 0, [](Bytes *f) {
             f->clear();
             return std::string("not a Zelbrik replay");
         }},
        {"format_3", 0, [](Bytes *f) {
             (*f)[4] = 3;
             return std::string("written in replay format 3; this Zelbrik reads formats 1 to 2");
         }},
        {"format_0", 0, [](Bytes *f) {
             (*f)[4] = 0;
             return std::string("written in replay format 0; this Zelbrik reads formats 1 to 2");
         }},
        {"player_6", 0, [](Bytes *f) {
             (*f)[players_at(*f) + 1] = 6;
             return at_byte(players_at(*f) + 1, "no player");
         }},
        {"portrait_wider_than_1024", 0, [](Bytes *f) {
             // Steps over the two players and two sizes of 2 bytes each. The size there becomes 1
             // + 4 * 256 = 1025, just over the limit.
             size_t at = players_at(*f) + 2 + 4;
             (*f)[at] = 1;
             (*f)[at + 1] = 4;
             return at_byte(at, "no portrait size");
         }},
        // Refused on its header alone, whatever follows: never played.
        {"simulation_2", 0, [](Bytes *f) {
             (*f)[5] = 2;
             f->resize(first_entry(*f));
             // An entry of no known kind: a decoder that read past the header would complain of
             // this instead of the simulation.
             f->insert(f->end(), {'?', 0, 0, 0});
             return std::string("recorded by Zelbrik " ZELBRIK_VERSION " with simulation 2; this "
                                "Zelbrik (" ZELBRIK_VERSION ") plays simulation 1 only");
         }},
        {"simulation_257_other_program", 0, [](Bytes *f) {
             (*f)[5] = 1;
             (*f)[6] = 1;
             (*f)[8] = '7';
             // Bytes 5 and 6 are read low byte first, 1 + 256 = 257, so looking at byte 5 alone
             // would take this for simulation 1. The version's first character is now 7, and the
             // line must quote it from the file.
             return "recorded by Zelbrik 7" + std::string(ZELBRIK_VERSION).substr(1) +
                    " with simulation 257; this Zelbrik (" ZELBRIK_VERSION
                    ") plays simulation 1 only";
         }},
        {"no_program_version", 0, [](Bytes *f) {
             (*f)[7] = 0;
             return at_byte(7, "no program version");
         }},
        {"program_version_too_long", 0, [](Bytes *f) {
             (*f)[7] = 16;
             return at_byte(7, "no program version");
         }},
        {"program_version_not_printable", 0, [](Bytes *f) {
             (*f)[9] = '\n';
             return at_byte(9, "no program version");
         }},
        {"mode_0", 0, [](Bytes *f) {
             (*f)[mode_at(*f)] = 0;
             return at_byte(mode_at(*f), "no game mode");
         }},
        {"mode_3", 0, [](Bytes *f) {
             (*f)[mode_at(*f)] = 3;
             return at_byte(mode_at(*f), "no game mode");
         }},
        {"unknown_entry", 0, [](Bytes *f) {
             (*f)[first_entry(*f)] = 't';
             return at_byte(first_entry(*f), "an unknown entry");
         }},
        {"first_hash_missing", 0, [](Bytes *f) {
             size_t at = entry(*f, 'H', 0).at;
             // What followed the hash slides into its place, so the gap is reported at this same
             // offset.
             f->erase(f->begin() + at, f->begin() + at + 9);
             return at_byte(at, "a hash is missing");
         }},
        // 180 ticks: the last hash comes just before the end.
        {"last_hash_missing", 0, [](Bytes *f) {
             size_t at = entry(*f, 'H', -1).at;
             f->erase(f->begin() + at, f->begin() + at + 9);
             return at_byte(at, "a hash is missing");
         }},
        {"hash_before_any_tick", 0, [](Bytes *f) {
             size_t at = first_entry(*f);
             f->insert(f->begin() + at, {'H', 1, 2, 3, 4, 5, 6, 7, 8});
             return at_byte(at, "a hash out of place");
         }},
        {"hash_twice", 0, [](Bytes *f) {
             size_t at = entry(*f, 'H', 1).at;
             // Copied out first, since a vector cannot insert a range of its own elements.
             Bytes h(f->begin() + at, f->begin() + at + 9);
             f->insert(f->begin() + at + 9, h.begin(), h.end());
             return at_byte(at + 9, "a hash out of place");
         }},
        {"run_across_a_hash", 0, [](Bytes *f) {
             // The 3-byte run that ends at the first hash, tick 30; one tick more takes it past
             // that hash.
             size_t at = entry(*f, 'H', 0).at - 3;
             (*f)[at + 2]++;
             return at_byte(at + 2, "a run of ticks past a hash");
         }},
        {"run_of_31", 0, [](Bytes *f) {
             size_t at = first_entry(*f) + 2;
             (*f)[at] = 31;
             return at_byte(at, "a run of ticks past a hash");
         }},
        {"run_of_none", 0, [](Bytes *f) {
             size_t at = first_entry(*f) + 2;
             (*f)[at] = 0;
             return at_byte(at, "an empty run of ticks");
         }},
        {"tick_count_disagrees", 0, [](Bytes *f) {
             // Byte 3 of the end entry is the low byte of the tick count, so 180 becomes 181.
             size_t at = entry(*f, 'E', 0).at;
             (*f)[at + 3]++;
             return at_byte(at + 3, "the tick count disagrees with the records");
         }},
        {"ending_5", 0, [](Bytes *f) {
             size_t at = entry(*f, 'E', 0).at;
             (*f)[at + 1] = 5;
             return at_byte(at + 1, "no ending");
         }},
        {"loss_test_mark_2", 0, [](Bytes *f) {
             size_t at = entry(*f, 'E', 0).at;
             (*f)[at + 2] = 2;
             return at_byte(at + 2, "no loss test mark");
         }},
        // A decided match ends on its tick; no frame follows it.
        {"decided_with_a_loss_test_after", 1, [](Bytes *f) {
             size_t at = entry(*f, 'E', 0).at;
             (*f)[at + 2] = 1;
             return at_byte(at + 2, "no loss test mark");
         }},
        {"byte_after_the_end", 0, [](Bytes *f) {
             f->push_back(0);
             return at_byte(f->size() - 1, "bytes after the end");
         }},
        {"second_file_after_the_end", 1, [](Bytes *f) {
             // Taken before the insert, because the second file's first byte lands at the old
             // size.
             size_t size = f->size();
             Bytes again = *f;
             f->insert(f->end(), again.begin(), again.end());
             return at_byte(size, "bytes after the end");
         }},
        {"cut_in_the_end", 0, [](Bytes *f) {
             f->pop_back();
             return "cut short after " + std::to_string(f->size()) + " bytes";
         }},
        {"no_end", 0, [](Bytes *f) {
             f->resize(entry(*f, 'E', 0).at);
             return "cut short after " + std::to_string(f->size()) + " bytes";
         }},

        // Files that decode and then play otherwise than recorded. Tick 132
        // carries a second event, so its record is a run of its own; a
        // paddle moved otherwise just before a hash shows at once.
        {"second_event_dropped", 0, [](Bytes *f) {
             (*f)[lone_tick(*f, 132).at + 1] ^= 64;
             // hashes[i] belongs to tick (i + 1) * 30, so [4] is tick 150, the first hash after
             // tick 132. The changed file still decodes, which is how the recorded hash can be
             // read from it.
             return "differs from the recording at tick 150: hash {hash}, recorded " +
                    hex(decoded(*f).hashes[4]);
         }},
        {"paddle_keys_swapped", 0, [](Bytes *f) {
             // Edited as a decoded replay, so that encoding it again sorts out the runs around the
             // changed tick. ticks[149] is the 150th tick, the last before the hash; flipping both
             // bits turns up into down and down into up.
             Replay r = decoded(*f);
             r.ticks[149] ^= TICK_UP | TICK_DOWN;
             *f = encoded(r);
             return "differs from the recording at tick 150: hash {hash}, recorded " +
                    hex(r.hashes[4]);
         }},
        {"right_paddle_keys_swapped", 0, [](Bytes *f) {
             // The right side's keys lie three bits above the left's. ticks[119] is the last tick
             // before the hash of tick 120.
             Replay r = decoded(*f);
             r.ticks[119] ^= (TICK_UP | TICK_DOWN) << 3;
             *f = encoded(r);
             return "differs from the recording at tick 120: hash {hash}, recorded " +
                    hex(r.hashes[3]);
         }},
        {"hash_bit_flipped", 0, [](Bytes *f) {
             size_t at = entry(*f, 'H', 2).at;
             // Read before the flip: the match still plays to this hash, so both hashes in the
             // line are known here.
             std::string right = hex(decoded(*f).hashes[2]);
             (*f)[at + 8] ^= 0x80;
             return "differs from the recording at tick 90: hash " + right + ", recorded " +
                    hex(decoded(*f).hashes[2]);
         }},
        {"other_seed", 0, [](Bytes *f) {
             (*f)[mode_at(*f) + 1] ^= 1;
             return "differs from the recording at tick 30: hash {hash}, recorded " +
                    hex(decoded(*f).hashes[0]);
         }},
        {"other_mode", 0, [](Bytes *f) {
             (*f)[mode_at(*f)] = 1;
             return "differs from the recording at tick 30: hash {hash}, recorded " +
                    hex(decoded(*f).hashes[0]);
         }},
        {"final_hash_flipped", 0, [](Bytes *f) {
             Replay r = decoded(*f);
             std::string right = hex(r.final_hash);
             // The hash recorded at tick 180 stays right, so the check gets past it and stops only
             // at the comparison of the end.
             r.final_hash ^= 1;
             *f = encoded(r);
             return "differs from the recording at its end, tick 180: hash " + right +
                    ", recorded " + hex(r.final_hash);
         }},
        {"lives_changed", 0, [](Bytes *f) {
             Replay r = decoded(*f);
             char want[160];
             // Made before the count is lowered: the lives as played come first, then the recorded
             // ones with one less on the left.
             std::snprintf(want, sizeof want,
                           "differs from the recording at its end, tick 180: lives %d to %d, "
                           "recorded %d to %d",
                           r.lives[0], r.lives[1], r.lives[0] - 1, r.lives[1]);
             r.lives[0]--;
             *f = encoded(r);
             return std::string(want);
         }},
        {"left_recorded_as_decided", 0, [](Bytes *f) {
             Replay r = decoded(*f);
             r.ending = MATCH_DECIDED;
             // A decided match may not carry the loss test mark; with it the decoder would refuse
             // the file before it was played.
             r.final_loss_test = 0;
             *f = encoded(r);
             return std::string("differs from the recording at tick 180: the recorded match "
                                "ended there, this one plays on");
         }},
        {"decided_recorded_as_left", 1, [](Bytes *f) {
             Replay r = decoded(*f);
             r.ending = MATCH_LEFT;
             *f = encoded(r);
             // A decided match ends on its last tick, so the number of records is also the tick
             // named.
             return "differs from the recording at tick " + std::to_string(r.ticks.size()) +
                    ": the match ended there, the recorded one was left by the prompt";
         }},
        {"ticks_after_the_decision", 1, [](Bytes *f) {
             Replay r = decoded(*f);
             size_t n = r.ticks.size();
             for (int i = 0; i < 40; i++) {
                 r.ticks.push_back(0);
                 // The decoder wants a hash at every thirtieth tick. Zeros will do, because the
                 // check stops at tick n, before it gets to them.
                 if (r.ticks.size() % REPLAY_HASH_EVERY == 0)
                     r.hashes.push_back(0);
             }
             *f = encoded(r);
             return "differs from the recording at tick " + std::to_string(n) +
                    ": the match ended there, the recording goes on";
         }},
    };
    return list;
}

// Records each base match on first use and keeps its bytes. Callers get a reference to the kept
// file and must copy it before they change anything.
const Bytes &base_file(int base)
{
    static Bytes files[2];
    if (files[base].empty())
        files[base] = encoded(record_match(base == 0 ? SMALL_LEFT : SMALL_DECIDED));
    return files[base];
}

// The valid matches of the committed inputs, by file name.
struct Valid {
    const char *name;
    Script script;
};
// The fifth value of a script is the tick to leave at, or -1 for none.
// TheCommittedInputsGiveTheirLines compares its count of valid files with this table, so a new
// entry means writing the inputs again.
const Valid VALID[] = {
    {"one_player_won", SMALL_DECIDED},
    {"two_player_left", SMALL_LEFT},
    {"two_player_left_in_the_end", {1, 3, TRACKER, IDLE, -1, 20}},
    {"left_before_the_first_tick", {0, 1, IDLE, IDLE, 0, -1}},
    {"thirty_ticks", {0, 2, TRACKER, IDLE, 30, -1}},
    // Ending between hashes, so that a longer last run crosses one.
    {"forty_seven_ticks", {0, 4, TRACKER, IDLE, 47, -1}},
    {"two_player_left_at_100", {1, 8, TRACKER, TRACKER, 100, -1}},
};

class Replays : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The match lives partly in globals, which would otherwise carry over from the test
        // before.
        reset_rules_state();
    }
};

// ---------------------------------------------------------------- round trip

struct Played {
    const char *name;
    Script script;
    const char *ending;  // as the check's line tells it
};

TEST_F(Replays, RecordedMatchesComeBackWholeAndCheckWithTheirEnding)
{
    const Played cases[] = {
        {"computer beats an idle player", {0, 11, IDLE, IDLE, -1, -1}, "right side won"},
        {"left beats an idle right", {1, 12, TRACKER, IDLE, -1, -1}, "left side won"},
        {"one player, played a while", {0, 13, TRACKER, IDLE, 400, -1}, "left by the prompt"},
        {"left in the end sequence", {0, 14, IDLE, IDLE, -1, 25},
         "right side won, left by the prompt"},
        {"right wins, two players", {1, 15, IDLE, TRACKER, -1, 60},
         "right side won, left by the prompt"},
        {"left before any tick", {1, 16, TRACKER, TRACKER, 0, -1}, "left by the prompt"},
        {"one tick short of a hash", {0, 17, TRACKER, IDLE, 29, -1}, "left by the prompt"},
        {"on a hash", {1, 18, TRACKER, TRACKER, 60, -1}, "left by the prompt"},
        {"connection lost", {1, 19, TRACKER, TRACKER, 300, -1, MATCH_LOST},
         "ended by a lost connection"},
        {"interrupted in the end sequence", {0, 20, IDLE, IDLE, -1, 40, MATCH_INTERRUPTED},
         "right side won, interrupted"},
    };
    for (const Played &c : cases) {
        SCOPED_TRACE(c.name);
        Replay rec = record_match(c.script);
        ASSERT_NE(rec.ending, 0);
        // Whole thirties only: 29 ticks have no hash, 60 have two.
        EXPECT_EQ(rec.hashes.size(), rec.ticks.size() / REPLAY_HASH_EVERY);
        // With -1 the match goes on to its end or is left in the end sequence, so the script does
        // not tell its length.
        if (c.script.leave_at >= 0) {
            EXPECT_EQ((long)rec.ticks.size(), c.script.leave_at);
        }
        Bytes file = encoded(rec);
        Replay back;
        ASSERT_EQ(decode_replay(file.data(), file.size(), &back), nullptr);
        expect_same(back, rec);

        char want[256];
        // Made from the recording and not from the decoded copy, so a value lost in the file would
        // show in the line.
        std::snprintf(want, sizeof want, "ok: %s match, %zu ticks, %s, lives %d to %d, hash %s",
                      c.script.flag == 0 ? "one-player" : "two-player", rec.ticks.size(), c.ending,
                      rec.lives[0], rec.lives[1], hex(rec.final_hash).c_str());
        char line[256];
        EXPECT_EQ(check_replay(&back, line, sizeof line), 0) << line;
        EXPECT_STREQ(line, want);
    }
}

// A file of the first format (the golden replays are) reads with what that
// format did not say: no date, no players, the generator's portraits. And
// the portraits a file names are the ones its check plays with.
TEST_F(Replays, TheFirstFormatStillReadsAndPortraitsComeFromTheFile)
{
    static Replay golden;
    Bytes file = read_bytes(ZELBRIK_FUZZ_DIR "/../replays/one-player-lost.zbr");
    ASSERT_EQ(decode_replay(file.data(), file.size(), &golden), nullptr);
    EXPECT_EQ(golden.format, 1);
    EXPECT_EQ(golden.date, 0);
    for (int i = 0; i < NUM_PLAYERS; i++) {
        EXPECT_EQ(golden.players[i], PLAYER_UNKNOWN);
        EXPECT_EQ(golden.portrait_w[i], PORTRAIT_WIDTH);
        EXPECT_EQ(golden.portrait_h[i], PORTRAIT_HEIGHT);
    }
    char line[256];
    ASSERT_EQ(check_replay(&golden, line, sizeof line), 0) << line;
    // Encoding writes format 2 whatever format was read. The values filled in for the first format
    // are then stored like any others, and the match must stay the same.
    Replay again = decoded(encoded(golden));
    EXPECT_EQ(again.format, 2);
    expect_same(again, golden);

    // The loser's portrait shrinks from the size the file names: other
    // sizes give another end sequence, which the recorded hashes refuse.
    Replay other = golden;
    // Both sides get the new width, so it takes effect whichever side lost.
    other.portrait_w[0] = other.portrait_w[1] = PORTRAIT_WIDTH + 7;
    EXPECT_EQ(check_replay(&other, line, sizeof line), 1);
    EXPECT_NE(std::string(line).find("differs from the recording"), std::string::npos) << line;
}

TEST_F(Replays, AMinuteOfPlayTakesAFewKilobytes)
{
    Replay rec = record_match({1, 5, TRACKER, TRACKER, 1800, -1});
    // A match decided early would be shorter, and its size would say nothing about a whole minute.
    ASSERT_EQ(rec.ticks.size(), 1800u) << "the match was decided within the minute";
    Bytes file = encoded(rec);
    std::printf("a minute of two players' play: %zu bytes\n", file.size());
    // The 60 hashes take 60 * 9 = 540 bytes. A run entry for each single tick would take 1800 * 3
    // = 5400 and break the limit, so it holds only while equal records share runs.
    EXPECT_LE(file.size(), 4096u);
    char line[256];
    Replay back = decoded(file);
    EXPECT_EQ(check_replay(&back, line, sizeof line), 0) << line;
}

// ---------------------------------------------------------------- damage

TEST_F(Replays, EachDamagedOrAlteredFileGivesItsOneLine)
{
    for (const Damage &d : damages()) {
        SCOPED_TRACE(d.name);
        // A copy, since apply writes into it. The change must come before the verdict, as it also
        // works out the line to expect.
        Bytes f = base_file(d.base);
        std::string want = d.apply(&f);
        std::string got = verdict(f);
        EXPECT_TRUE(same_verdict(got, want)) << "got:  " << got << "\nwant: " << want;
    }
}

TEST_F(Replays, AFileCutShortAtAnyLengthIsRefused)
{
    for (int base : {0, 1}) {
        const Bytes &whole = base_file(base);
        ASSERT_EQ(verdict(whole).rfind("ok: ", 0), 0u);
        for (size_t n = 0; n < whole.size(); n++) {
            Bytes f(whole.begin(), whole.begin() + n);
            // With fewer than the four magic bytes the file is not even known as a replay; from
            // there on the length that is left is named.
            std::string want = n < 4 ? "not a Zelbrik replay"
                                     : "cut short after " + std::to_string(n) + " bytes";
            ASSERT_EQ(verdict(f), want) << "cut to " << n << " bytes";
        }
    }
}

// The decoder's bound: a day of ticks is taken, one more is not.
TEST_F(Replays, ADayOfTicksIsTheLongestFile)
{
    // Only the header comes from a real recording. The entries are made up, which the decoder
    // accepts because it does not play the match.
    Bytes f(base_file(0).begin(), base_file(0).begin() + first_entry(base_file(0)));
    // 86400 rounds of a 30-tick run and its hash, 12 bytes each, make about a megabyte.
    for (long t = 0; t < DAY; t += REPLAY_HASH_EVERY)
        f.insert(f.end(), {'T', 0, REPLAY_HASH_EVERY, 'H', 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes longer = f;
    size_t at = longer.size();
    // This file needs no end entry, as it is refused at the run that goes past the day.
    longer.insert(longer.end(), {'T', 0, 1});
    Bytes end = {'E', MATCH_LEFT, 0};
    // The tick count, low byte first: 2592000 is 0x278D00 and is written 00 8D 27 00.
    for (int i = 0; i < 4; i++)
        end.push_back((unsigned char)(DAY >> (8 * i)));
    end.resize(end.size() + 16);
    f.insert(f.end(), end.begin(), end.end());

    Replay r;
    ASSERT_EQ(decode_replay(f.data(), f.size(), &r), nullptr);
    EXPECT_EQ((long)r.ticks.size(), DAY);
    EXPECT_STREQ(decode_replay(longer.data(), longer.size(), &r),
                 at_byte(at, "longer than a day of play").c_str());
    // Its hashes are wrong: the check stops at the first rather than play
    // a day.
    EXPECT_EQ(verdict(f).rfind("differs from the recording at tick 30: hash ", 0), 0u);
}

// ---------------------------------------------------------------- corpus

// The index names this program's own version "{version}", so that a new
// version number does not change the lines.
const std::string OWN_VERSION = "this Zelbrik (" ZELBRIK_VERSION ")";
// Only the checking program's version is replaced. The one after "recorded by Zelbrik" stands in
// the file's own bytes and stays as written.
const std::string ANY_VERSION = "this Zelbrik ({version})";

std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    // The search goes on behind the text just put in, so a replacement that contains from cannot
    // loop. from must not be empty.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Each entry is a file name, a tab and the line wanted. An index that cannot be opened gives an
// empty list, which the caller has to check for.
std::vector<std::pair<std::string, std::string>> read_index()
{
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream index(replay_dir + "/index.txt");
    std::string line;
    while (std::getline(index, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        // Without a tab the wanted line is empty, which no proper verdict matches, so the entry
        // fails instead of being passed over.
        std::string want = tab == std::string::npos ? "" : line.substr(tab + 1);
        out.emplace_back(line.substr(0, tab), replace_all(want, ANY_VERSION, OWN_VERSION));
    }
    return out;
}

// Writes the committed inputs again: the valid matches and the damage
// cases, each with the line it gives.
void write_fuzzer_inputs()
{
    std::ofstream index(replay_dir + "/index.txt");
    index << "# The replay fuzzer's inputs and the line each gives (\"{version}\" is the\n"
             "# checking program's own), written by tests/rules/replay_test.cpp:\n"
             "#   ZELBRIK_WRITE_REPLAYS=1 build/tests/zelbrik_rules_tests "
             "--gtest_filter=Replays.TheCommittedInputsGiveTheirLines\n";
    // The line comes from the check itself, so the index holds real hashes where the damage cases
    // say "{hash}".
    auto put = [&](const std::string &name, const Bytes &f) {
        std::string file = name + ".zbr";
        // The stream is a temporary and is closed when the statement ends. Binary mode keeps bytes
        // that look like line ends from being translated where the platform does that.
        std::ofstream(replay_dir + "/" + file, std::ios::binary)
            .write((const char *)f.data(), (std::streamsize)f.size());
        index << file << '\t' << replace_all(verdict(f), OWN_VERSION, ANY_VERSION) << '\n';
    };
    for (const Valid &v : VALID)
        put(v.name, encoded(record_match(v.script)));
    for (const Damage &d : damages()) {
        Bytes f = base_file(d.base);
        d.apply(&f);
        put(d.name, f);
    }
}

// The fuzzer's committed inputs still give the lines they were written
// with. A valid one that now differs means the simulation changed: raise
// SIMULATION_VERSION and write them again (ZELBRIK_WRITE_REPLAYS=1).
TEST_F(Replays, TheCommittedInputsGiveTheirLines)
{
    // Writing does not end the test: the new files are read back and checked like committed ones.
    if (std::getenv("ZELBRIK_WRITE_REPLAYS"))
        write_fuzzer_inputs();
    auto index = read_index();
    ASSERT_FALSE(index.empty()) << "no index in " << replay_dir;
    size_t valid = 0;
    for (const auto &e : index) {
        SCOPED_TRACE(e.first);
        std::string got = verdict(read_bytes(replay_dir + "/" + e.first));
        EXPECT_EQ(got, e.second);
        valid += got.rfind("ok: ", 0) == 0;
    }
    // Comparing line by line would miss a valid match gone from the index, or a damaged file that
    // was written down as ok; the count shows both.
    EXPECT_EQ(valid, sizeof VALID / sizeof VALID[0]);
}

}  // namespace
