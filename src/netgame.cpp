// A match between two machines: the waiting and connecting screen, the
// handshake, the paced loop that keeps the two simulations in step (sync.cpp
// does the stepping), and how such a match ends on both sides.
#include "netgame.h"

#include "zelbrik.h"

#include "delay.h"
#include "netsight.h"

#include "cmdline.h"
#include "counters.h"
#include "display.h"
#include "input.h"
#include "net.h"
#include "settings.h"
#include "shutdown.h"
#include "window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>

// Ticks the other side's input may be guessed: 10 ticks, 333 ms, cover a
// 150 ms round trip with room for jitter and a few lost datagrams.
static const int GUESS_WINDOW = 10;
// Silence after which the other side is taken to be gone.
static const int SILENCE_MS = 5000;
// How long a closing message stays, and how long a finished match waits
// for the other side to hold every input of it.
static const int MESSAGE_MS = 2500;
static const int LINGER_MS = 3000;
// A lead of this many ticks over the other side makes this side hold back
// one tick in every HOLD_EVERY.
static const int LEAD_TO_HOLD = 2;
static const int HOLD_EVERY = 3;
// How often the match's loop looks at the link between ticks.
static const long long NET_LOOK_NS = 2000000;

Net_Stats net_stats;

// ---------------------------------------------------------------- screens

// The waiting screen: a drifting starfield under a few centred lines.
static void draw_lines(BITMAP *b, const char *const *lines, int n)
{
    clear(b);
    move_stars();
    draw_stars(b);
    int y = 100 - n * 6;
    for (int i = 0; i < n; i++)
        if (lines[i])
            textout_centre_ex(b, font, lines[i], 160, y + 12 * i, 255, -1);
    blit(b, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
}

// A line over the last picture of the match, for a while.
static void show_message(BITMAP *b, const char *text)
{
    std::fprintf(stderr, "Zelbrik: %s\n", text);
    long until = net_clock_ms() + MESSAGE_MS;
    while (net_clock_ms() < until) {
        blit(b, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        rectfill(screen, 0, 94, SCREEN_WIDTH - 1, 108, 0);
        textout_centre_ex(screen, font, text, 160, 97, 255, -1);
        present_screen();
    }
    clear_keys();
}

// ---------------------------------------------------------------- handshake

const char *read_join_address(const char *text, Net_Setup *n)
{
    n->host = 0;
    n->port = NET_DEFAULT_PORT;
    const char *colon = std::strrchr(text, ':');
    if (colon && std::strchr(text, ':') != colon)
        return "IPv6 addresses cannot be joined; give an IPv4 address or a name";
    size_t len = colon ? (size_t)(colon - text) : std::strlen(text);
    if (len == 0 || len >= sizeof n->address)
        return "give the host as HOST or HOST:PORT";
    if (colon) {
        char *end;
        long port = std::strtol(colon + 1, &end, 10);
        if (end == colon + 1 || *end || port < 1 || port > 65535)
            return "the port must be a whole number from 1 to 65535";
        n->port = (int)port;
    }
    std::memcpy(n->address, text, len);
    n->address[len] = 0;
    return NULL;
}

static void make_hello(Net_Packet *p, int host, unsigned seed)
{
    std::memset(p, 0, sizeof *p);
    p->kind = PACKET_HELLO;
    std::snprintf(p->program, sizeof p->program, "%s", ZELBRIK_VERSION);
    p->simulation = SIMULATION_VERSION;
    p->datafile = hash_datafile(gfx);
    p->seed = host ? seed : 0;
    p->mode = host ? 2 : 0;
    p->date = host ? (int64_t)time(NULL) : 0;
}

// NULL when the two can play together, else the one line that says why not.
const char *compare_hello(const Net_Packet *mine, const Net_Packet *theirs, char *line, size_t size)
{
    if (std::strcmp(mine->program, theirs->program) != 0)
        std::snprintf(line, size, "Versions differ: %s there, %s here", theirs->program, mine->program);
    else if (mine->simulation != theirs->simulation)
        std::snprintf(line, size, "Rules differ: %d there, %d here", theirs->simulation,
                      mine->simulation);
    else if (mine->datafile != theirs->datafile)
        std::snprintf(line, size, "The two zelbrik.dat files differ");
    else if (mine->mode == 0 && theirs->mode != 2)
        std::snprintf(line, size, "The other game is not hosting");
    else if (mine->mode != 0 && theirs->mode != 0)
        std::snprintf(line, size, "The other game is hosting too");
    else
        return NULL;
    return line;
}

[[noreturn]] static void refuse(BITMAP *b, const char *line)
{
    const char *lines[] = {line};
    long until = net_clock_ms() + MESSAGE_MS;
    while (net_clock_ms() < until)
        draw_lines(b, lines, 1);
    net_close(500);
    std::string text = std::string("Zelbrik: ") + line + "\n";
    end_game(END_FATAL, 1, stderr, text.c_str());
}

// Waits for the other player and the handshake. 1 with *hello_back the
// other side's hello when both agree; 0 when Escape cancelled.
static int meet(const Net_Setup *n, BITMAP *b, Net_Packet *mine, Net_Packet *theirs)
{
    char why[120], line[80], where[120];
    if (n->host) {
        if (net_listen(n->port, why, sizeof why) != 0)
            refuse(b, why);
        std::snprintf(line, sizeof line, "on port %d", n->port);
    } else {
        if (net_connect(n->address, n->port, why, sizeof why) != 0)
            refuse(b, why);
        std::snprintf(where, sizeof where, "%.60s port %d", n->address, n->port);
    }
    const char *waiting[] = {n->host ? "Waiting for the other player" : "Connecting to", n->host ? line : where,
                             NULL, "Escape cancels"};
    // The match's stream is not in use yet: it scatters the stars.
    seed_random(&rng, (unsigned)session_rand());
    rand_stars();
    clear_keys();
    int connected = 0;
    long since = 0;
    for (;;) {
        draw_lines(b, waiting, 4);
        if (button_held(BUTTON_ESCAPE) || close_requested()) {
            take_close_request();
            clear_keys();
            net_close(200);
            return 0;
        }
        Net_Packet p;
        Net_Event e;
        while ((e = net_poll(&p)) != NET_NOTHING) {
            if (e == NET_CONNECTED) {
                connected = 1;
                since = net_clock_ms();
                net_send(mine);
            } else if (e == NET_GONE) {
                connected = 0;
                // The host may not be up yet: the guest knocks again.
                if (!n->host) {
                    net_close(0);
                    if (net_connect(n->address, n->port, why, sizeof why) != 0)
                        refuse(b, why);
                }
            } else if (e == NET_PACKET && p.kind == PACKET_HELLO && connected) {
                *theirs = p;
                const char *bad = compare_hello(mine, theirs, line, sizeof line);
                if (bad)
                    refuse(b, bad);
                return 1;
            }
        }
        // A guest that never says hello is let go, and the next one awaited.
        if (connected && net_clock_ms() - since > SILENCE_MS) {
            net_close(0);
            if (n->host ? net_listen(n->port, why, sizeof why)
                        : net_connect(n->address, n->port, why, sizeof why))
                refuse(b, why);
            connected = 0;
        }
    }
}

// After the hellos: the host times the link and says the input delay, the
// guest echoes and waits for it. The waiting screen stays, drawn at its
// own pace while the link is looked at every millisecond, so that the
// round trips timed are the link's and not the picture's beat. The delay,
// -1 when the link went, or -2 when Escape was pressed.
static int agree_delay(const Net_Setup *n, BITMAP *b)
{
    static const char *const lines[] = {"Timing the link", NULL, NULL, "Escape cancels"};
    Delay_Talk d;
    int setting = settings.input_delay == SETTINGS_DELAY_AUTO ? DELAY_AUTO : settings.input_delay;
    start_delay_talk(&d, n->host, setting);
    long since = net_clock_ms();
    long drawn = 0;
    while (d.delay < 0 || (n->host && !d.told)) {
        long now = net_clock_ms();
        if (now - drawn >= 1000 / 70) {
            draw_lines(b, lines, 4);
            drawn = now;
        } else {
            rest(1);
        }
        if (button_held(BUTTON_ESCAPE) || close_requested()) {
            take_close_request();
            clear_keys();
            net_close(200);
            return -2;
        }
        Net_Packet p, reply;
        Net_Event e;
        while ((e = net_poll(&p)) != NET_NOTHING) {
            if (e == NET_GONE)
                return -1;
            if (e == NET_PACKET && delay_talk_receive(&d, net_clock_ms(), &p, &reply))
                net_send(&reply);
        }
        if (delay_talk_send(&d, net_clock_ms(), net_rtt_ms(), &p))
            net_send(&p);
        if (net_clock_ms() - since > SILENCE_MS)
            return -1;
    }
    int rtt = delay_talk_rtt(&d);
    if (n->host)
        std::fprintf(stderr, "Zelbrik: input delay %d ticks (%s, round trip %d ms)\n", d.delay,
                     d.setting == DELAY_AUTO ? "auto" : "set", rtt);
    else
        std::fprintf(stderr, "Zelbrik: input delay %d ticks (the host's)\n", d.delay);
    return d.delay;
}

// ---------------------------------------------------------------- match

static void show_net_frame(Match *m, BITMAP *buffer1, BITMAP *buffer2, const Sync *s, int asking)
{
    compose_frame(m, buffer1, buffer2);
    blit(buffer2, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    draw_net_sight(screen, s);
    if (asking)
        textprintf(screen, font, 75, 100, 255, "Really Quit? (Y/N)");
    present_screen();
    play_rocket_flights();
}

// The input this machine gives its paddle: either key set steers it.
static int local_input(void)
{
    int side[NUM_PLAYERS];
    sample_held_sides(side);
    return side[0] | side[1];
}

// Takes everything that arrived. Returns a Net_Result when the match is
// over for a reason from outside, else 0.
static int take_arrivals(Sync *s, Match *m, long *heard)
{
    Net_Packet p;
    Net_Event e;
    while ((e = net_poll(&p)) != NET_NOTHING) {
        if (e == NET_GONE) {
            return s->over ? NET_DECIDED : NET_LOST;
        }
        if (e != NET_PACKET)
            continue;
        *heard = net_clock_ms();
        if (p.kind == PACKET_INPUT)
            sync_receive(s, m, &p);
        else if (p.kind == PACKET_QUIT)
            return NET_OTHER_LEFT;
        else if (p.kind == PACKET_DESYNC)
            s->desync = s->desync ? s->desync : (long)p.tick;
    }
    if (s->desync)
        return NET_DESYNC;
    if (net_clock_ms() - *heard > SILENCE_MS)
        return NET_LOST;
    return 0;
}

int play_net_match(Match *m, BITMAP *buffer1, BITMAP *buffer2, Sync *s)
{
    long heard = net_clock_ms();
    long slot = 0;
    int asking = 0;
    int result = 0;
    long over_at = 0;
    int shown_tick = -1, shown_extra = 0;
    long shown_again = -1;
    net_stats = Net_Stats{};
    long started = net_clock_ms();
    start_net_sight(s);
    while (!result) {
        result = take_arrivals(s, m, &heard);
        if (result)
            break;
        update_net_sight(s);
        if (s->over) {
            // The other side may still lack some of this side's inputs.
            if (!over_at)
                over_at = net_clock_ms();
            if (s->acked >= s->over || net_clock_ms() - over_at > LINGER_MS)
                result = NET_DECIDED;
        }
        if (gspeed < aspeed) {
            gspeed++;
            slot++;
            if (sync_lead(s, net_rtt_ms()) >= LEAD_TO_HOLD && slot % HOLD_EVERY == 0)
                net_stats.held++;
            else if (sync_can_step(s))
                sync_step(s, m, local_input());
            else
                net_stats.stalled++;
            play_events();
            Net_Packet p;
            sync_packet(s, &p);
            net_send(&p);
            count_tick();
        } else {
            // A frame only when the picture can have changed: a tick ran,
            // a late input played ticks again, the prompt or the figures
            // came or went; in the end sequence, whose trails blend once
            // per frame, in every 70 Hz slot.
            int shown = sight.shown * 2 + asking;
            if (game_mode == 3 || gspeed != shown_tick || s->resimulated != shown_again || shown != shown_extra) {
                show_net_frame(m, buffer1, buffer2, s, asking);
                shown_tick = gspeed;
                shown_again = s->resimulated;
                shown_extra = shown;
            }
            // Closing the window asks as Escape does; closing it again
            // while the prompt shows leaves the match and the game. The
            // match goes on meanwhile: the other side is still playing.
            if (!asking) {
                asking = quit_prompt_wanted();
            } else {
                int a = answer_quit_prompt();
                if (a == PROMPT_LEAVE) {
                    Net_Packet q{};
                    q.kind = PACKET_QUIT;
                    net_send(&q);
                    result = NET_LEFT;
                }
                if (a == PROMPT_STAY)
                    asking = 0;
            }
            // Until the next tick is due, a key moves or the link may have
            // brought something: the tick then runs as it falls due, not
            // after a present's wait for the picture's beat.
            if (!result)
                wait_display_still(&aspeed, NET_LOOK_NS);
        }
    }
    if (result == NET_DESYNC) {
        Net_Packet q{};
        q.kind = PACKET_DESYNC;
        q.tick = (uint32_t)s->desync;
        net_send(&q);
    }
    net_stats.seconds = (net_clock_ms() - started) / 1000.0;
    net_stats.sent = net_bytes_sent();
    net_stats.received = net_bytes_received();
    net_stats.resimulated = s->resimulated;
    net_stats.dropped = net_dropped();
    net_stats.rtt_ms = net_rtt_ms();
    end_sync(s, m, result == NET_DECIDED ? MATCH_DECIDED : result == NET_LOST ? MATCH_LOST : MATCH_LEFT);
    events.count = 0;
    net_close(result == NET_LOST ? 0 : 1000);
    return result;
}

// ---------------------------------------------------------------- session

int run_net_session(const Net_Setup *n, BITMAP *buffer1, BITMAP *buffer2, Replay *rec)
{
    Net_Packet mine, theirs;
    unsigned seed = (unsigned)session_rand();
    make_hello(&mine, n->host, seed);
    if (!meet(n, buffer2, &mine, &theirs))
        return NET_CANCELLED;
    int delay = agree_delay(n, buffer2);
    if (delay < 0) {
        // No match began, so there is no replay to keep.
        if (delay == -1)
            show_message(buffer2, "The connection was lost.");
        net_close(0);
        return NET_CANCELLED;
    }
    if (!n->host)
        seed = theirs.seed;
    Match m;
    setup_match(&m, 1, seed);
    begin_match();
    start_replay(rec, game_mode, seed);
    // Both replays carry the host's date, so that both files are the same.
    rec->date = n->host ? mine.date : theirs.date ? theirs.date : (int64_t)time(NULL);
    rec->players[0] = PLAYER_HOST;
    rec->players[1] = PLAYER_GUEST;
    static Sync s;
    start_sync(&s, n->host ? 0 : 1, delay, GUESS_WINDOW, rec);
    int result = play_net_match(&m, buffer1, buffer2, &s);
    static const char *const said[] = {
        NULL, NULL, NULL, "The other player left the match.", "The connection was lost.",
        "The two games went out of step."};
    if (said[result])
        show_message(buffer2, said[result]);
    close_match();
    return result;
}
