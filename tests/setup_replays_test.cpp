// Setup's Replays page against the files in replays/: 52 matches kept the
// way the game keeps them, one of them kept for good on the way.
#include "test_support.h"
#include "replay_file.h"
#include "scripted_match.h"
#include "setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

// The name a match of that date has in replays/ (the time zone is UTC).
static std::string stamp_of(int64_t date)
{
    time_t t = (time_t)date;
    struct tm utc;
    gmtime_r(&t, &utc);
    char s[32];
    std::strftime(s, sizeof s, "%Y-%m-%d-%H%M%S", &utc);
    return s;
}

// The page's rows, Back aside.
static std::vector<std::string> page_rows(void)
{
    std::vector<std::string> rows;
    setup_replays_page.enter();
    for (int r = 0; r < setup_replays_page.rows(); r++) {
        char text[80];
        setup_replays_page.row_text(r, text, sizeof text);
        rows.push_back(text);
    }
    return rows;
}

// Two kinds of match, taking turns: a one-player match the computer wins
// against an idle player, and two players leaving by the prompt. Each is
// dated 2 h 1 min 1 s after the one before, across days. The 21st is kept
// for good just after it is kept, and the oldest goes to make room: the
// page lists the other 50 and the one kept for good, newest first, each
// with its date and time, mode, winner, lives and length.
class SetupReplays : public ::testing::Test {
protected:
    // In a directory of its own, as the game runs in its home; UTC.
    void SetUp() override
    {
        reset_game_globals();
        dir = make_test_dir("setup-replays");
        ASSERT_NE(getcwd(was, sizeof was), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
        EXPECT_EQ(chdir(was), 0);
        remove_test_dir(dir);
    }
    std::string dir;
    char was[4096];
};

TEST_F(SetupReplays, ListsTheLastFiftyAndTheKeptNewestFirst)
{
    Replay decided = record_match(SMALL_DECIDED);
    Replay left = record_match(SMALL_LEFT);
    // What each kind's row says after its date.
    const char *const said[2] = {"1P CPU won 0:4 0:26", "2P left 4:4 0:06"};
    ASSERT_EQ(decided.ticks.size(), 803u);  // 26.8 s
    ASSERT_EQ(left.ticks.size(), 180u);

    const int64_t start = 1767225600 + 86400 * 30;  // 2026-01-31 00:00 UTC
    const int KEPT = 20;
    std::vector<std::string> want;
    for (int i = 0; i < 52; i++) {
        Replay *r = i % 2 ? &left : &decided;
        r->date = start + 7261 * i;
        ASSERT_EQ(keep_in_replays(REPLAYS_DIR, r, 50), 0);
        if (i == KEPT) {
            ASSERT_EQ(keep_for_good(REPLAYS_DIR, "match-" + stamp_of(r->date) + ".zbr"), 0);
        }
        if (i == 0)
            continue;  // made room for the 52nd
        time_t t = (time_t)r->date;
        struct tm utc;
        gmtime_r(&t, &utc);
        char line[80], when[16];
        std::strftime(when, sizeof when, "%m-%d %H:%M", &utc);
        std::snprintf(line, sizeof line, "%s %s%s", when, said[i % 2], i == KEPT ? " kept" : "");
        want.insert(want.begin(), line);
    }
    std::vector<std::string> rows = page_rows();
    ASSERT_EQ(rows.size(), 51u);
    EXPECT_EQ(rows.front(), "02-04 06:51 2P left 4:4 0:06");
    EXPECT_EQ(rows, want);
}

// An out-of-step file's name carries no date: it is listed by the match's
// own, among the others.
TEST_F(SetupReplays, AnOutOfStepFileIsListedByItsMatchsDate)
{
    Replay left = record_match(SMALL_LEFT);
    const int64_t start = 1767225600;  // 2026-01-01 00:00 UTC
    for (int i = 0; i < 3; i++) {
        left.date = start + 3600 * i;
        ASSERT_EQ(keep_in_replays(REPLAYS_DIR, &left, 50), 0);
    }
    left.date = start + 1800;
    ASSERT_EQ(save_replay((std::string(REPLAYS_DIR) + "/out-of-step-host.zbr").c_str(), &left), 0);
    std::vector<std::string> rows = page_rows();
    ASSERT_EQ(rows.size(), 4u);
    const char *const when[] = {"01-01 02:00", "01-01 01:00", "01-01 00:30", "01-01 00:00"};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(rows[i].substr(0, 11), when[i]) << rows[i];
}
