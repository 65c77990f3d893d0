// Watchers: a host sends each of them the match's final records (the
// replay's own bytes) in reliable datagrams, a few a second and never
// more than about 600 bytes a second; nothing a watcher sends reaches the
// match, and the host never waits for one. A watcher plays the records
// unseen until it is half a second behind the newest, then shows the
// match from there at the players' pace.
#include "watch.h"

#include "zelbrik.h"

#include "datafile.h"
#include "step.h"
#include "watchfeed.h"

#include "counters.h"
#include "version.h"
#include "display.h"
#include "input.h"
#include "meeting.h"
#include "net.h"
#include "shutdown.h"
#include "window.h"

#include <cstdio>
#include <cstring>

// The host sends a watcher one datagram of up to NET_WATCH_TICKS records
// this often, while the last is acknowledged: 6 a second, so a watcher
// that came late catches up at about 9 times the match's pace.
static const int FEED_EVERY_MS = 160;
// After the match, the host waits this long for its watchers to hold all.
static const int FINISH_MS = 1500;
// At most this many datagrams then: fewer than a watcher takes in a second.
static const int FINISH_MOST = 60;
// Ticks a watcher stays behind the newest record it holds (with the
// players' delay and the feed's, about half a second behind them); one
// further behind than CATCH_UP ticks plays unseen until it is back there.
static const long BEHIND = 10;
static const long CATCH_UP = 30;
// A watcher's note that it only watches, for the first seconds shown.
static const int NOTE_MS = 3000;

const char *refusal_line(int refusal)
{
    return refusal == REFUSE_PLAYING ? "A match is already being played here"
                                     : "This match has all the watchers it takes (8)";
}

// ---------------------------------------------------------------- host

int count_watchers(void)
{
    int n = 0;
    for (int i = 0; i < NET_MAX_WATCHERS; i++)
        n += net_watchers[i].in_use;
    return n;
}

void feed_watchers(const Replay *rec)
{
    long now = net_clock_ms();
    for (int i = 0; i < NET_MAX_WATCHERS; i++) {
        Net_Watcher *w = &net_watchers[i];
        if (!w->in_use || now < w->next_ms || net_watcher_busy(i))
            continue;
        Net_Packet p;
        if (!next_watch_ticks(rec->ticks, w->sent, &p))
            continue;
        net_send_watcher(i, &p);
        w->sent += p.count;
        w->next_ms = now + FEED_EVERY_MS;
    }
}

void finish_watchers(const Replay *rec)
{
    int any = 0;
    for (int i = 0; i < NET_MAX_WATCHERS; i++) {
        Net_Watcher *w = &net_watchers[i];
        if (!w->in_use)
            continue;
        any = 1;
        Net_Packet p;
        int sent = 0;
        while (sent < FINISH_MOST && next_watch_ticks(rec->ticks, w->sent, &p)) {
            net_send_watcher(i, &p);
            w->sent += p.count;
            sent++;
        }
        // One too far behind for that is let go without the end: its
        // replay stops where its records do.
        if (w->sent < (long)rec->ticks.size())
            continue;
        Net_Packet end{};
        end.kind = PACKET_END;
        end.tick = (uint32_t)rec->ticks.size();
        end.ending = rec->ending ? rec->ending : MATCH_LOST;
        net_send_watcher(i, &end);
    }
    if (any)
        net_flush_watchers(FINISH_MS);
}

// ---------------------------------------------------------------- watcher

// Ends the link, the meeting's first (a relayed watcher's session ends with it).
static void leave_link(int wait_ms)
{
    meeting_leave();
    net_close(wait_ms);
}

// A watcher by code meets the host through the server, as a guest does,
// without taking the guest's place.
static void open_watch_link(const Net_Setup *n, BITMAP *b, char *where, size_t size)
{
    char why[120];
    if (n->failure)
        refuse(b, n->failure);
    if (!n->code[0]) {
        if (net_connect(n->address, n->port, why, sizeof why) != 0)
            refuse(b, why);
        std::snprintf(where, size, "%.60s port %d", n->address, n->port);
        return;
    }
    if (net_open(0, 2, why, sizeof why) != 0)
        refuse(b, why);
    if (meeting_watch(n->server, n->server_port, n->code, n->no_relay) != 0)
        refuse(b, meeting.why);
    std::snprintf(where, size, "%s through %.60s", n->code, n->server);
}

// The waiting screen until the host's hello: 1 with it in *theirs, 0 on
// Escape. A refusal or a hello that cannot be watched ends the run.
static int wait_for_host(const Net_Setup *n, BITMAP *b, const Net_Packet *mine, Net_Packet *theirs)
{
    char why[120], where[80];
    open_watch_link(n, b, where, sizeof where);
    seed_random(&rng, (unsigned)session_rand());
    rand_stars();
    clear_keys();
    int connected = 0;
    long started = net_clock_ms();
    for (;;) {
        // By code, a host that cannot be reached is given up as a guest's
        // is; by address, the watcher knocks until a host comes.
        long left = (CONNECT_GIVE_UP_MS - (net_clock_ms() - started) + 999) / 1000;
        char countdown[40];
        std::snprintf(countdown, sizeof countdown, "giving up in %ld s", left > 0 ? left : 0);
        bool bounded = n->code[0] && !connected;
        const char *lines[] = {"Watching the match at", where, NULL,
                               connected ? "waiting for the host" : "waiting for a host there",
                               bounded ? countdown : NULL, NULL, "Escape cancels"};
        draw_lines(b, lines, 7);
        if (button_pressed(BUTTON_ESCAPE) || close_requested()) {
            take_close_request();
            clear_keys();
            leave_link(200);
            return 0;
        }
        meeting_tick(connected, 0);
        if (meeting.stage == MEET_FAILED)
            refuse(b, meeting.why);
        if (bounded && net_clock_ms() - started > CONNECT_GIVE_UP_MS)
            give_up(n, b);
        Net_Packet p;
        Net_Event e;
        while ((e = net_poll(&p)) != NET_NOTHING) {
            if (e == NET_CONNECTED) {
                connected = 1;
                meeting_tick(connected, 0);
                Net_Address link;
                char text[24];
                if (meeting.relayed)
                    std::printf("Path: relayed through %s\n", meeting.server_name);
                else if (n->code[0] && net_link_address(&link) == 0) {
                    net_address_text(&link, text, sizeof text);
                    std::printf("Path: direct with %s\n", text);
                }
                net_send(mine);
            } else if (e == NET_GONE && n->code[0]) {
                refuse(b, "The connection was lost before the match");
            } else if (e == NET_GONE) {
                // No host yet: knock again until one comes.
                connected = 0;
                net_close(0);
                if (net_connect(n->address, n->port, why, sizeof why) != 0)
                    refuse(b, why);
            } else if (p.kind == PACKET_REFUSE) {
                refuse(b, refusal_line(p.refusal));
            } else if (p.kind == PACKET_HELLO) {
                *theirs = p;
                char line[80];
                const char *bad = compare_hello(mine, theirs, line, sizeof line);
                if (bad)
                    refuse(b, bad);
                return 1;
            }
        }
        rest(10);
    }
}

static void show_watched_frame(Match *m, BITMAP *buffer1, BITMAP *buffer2, long shown_since)
{
    compose_frame(m, buffer1, buffer2);
    blit(buffer2, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (net_clock_ms() - shown_since < NOTE_MS)
        textout_centre_ex(screen, font, "watching", 160, 188, 255, 0);
    present_screen();
    play_rocket_flights();
}

// The result, for the last picture.
static void result_line(const Replay *rec, char *line, size_t size)
{
    int host_won = rec->lives[0] > rec->lives[1];
    int lives = rec->lives[host_won ? 0 : 1];
    if (rec->ending == MATCH_DECIDED)
        std::snprintf(line, size, "The %s won, with %d %s left", host_won ? "host" : "guest", lives,
                      lives == 1 ? "life" : "lives");
    else
        std::snprintf(line, size, "The match was %s", ending_name(rec->ending));
}

// What the link brought: the host's records into f, or that it went.
static void take_feed(Watch_Feed *f, int *gone)
{
    Net_Packet p;
    Net_Event e;
    while (!*gone && (e = net_poll(&p)) != NET_NOTHING) {
        if (e == NET_GONE)
            *gone = 1;
        else if (e == NET_PACKET)
            take_watch_packet(f, &p);
    }
}

int run_watch(const Net_Setup *n, BITMAP *buffer1, BITMAP *buffer2, Replay *rec)
{
    Net_Packet mine, theirs;
    std::memset(&mine, 0, sizeof mine);
    mine.kind = PACKET_WATCH;
    std::snprintf(mine.program, sizeof mine.program, "%s", ZELBRIK_VERSION);
    mine.simulation = SIMULATION_VERSION;
    mine.datafile = hash_datafile(gfx);
    if (!wait_for_host(n, buffer2, &mine, &theirs))
        return 0;
    long since = net_clock_ms();
    static Watch_Feed feed;
    start_watch_feed(&feed);
    int over = 0, gone = 0, left = 0;
    // Until the first records, the stars drift: the match's stream is
    // not in use yet.
    const char *waiting[] = {"Watching: the match has not begun", NULL, "Escape leaves"};
    while (!gone && (long)feed.ticks.size() < BEHIND && feed.end < 0) {
        draw_lines(buffer2, waiting, 3);
        if (button_pressed(BUTTON_ESCAPE) || close_requested()) {
            take_close_request();
            clear_keys();
            leave_link(0);
            return 0;
        }
        meeting_tick(1, 0);
        take_feed(&feed, &gone);
        rest(10);
    }
    if (gone && feed.ticks.empty()) {
        leave_link(0);
        show_message(buffer2, "The host went before the match began");
        return 0;
    }
    Match m;
    setup_match(&m, 1, theirs.seed);
    begin_match();
    start_replay(rec, game_mode, theirs.seed);
    rec->date = theirs.date;
    rec->players[0] = PLAYER_HOST;
    rec->players[1] = PLAYER_GUEST;
    long run = 0;
    int buffering = 1;
    long shown_since = net_clock_ms();
    int shown_tick = -1;
    while (!over && !left) {
        meeting_tick(1, 0);
        take_feed(&feed, &gone);
        long have = (long)feed.ticks.size();
        // The host went without telling the end: what came is the match.
        if (gone && feed.end < 0) {
            feed.end = have;
            feed.ending = MATCH_LOST;
        }
        // A watcher that lost records (the host went first) ends where they end.
        long until = feed.end >= 0 && feed.end < have ? feed.end : have;
        if (until - run > CATCH_UP && feed.end < 0) {
            // Far behind (come late, or stalled): unseen and unheard.
            while (!over && until - run > BEHIND) {
                Tick_Input in;
                unpack_tick(feed.ticks[run], &in);
                over = step_match(&m, &in, NULL);
                record_tick(rec, &in, &m);
                run++;
            }
            events.count = 0;
        }
        // Run dry, it waits until it is as far behind as it means to be.
        if (run >= until)
            buffering = 1;
        else if (until - run >= BEHIND || feed.end >= 0)
            buffering = 0;
        if (gspeed < aspeed) {
            gspeed++;
            if (!buffering && run < until && !over) {
                Tick_Input in;
                unpack_tick(feed.ticks[run], &in);
                over = step_match(&m, &in, NULL);
                record_tick(rec, &in, &m);
                run++;
                play_events();
            }
            if (feed.end >= 0 && run >= until)
                over = 1;
            count_tick();
            continue;
        }
        if (gspeed != shown_tick || game_mode == 3) {
            show_watched_frame(&m, buffer1, buffer2, shown_since);
            shown_tick = gspeed;
        }
        if (button_pressed(BUTTON_ESCAPE) || close_requested()) {
            take_close_request();
            left = 1;
        }
        wait_display_still(&aspeed, 2000000);
    }
    // The host cut the match back to the ticks both players hold: so is
    // this replay.
    if (feed.end >= 0 && run > feed.end) {
        cut_replay(rec, &m, feed.end);
        run = feed.end;
    }
    // For the benchmarks: what watching cost, from the host's hello on.
    std::printf("Watching: %.1f s, %ld bytes received, %ld sent, %ld datagrams, %ld ticks\n",
                (net_clock_ms() - since) / 1000.0, net_bytes_received(), net_bytes_sent(), net_datagrams(), run);
    int ending = MATCH_LOST;
    if (left)
        ending = MATCH_LEFT;
    else if (feed.end >= 0 && run >= feed.end)
        ending = feed.ending;
    else if (over && feed.end < 0)
        ending = MATCH_DECIDED;
    m.loss_tested = 0;
    end_replay(rec, ending, &m);
    events.count = 0;
    leave_link(0);
    if (!left) {
        char line[80];
        result_line(rec, line, sizeof line);
        show_message(buffer2, line);
    }
    close_match();
    return 1;
}
