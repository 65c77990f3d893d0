// Seeking in a replay and the sync test, on the golden replays: a seek
// from anywhere to anywhere lands on the state that playing straight to
// that tick reaches, hears nothing, and the match plays on from it to the
// recorded end; every golden replay passes the sync test, and a replay
// that parts from its recording is indexed and tested up to where it does.
#include "rules_support.h"
#include "seek.h"

#include "nongamestate.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

namespace {

const std::string golden_dir = ZELBRIK_GOLDEN_DIR;

Replay load_golden(const std::string &name)
{
    std::vector<unsigned char> bytes = read_bytes(golden_dir + "/" + name);
    Replay r;
    const char *why = decode_replay(bytes.data(), bytes.size(), &r);
    EXPECT_EQ(why, nullptr) << name << ": " << why;
    return r;
}

std::vector<std::string> golden_names(void)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(golden_dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".zbr") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// The hash after each number of ticks, 0 to all of them, played straight.
std::vector<uint64_t> straight_hashes(const Replay &r)
{
    Match m;
    setup_replay_match(&m, &r);
    std::vector<uint64_t> h{hash_state(&m)};
    char why[200];
    for (long t = 0; t < (long)r.ticks.size(); t++) {
        EXPECT_GE(play_replay_tick(&m, &r, t, why, sizeof why), 0) << why;
        events.count = 0;
        h.push_back(hash_state(&m));
    }
    return h;
}

class Seek_Test : public ::testing::Test {
protected:
    void SetUp() override { reset_rules_state(); }
};

TEST_F(Seek_Test, LandsWhereStraightPlayGoesFromAnywhere)
{
    // The longest golden match: its end sequence starts near tick 5500.
    Replay r = load_golden("one-player-won-by-rocket.zbr");
    const long n = (long)r.ticks.size();
    std::vector<uint64_t> want = straight_hashes(r);
    Match m;
    Replay_Index x;
    char why[200];
    ASSERT_EQ(index_replay(&x, &m, &r, why, sizeof why), 0) << why;
    EXPECT_EQ(x.playable, n);
    EXPECT_EQ((long)x.states.size(), (n + SEEK_EVERY - 1) / SEEK_EVERY);
    EXPECT_EQ(hash_state(&m), want[0]) << "the index leaves the match at its start";

    struct Case {
        long from, to, lands;
    } cases[] = {
        {0, 0, 0},          {0, 1, 1},          {0, 29, 29},       {0, 30, 30},
        {0, 31, 31},        {10, 40, 40},       {10, 41, 41},      {40, 10, 10},
        {0, 3001, 3001},    {3001, 3000, 3000}, {3001, 2999, 2999}, {3001, 3150, 3150},
        {0, 5990, 5990},    {5990, 150, 150},   {0, n - 1, n - 1}, {0, n, n},
        {0, n + 500, n},    {4000, -150, 0},    {n, 5999, 5999},
    };
    // Each seek starts where the one before left the match.
    long at = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        at = seek_replay(&x, &m, &r, at, c.from);
        ASSERT_EQ(at, c.from);
        ASSERT_EQ(hash_state(&m), want[at]);
        at = seek_replay(&x, &m, &r, at, c.to);
        EXPECT_EQ(at, c.lands);
        EXPECT_EQ(hash_state(&m), want[at]);
        EXPECT_EQ(events.count, 0) << "a skipped tick is not heard";
    }

    // From a seek the match plays on to its recorded end.
    at = seek_replay(&x, &m, &r, at, 4321);
    int rc = 0;
    while (rc == 0 && at < n) {
        rc = play_replay_tick(&m, &r, at++, why, sizeof why);
        events.count = 0;
    }
    EXPECT_EQ(rc, 1) << why;
    EXPECT_EQ(finish_replay(&m, &r, why, sizeof why), 1) << why;
}

TEST_F(Seek_Test, EveryGoldenReplayPassesTheSyncTest)
{
    std::vector<std::string> names = golden_names();
    ASSERT_GE(names.size(), 6u);
    for (const std::string &name : names) {
        Replay r = load_golden(name);
        for (int depth : {1, (int)SYNC_TEST_DEPTH}) {
            char line[256];
            EXPECT_EQ(sync_test_replay(&r, depth, line, sizeof line), 0) << name << ": " << line;
            EXPECT_STREQ(line, "ok") << name;
        }
    }
}

// A hash changed in the file: the index stops before the tick it follows,
// seeks go no further, and the sync test names the tick.
TEST_F(Seek_Test, AReplayThatPartsFromItsRecordingStopsThere)
{
    Replay r = load_golden("two-player.zbr");
    r.hashes[9] ^= 1;  // after tick 300
    Match m;
    Replay_Index x;
    char why[200];
    EXPECT_EQ(index_replay(&x, &m, &r, why, sizeof why), -1);
    EXPECT_NE(std::string(why).find("tick 300"), std::string::npos) << why;
    EXPECT_EQ(x.playable, 299);
    EXPECT_EQ(seek_replay(&x, &m, &r, 0, 2000), 299);
    char line[256];
    EXPECT_EQ(sync_test_replay(&r, SYNC_TEST_DEPTH, line, sizeof line), 1);
    EXPECT_NE(std::string(line).find("tick 300"), std::string::npos) << line;
}

}  // namespace
