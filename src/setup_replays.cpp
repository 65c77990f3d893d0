// Setup's Replays page: the matches in replays/ (the last ones and those
// kept for good), newest first, each with its date, mode, winner, lives
// and length. A match chosen can be watched in the theatre, kept for good
// (renamed out of the last matches' names, so that it is never removed to
// make room) or deleted.
#include "setup.h"

#include "replay_file.h"
#include "input.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

static const char *const DIRECTORY = REPLAYS_DIR;

struct Listed_Match {
    std::string name;
    int64_t date;   // the match's own, 0 where the file has none
    char line[64];  // what its row says
};

static std::vector<Listed_Match> listed;
static int chosen = -1;  // the match whose actions are shown, or -1

enum { DO_WATCH, DO_KEEP, DO_DELETE, DO_LIST, NUM_DOINGS };

// "12-19 21:40 2P Left won 4:0 1:23" from the replay's own record.
static void describe(const Replay *r, const std::string &name, char *line, size_t size)
{
    char when[16] = "--";
    if (r->date) {
        time_t t = (time_t)r->date;
        struct tm local;
        localtime_r(&t, &local);
        std::strftime(when, sizeof when, "%m-%d %H:%M", &local);
    }
    const char *winner;
    switch (r->ending) {
    case MATCH_DECIDED:
        winner = r->lives[0] < 0 ? (r->mode == 1 ? "CPU won" : "Right won") : "Left won";
        break;
    case MATCH_LEFT: winner = "left"; break;
    case MATCH_LOST: winner = "lost"; break;
    default: winner = "stopped"; break;
    }
    long seconds = (long)r->ticks.size() / 30;
    std::snprintf(line, size, "%s %dP %s %d:%d %ld:%02ld%s", when, r->mode, winner,
                  std::max(r->lives[0], 0), std::max(r->lives[1], 0), seconds / 60, seconds % 60,
                  kept_for_good(name) ? " kept" : "");
}

static void list_matches(void)
{
    listed.clear();
    std::vector<std::string> names;
    if (DIR *d = opendir(DIRECTORY)) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".zbr") == 0)
                names.push_back(n);
        }
        closedir(d);
    }
    static Replay r;
    for (const std::string &n : names) {
        Listed_Match m;
        m.name = n;
        if (load_replay((std::string(DIRECTORY) + "/" + n).c_str(), &r) != NULL)
            continue;
        m.date = r.date;
        describe(&r, n, m.line, sizeof m.line);
        listed.push_back(m);
    }
    // Newest first, by the matches' own dates (an out-of-step file's name
    // has none), then by the date and time in the names.
    auto stamp = [](const std::string &n) { return n.substr(n.find('-') + 1); };
    std::sort(listed.begin(), listed.end(), [&](const Listed_Match &a, const Listed_Match &b) {
        if (a.date != b.date)
            return a.date > b.date;
        return stamp(a.name) > stamp(b.name);
    });
}

static void enter_replays(void)
{
    chosen = -1;
    list_matches();
    if (listed.empty())
        say_in_setup("No matches are kept in replays/ yet.", PAL_WHITE);
}

static int replays_rows(void)
{
    return chosen >= 0 ? NUM_DOINGS : (int)listed.size();
}

static int is_for_good(int i)
{
    return kept_for_good(listed[i].name);
}

static void replays_row_text(int r, char *text, int size)
{
    if (chosen < 0) {
        std::snprintf(text, size, "%s", listed[r].line);
        return;
    }
    static const char *const DOINGS[NUM_DOINGS] = {"Watch", "Keep for good", "Delete", "The list"};
    std::snprintf(text, size, "%s", r == DO_KEEP && is_for_good(chosen) ? "Kept for good" : DOINGS[r]);
}

// The watched match, and the screen setup comes back to after it.
static Replay watched;
static Match watched_match;
static BITMAP *watch_buffer1, *watch_buffer2;

static void watched_over(int ending, const char *why)
{
    (void)ending;
    (void)why;
    return_to_setup(&setup_replays_page);
}

static void watch(const std::string &path)
{
    const char *why = load_replay(path.c_str(), &watched);
    if (why) {
        say_in_setup(why, PAL_WARNING);
        return;
    }
    if (!watch_buffer1) {
        watch_buffer1 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        watch_buffer2 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    clear_keys();
    setup_replay_match(&watched_match, &watched);
    begin_match();
    start_replay_match(&watched_match, &watched, watch_buffer1, watch_buffer2, watched_over);
}

static void replays_act(int r, int action)
{
    if (action != SETUP_CHOOSE)
        return;
    if (chosen < 0) {
        chosen = r;
        put_setup_cursor(DO_WATCH);
        say_in_setup(listed[r].line, PAL_TEXT);
        return;
    }
    std::string path = std::string(DIRECTORY) + "/" + listed[chosen].name;
    switch (r) {
    case DO_WATCH:
        watch(path);
        return;
    case DO_KEEP: {
        if (is_for_good(chosen))
            break;
        if (keep_for_good(DIRECTORY, listed[chosen].name) != 0) {
            say_in_setup("That match could not be kept.", PAL_WARNING);
            return;
        }
        say_in_setup("Kept for good: it is never removed to make room.", PAL_WHITE);
        break;
    }
    case DO_DELETE:
        if (unlink(path.c_str()) != 0) {
            say_in_setup("That match could not be deleted.", PAL_WARNING);
            return;
        }
        say_in_setup("Deleted.", PAL_WHITE);
        break;
    default:
        break;
    }
    put_setup_cursor(chosen < (int)listed.size() - 1 ? chosen : 0);
    chosen = -1;
    list_matches();
}

const Setup_Page setup_replays_page = {
    "Replays", enter_replays, replays_rows, replays_row_text, replays_act, NULL, NULL,
};
