// The replay theatre (theatre.h): the keys of a shown replay, its pace,
// and the overlay.
#include "theatre.h"

#include "zelbrik.h"

#include "input.h"
#include "seek.h"

#include <cstdio>
#include <ctime>

// The speeds in quarters of a tick per tick: x1/4 to x8.
static const int SPEED_QUARTERS[] = {1, 2, 4, 8, 16, 32};
static const char *const SPEED_NAMES[] = {"x1/4", "x1/2", "x1", "x2", "x4", "x8"};
enum { NUM_SPEEDS = 6, NORMAL_SPEED = 2, LOUDEST_SPEED = 3 };

// The seeks, in ticks; the overlay stays up this many ticks after a key.
enum { SHORT_SEEK = 5 * 30, LONG_SEEK = 30 * 30, OVERLAY_TICKS = 3 * 30 };

// The buttons the theatre answers, each acted on as it goes down.
static const int KEYS[] = {BUTTON_SPACE, BUTTON_RIGHT,  BUTTON_LEFT, BUTTON_PAGE_UP,
                           BUTTON_PAGE_DOWN, BUTTON_UP, BUTTON_DOWN, BUTTON_PERIOD,
                           BUTTON_HOME,  BUTTON_ESCAPE};
enum { NUM_KEYS = sizeof KEYS / sizeof KEYS[0] };

static struct {
    const Replay *r;
    Replay_Index index;
    int paused;
    int speed;       // into SPEED_QUARTERS
    int quarters;    // a tick's parts owed at this speed
    int overlay;     // ticks the overlay stays up; 0: down
    int redraw;
    int sought;
    int held[NUM_KEYS];
} th;

void start_theatre(Match *m, const Replay *r)
{
    th.r = r;
    char why[200];
    // A replay that parts from its recording is sought through up to there;
    // the shown match says where when it gets there.
    index_replay(&th.index, m, r, why, sizeof why);
    th.paused = 0;
    th.speed = NORMAL_SPEED;
    th.quarters = 0;
    th.overlay = OVERLAY_TICKS;
    th.redraw = th.sought = 0;
    for (int i = 0; i < NUM_KEYS; i++)
        th.held[i] = button_held(KEYS[i]);
}

int theatre_ticks_due(void)
{
    if (th.overlay > 0 && --th.overlay == 0)
        th.redraw = 1;
    if (th.paused)
        return 0;
    th.quarters += SPEED_QUARTERS[th.speed];
    int due = th.quarters / 4;
    th.quarters %= 4;
    return due;
}

// To tick t, never past the last one: the replay comes to its end by
// playing it.
static void seek_to(Match *m, long *at, long t)
{
    long last = (long)th.r->ticks.size() - 1;
    if (t > last)
        t = last;
    *at = seek_replay(&th.index, m, th.r, *at, t);
    th.quarters = 0;
    th.sought = 1;
}

int read_theatre_keys(Match *m, long *at)
{
    int answer = THEATRE_STAY;
    for (int i = 0; i < NUM_KEYS; i++) {
        int held = button_held(KEYS[i]);
        int pressed = held && !th.held[i];
        th.held[i] = held;
        if (!pressed)
            continue;
        switch (KEYS[i]) {
        case BUTTON_SPACE: th.paused = !th.paused; th.quarters = 0; break;
        case BUTTON_RIGHT: seek_to(m, at, *at + SHORT_SEEK); break;
        case BUTTON_LEFT: seek_to(m, at, *at - SHORT_SEEK); break;
        case BUTTON_PAGE_UP: seek_to(m, at, *at + LONG_SEEK); break;
        case BUTTON_PAGE_DOWN: seek_to(m, at, *at - LONG_SEEK); break;
        case BUTTON_HOME: seek_to(m, at, 0); break;
        case BUTTON_UP: th.speed += th.speed < NUM_SPEEDS - 1; break;
        case BUTTON_DOWN: th.speed -= th.speed > 0; break;
        case BUTTON_PERIOD:
            if (th.paused)
                answer = THEATRE_STEP;
            break;
        case BUTTON_ESCAPE: return THEATRE_LEAVE;
        }
        th.overlay = OVERLAY_TICKS;
        th.redraw = 1;
    }
    return answer;
}

int theatre_muted(void)
{
    return th.speed > LOUDEST_SPEED;
}

int theatre_paused(void)
{
    return th.paused;
}

int take_theatre_redraw(void)
{
    int r = th.redraw;
    th.redraw = 0;
    return r;
}

int take_theatre_seek(void)
{
    int s = th.sought;
    th.sought = 0;
    return s;
}

// ---------------------------------------------------------------- the overlay

static void format_time(char *text, size_t size, long ticks)
{
    long s = ticks / 30;
    std::snprintf(text, size, "%ld:%02ld", s / 60, s % 60);
}

// Who won, as the end of the recording says, and how it ended when not
// by the end sequence running its course.
static void describe_result(char *text, size_t size)
{
    const Replay *r = th.r;
    int decided = r->lives[0] < 0 || r->lives[1] < 0;
    const char *winner = r->lives[0] < 0 ? "right" : "left";
    if (r->ending == MATCH_DECIDED)
        std::snprintf(text, size, "%s side won", winner);
    else if (decided)
        std::snprintf(text, size, "%s side won, %s", winner, ending_name(r->ending));
    else
        std::snprintf(text, size, "%s", ending_name(r->ending));
}

void draw_theatre(BITMAP *b, long at)
{
    if (th.overlay == 0)
        return;
    const Replay *r = th.r;
    long count = (long)r->ticks.size();
    enum { TOP = 148, LEFT = 8, RIGHT = SCREEN_WIDTH - 9, LINE = 10 };
    rectfill(b, 0, TOP, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, PAL_BLACK);
    hline(b, 0, TOP, SCREEN_WIDTH - 1, PAL_WHITE);

    char now[32], length[32];
    format_time(now, sizeof now, at);
    format_time(length, sizeof length, count);
    textprintf_ex(b, font, LEFT, TOP + 4, PAL_WHITE, -1, "REPLAY %s / %s  %s%s", now, length,
                  SPEED_NAMES[th.speed], th.paused ? "  paused" : "");

    int bar_top = TOP + 14;
    rect(b, LEFT, bar_top, RIGHT, bar_top + 4, PAL_TEXT);
    long span = RIGHT - LEFT - 2;
    long filled = count > 0 ? span * at / count : 0;
    if (filled > 0)
        rectfill(b, LEFT + 1, bar_top + 1, LEFT + (int)filled, bar_top + 3, PAL_WHITE);

    textprintf_ex(b, font, LEFT, TOP + 22, PAL_TEXT, -1, "%s: %s v %s",
                  r->mode == 1 ? "one player" : "two players", player_name(r->players[0]),
                  player_name(r->players[1]));
    char date[40] = "date not known";
    if (r->date != 0) {
        time_t t = (time_t)r->date;
        struct tm local;
        if (localtime_r(&t, &local))
            std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    }
    textprintf_ex(b, font, LEFT, TOP + 22 + LINE, PAL_TEXT, -1, "%s", date);
    char result[80];
    describe_result(result, sizeof result);
    textprintf_ex(b, font, LEFT, TOP + 22 + 2 * LINE, PAL_TEXT, -1, "%s", result);
}
