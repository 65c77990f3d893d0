// A match between two machines: the waiting and connecting screen, the
// handshake, the paced loop that keeps the two simulations in step (sync.cpp
// does the stepping), and how such a match ends on both sides.
#include "netgame.h"

#include "zelbrik.h"

#include "delay.h"
#include "netnotes.h"
#include "netsight.h"
#include "watch.h"

#include "cmdline.h"
#include "counters.h"
#include "display.h"
#include "input.h"
#include "lan.h"
#include "meeting.h"
#include "net.h"
#include "settings.h"
#include "shutdown.h"
#include "window.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>

// Ticks the other side's input may be guessed: 10 ticks, 333 ms, cover a
// 150 ms round trip with room for jitter and a few lost datagrams.
static const int GUESS_WINDOW = 10;
// Silence after which the other side is taken to be gone before a match.
static const int SILENCE_MS = 5000;
// How long a finished match waits for the other side to hold every input
// of it.
static const int LINGER_MS = 3000;
// The match's first seconds name a relay that carries it.
static const int RELAY_NOTE_MS = 5000;
// A lead of this many ticks over the other side makes this side hold back
// one tick in every HOLD_EVERY.
static const int LEAD_TO_HOLD = 2;
static const int HOLD_EVERY = 3;
// How often the match's loop looks at the link between ticks.
static const long long NET_LOOK_NS = 2000000;

Net_Stats net_stats;

// ---------------------------------------------------------------- screens

// The waiting screen: a drifting starfield under a few centred lines; the
// line that is big (the join code) is drawn four times the font's size,
// to be read across a room or off a photo.
void draw_lines(BITMAP *b, const char *const *lines, int n, const char *big)
{
    clear(b);
    move_stars();
    draw_stars(b);
    int y = 100 - (n * 12 + (big ? 28 : 0)) / 2;
    for (int i = 0; i < n; i++) {
        if (lines[i] && lines[i] == big) {
            static BITMAP *small;
            if (!small)
                small = create_bitmap(8 * 8, 8);
            clear_to_color(small, 0);
            textout_ex(small, font, big, 0, 0, 255, -1);
            int w = text_length(font, big);
            masked_stretch_blit(small, b, 0, 0, w, 8, 160 - 2 * w, y + 2, 4 * w, 32);
            y += 40;
        } else {
            if (lines[i])
                textout_centre_ex(b, font, lines[i], 160, y, 255, -1);
            y += 12;
        }
    }
    blit(b, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
}

// text cut at spaces into lines of the screen's width; returns how many.
static int wrap_text(const char *text, char lines[][41], int max)
{
    int n = 0;
    const char *at = text;
    while (*at && n < max) {
        size_t len = std::strlen(at);
        size_t cut = len;
        if (len > 39) {
            cut = 39;
            while (cut > 0 && at[cut] != ' ')
                cut--;
            if (cut == 0)
                cut = 39;
        }
        std::memcpy(lines[n], at, cut);
        lines[n][cut] = 0;
        n++;
        at += cut;
        while (*at == ' ')
            at++;
    }
    return n;
}

// A line over the last picture of the match, on stderr too, until a key.
void show_message(BITMAP *b, const char *text)
{
    // Said after the keys are emptied: a key pressed once it is read counts.
    clear_keys();
    std::fprintf(stderr, "Zelbrik: %s\n", text);
    while (!any_key_pressed() && !close_requested()) {
        blit(b, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        rectfill(screen, 0, 90, SCREEN_WIDTH - 1, 120, 0);
        textout_centre_ex(screen, font, text, 160, 95, 255, -1);
        textout_centre_ex(screen, font, "Press a key", 160, 108, 255, -1);
        present_screen();
        rest(10);
    }
    take_close_request();
    clear_keys();
}

// ---------------------------------------------------------------- handshake

// An IPv6 address, bracketed or bare, maybe with a zone: hex groups split
// by colons, with "::" or all eight groups, and dots only in an IPv4 tail
// after the last colon. "127.0.0.1:24680:1" is not one: a dot before a colon.
static int looks_like_ipv6(const char *text)
{
    if (text[0] == '[')
        return 1;
    const char *last = std::strrchr(text, ':');
    int colons = 0;
    for (const char *c = text; *c && *c != '%'; c++) {
        if (*c == ':')
            colons++;
        else if (*c == '.' ? c < last : !isxdigit((unsigned char)*c))
            return 0;
    }
    return colons >= 2 && (std::strstr(text, "::") || colons == 7);
}

const char *read_join_address(const char *text, Net_Setup *n)
{
    n->host = 0;
    n->port = NET_DEFAULT_PORT;
    n->code[0] = 0;
    if (is_join_code(text)) {
        for (int i = 0; text[i]; i++)
            n->code[i] = (char)toupper((unsigned char)text[i]);
        n->code[6] = 0;
        n->address[0] = 0;
        return NULL;
    }
    const char *colon = std::strrchr(text, ':');
    if (looks_like_ipv6(text))
        return "IPv6 addresses cannot be joined (the network library has IPv4 only); give an IPv4 "
               "address or a name";
    if (colon && std::strchr(text, ':') != colon)
        return "give the host as HOST or HOST:PORT, with one colon";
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

void make_hello(Net_Packet *p, int host, unsigned seed)
{
    std::memset(p, 0, sizeof *p);
    p->kind = PACKET_HELLO;
    std::snprintf(p->program, sizeof p->program, "%s", ZELBRIK_VERSION);
    p->simulation = SIMULATION_VERSION;
    p->datafile = hash_datafile(gfx);
    p->seed = host ? seed : 0;
    p->mode = host ? 2 : 0;
    p->date = host ? (int64_t)time(NULL) : 0;
    p->share = net_token_share();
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

// A failure before the match: on stderr, then on the screen until a key;
// the run ends with status 1.
void show_refusal(BITMAP *b, const char *why)
{
    char wrapped[8][41];
    int n = wrap_text(why, wrapped, 8);
    const char *lines[10];
    for (int i = 0; i < n; i++)
        lines[i] = wrapped[i];
    lines[n] = NULL;
    lines[n + 1] = "Press a key";
    clear_keys();
    while (!any_key_pressed() && !close_requested()) {
        draw_lines(b, lines, n + 2);
        rest(10);
    }
}

[[noreturn]] void refuse(BITMAP *b, const char *why)
{
    char line[200];
    std::snprintf(line, sizeof line, "%s", why);  // why may be the meeting's, which leaving clears
    meeting_leave();
    net_close(500);
    std::fprintf(stderr, "Zelbrik: %s\n", line);
    show_refusal(b, line);
    end_game(END_FATAL, 1, stderr, NULL);
}

// The LAN addresses of this machine, for the waiting screen.
static void lan_line(char *line, size_t size)
{
    uint32_t addr[3];
    int n = net_lan_addresses(addr, 3);
    std::snprintf(line, size, "%s", n ? "at" : "on no LAN address");
    for (int i = 0; i < n; i++) {
        Net_Address a = {addr[i], 0};
        char text[24];
        net_address_text(&a, text, sizeof text);
        *std::strrchr(text, ':') = 0;
        size_t used = std::strlen(line);
        std::snprintf(line + used, size - used, " %s", text);
    }
}

// Opens the link as the set-up asks, and starts the meeting through the
// server when there is one.
static void open_link(const Net_Setup *n, BITMAP *b)
{
    char why[120];
    if (n->failure)
        refuse(b, n->failure);
    if (n->host) {
        int failed = n->server[0] ? net_open(n->port, 2, why, sizeof why) : net_listen(n->port, why, sizeof why);
        if (failed)
            refuse(b, why);
        if (n->server[0])
            meeting_host(n->server, n->server_port, n->no_relay);
    } else if (n->code[0]) {
        if (net_open(0, 8, why, sizeof why) != 0)
            refuse(b, why);
        if (meeting_join(n->server, n->server_port, n->code, n->no_relay) != 0)
            refuse(b, meeting.why);
    } else if (net_connect(n->address, n->port, why, sizeof why) != 0) {
        refuse(b, why);
    }
}

// The last hello a waiting host refused, on its screen while it waits on.
static char turned_away[80];

// The waiting or connecting screen's lines, as things stand; *big the code
// to show large.
static int waiting_lines(const Net_Setup *n, long started, const char **lines, char text[][80],
                         const char **big)
{
    int k = 0;
    *big = NULL;
    if (n->host && turned_away[0]) {
        char wrapped[2][41];
        int w = wrap_text(turned_away, wrapped, 2);
        for (int i = 0; i < w; i++)
            lines[k++] = std::strcpy(text[6 + i], wrapped[i]);
        lines[k++] = NULL;
    }
    long left = (CONNECT_GIVE_UP_MS - (net_clock_ms() - started) + 999) / 1000;
    if (n->host) {
        lines[k++] = "Waiting for the other player";
        std::snprintf(text[0], 80, "on port %d", n->port);
        lines[k++] = text[0];
        lan_line(text[1], 80);
        lines[k++] = text[1];
        int watching = count_watchers();
        if (watching) {
            std::snprintf(text[8], 80, "%d watching", watching);
            lines[k++] = text[8];
        }
        if (meeting.stage == MEET_WAITING || (meeting.stage == MEET_PUNCHING && meeting.code[0])) {
            char seen[24];
            net_address_text(&meeting.seen, seen, sizeof seen);
            std::snprintf(text[2], 80, "%.36s sees it at", meeting.server_name);
            lines[k++] = text[2];
            lines[k++] = seen[0] ? std::strcpy(text[3], seen) : NULL;
            if (meeting.mapped.port) {
                net_address_text(&meeting.mapped, seen, sizeof seen);
                std::snprintf(text[4], 80, "its router maps %s", seen);
                lines[k++] = text[4];
            }
            lines[k++] = NULL;
            lines[k++] = meeting.stage == MEET_PUNCHING ? "A player joins: punching through" : "Join code:";
            *big = lines[k++] = meeting.code;
        } else if (meeting.stage == MEET_ASKING) {
            std::snprintf(text[2], 80, "Asking %.40s for a code", meeting.server_name);
            lines[k++] = text[2];
        } else if (meeting.stage == MEET_FAILED) {
            // Hosting goes on: a guest may still come by address.
            char wrapped[4][41];
            int w = wrap_text(meeting.why, wrapped, 4);
            for (int i = 0; i < w; i++)
                lines[k++] = std::strcpy(text[2 + i], wrapped[i]);
            lines[k++] = "No join code: direct joins only";
        }
    } else if (n->code[0]) {
        std::snprintf(text[0], 80, "Joining %s through", n->code);
        lines[k++] = text[0];
        std::snprintf(text[1], 80, "%.40s", meeting.server_name);
        lines[k++] = text[1];
        lines[k++] = meeting.stage == MEET_ASKING     ? "asking the server for the host"
                     : meeting.stage == MEET_RELAYED  ? "relayed through the server"
                     : meeting.stage == MEET_CONNECTED ? "connected: saying hello"
                                                      : "punching through both routers";
        std::snprintf(text[2], 80, "giving up in %ld s", left > 0 ? left : 0);
        lines[k++] = text[2];
    } else {
        lines[k++] = "Connecting to";
        std::snprintf(text[0], 80, "%.60s port %d", n->address, n->port);
        lines[k++] = text[0];
        std::snprintf(text[1], 80, "giving up in %ld s", left > 0 ? left : 0);
        lines[k++] = text[1];
    }
    lines[k++] = NULL;
    lines[k++] = "Escape cancels";
    return k;
}

// Why a guest that never got through gave up, as likely as it can be told.
void give_up(const Net_Setup *n, BITMAP *b)
{
    char line[200];
    if (!n->code[0])
        std::snprintf(line, sizeof line,
                      "Nothing answered at %.60s port %d in 15 s: the address or port is wrong, the host is "
                      "not hosting, or a firewall is in the way", n->address, n->port);
    else if (meeting.stage == MEET_RELAYED)
        std::snprintf(line, sizeof line, "The relay through %.60s carried nothing in 15 s: a firewall may be "
                      "in the way", meeting.server_name);
    else
        std::snprintf(line, sizeof line, "No way through to the host of %s in 15 s: a router or firewall "
                      "lets nothing in", n->code);
    refuse(b, line);
}

// Says which way the link goes, once it is up.
static void report_path(void)
{
    Net_Address a;
    char text[24] = "";
    if (net_link_address(&a) == 0)
        net_address_text(&a, text, sizeof text);
    if (meeting.relayed)
        std::printf("Path: relayed through %s\n", meeting.server_name);
    else if (meeting_mapped_path())
        std::printf("Path: mapped, direct with %s\n", text);
    else
        std::printf("Path: direct with %s\n", text);
}

// Times a guest by code let go before the hellos knocks again.
static const int KNOCKS_BY_CODE = 3;

// Waits for the other player and the handshake. 1 with *hello_back the
// other side's hello when both agree; 0 when Escape cancelled.
static int meet(const Net_Setup *n, BITMAP *b, Net_Packet *mine, Net_Packet *theirs)
{
    char why[120], line[80];
    open_link(n, b);
    net_set_greeting(mine);
    turned_away[0] = 0;
    // The match's stream is not in use yet: it scatters the stars.
    seed_random(&rng, (unsigned)session_rand());
    rand_stars();
    clear_keys();
    int connected = 0, knocks = 0;
    long since = 0, started = net_clock_ms();
    for (;;) {
        meeting_tick(connected, 0);
        lan_answer(net_port(), !connected);
        if (!n->host && meeting.stage == MEET_FAILED)
            refuse(b, meeting.why);
        if (!n->host && !connected && net_clock_ms() - started > CONNECT_GIVE_UP_MS)
            give_up(n, b);
        const char *lines[16], *big;
        char text[10][80];
        int k = waiting_lines(n, started, lines, text, &big);
        draw_lines(b, lines, k, big);
        // Looked at once a present: a quick press must not slip between.
        if (button_pressed(BUTTON_ESCAPE) || close_requested()) {
            take_close_request();
            clear_keys();
            meeting_leave();
            net_close(200);
            return 0;
        }
        Net_Packet p;
        Net_Event e;
        while ((e = net_poll(&p)) != NET_NOTHING) {
            if (e == NET_CONNECTED) {
                connected = 1;
                since = net_clock_ms();
                // Its hello is awaited below; under loss a resend unanswered
                // for 5 s must not drop the link before.
                net_keep_link();
                meeting_tick(connected, 0);
                report_path();
                net_send(mine);
            } else if (e == NET_GONE) {
                connected = 0;
                // The host may not be up yet, or let the guest go, its
                // hello lost: the guest knocks again.
                if (!n->host && !n->code[0]) {
                    net_close(0);
                    if (net_connect(n->address, n->port, why, sizeof why) != 0)
                        refuse(b, why);
                } else if (!n->host && (knocks++ == KNOCKS_BY_CODE || meeting_knock_again() != 0)) {
                    refuse(b, "The connection was lost before the match");
                }
            } else if (e == NET_PACKET && p.kind == PACKET_REFUSE && !n->host) {
                refuse(b, refusal_line(p.refusal));
            } else if (e == NET_PACKET && p.kind == PACKET_HELLO && connected) {
                *theirs = p;
                const char *bad = compare_hello(mine, theirs, line, sizeof line);
                if (bad && !n->host)
                    refuse(b, bad);
                if (!bad) {
                    net_use_token(n->host ? mine->share : theirs->share, n->host ? theirs->share : mine->share);
                    return 1;
                }
                // Not this one: the host says so and waits for the next.
                std::fprintf(stderr, "Zelbrik: %s\n", bad);
                std::snprintf(turned_away, sizeof turned_away, "%s", bad);
                net_drop_link();
                connected = 0;
                meeting_wait_again();
            }
        }
        // A guest that never says hello is let go, and the next one awaited.
        // A guest waits as a match would: the host's side of the connection
        // and its hello may take seconds of resends on a bad link.
        long patience = n->host ? SILENCE_MS : INTERRUPTED_MS + RESUME_MS;
        if (connected && net_clock_ms() - since > patience) {
            if (!n->host)
                refuse(b, "The other side connected but never said hello: is it a Zelbrik game?");
            net_close(0);
            if (n->server[0] ? net_open(n->port, 2, why, sizeof why) : net_listen(n->port, why, sizeof why))
                refuse(b, why);
            meeting_wait_again();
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
            // Anything after the hellos says the other side holds the
            // token's shares: it is sent from now on.
            if (e == NET_PACKET) {
                since = net_clock_ms();
                net_send_token();
            }
            if (e == NET_PACKET && delay_talk_receive(&d, net_clock_ms(), &p, &reply))
                net_send(&reply);
        }
        if (delay_talk_send(&d, net_clock_ms(), net_rtt_ms(), &p))
            net_send(&p);
        // A match's rule: a bad link may take seconds to resend a hello
        // or the delay (a rematch's yes comes when the other side sees it).
        if (net_clock_ms() - since > INTERRUPTED_MS + RESUME_MS)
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

static void show_net_frame(Match *m, BITMAP *buffer1, BITMAP *buffer2, const Sync *s, int asking,
                           long started, long silent)
{
    compose_frame(m, buffer1, buffer2);
    blit(buffer2, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    draw_net_sight(screen, s);
    draw_net_notes(screen, s->side, net_clock_ms() - started, silent);
    if (asking)
        textprintf(screen, font, 75, 100, 255, "Really Quit? (Y/N)");
    if (meeting.relayed && net_clock_ms() - started < RELAY_NOTE_MS) {
        char line[80];
        std::snprintf(line, sizeof line, "relayed through %.50s", meeting.server_name);
        textout_centre_ex(screen, font, line, 160, 188, 255, 0);
    }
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
    // The server is asked as before; nothing it does ends the match.
    meeting_tick(1, 1);
    lan_answer(net_port(), 0);
    Net_Packet p;
    Net_Event e;
    while ((e = net_poll(&p)) != NET_NOTHING) {
        if (e == NET_GONE) {
            rematch.refused = 1;
            return s->over ? NET_DECIDED : NET_LOST;
        }
        if (e != NET_PACKET)
            continue;
        *heard = net_clock_ms();
        net_send_token();
        if (p.kind == PACKET_INPUT)
            sync_receive(s, m, &p);
        else if (p.kind == PACKET_QUIT && s->over)
            // The other side, its match over, wants no other one.
            return rematch.refused = 1, NET_DECIDED;
        else if (p.kind == PACKET_QUIT)
            return s->told_end = p.tick, NET_OTHER_LEFT;
        else if (p.kind == PACKET_HELLO && s->over)
            // It asks for another match before this side is through.
            rematch.theirs = p, rematch.heard = 1;
        else if (p.kind == PACKET_DESYNC)
            s->desync = s->desync ? s->desync : (long)p.tick;
    }
    if (s->desync)
        return NET_DESYNC;
    if (net_clock_ms() - *heard > INTERRUPTED_MS + RESUME_MS)
        return NET_LOST;
    return 0;
}

// The match under way, for a signal's end (end_net_match_now).
static Sync *running_sync;
static Match *running_match;

int end_net_match_now(void)
{
    if (!running_sync)
        return 0;
    // The other side is told, as by the prompt, rather than left to wait.
    Net_Packet q{};
    q.kind = PACKET_QUIT;
    q.tick = (uint32_t)sync_common_end(running_sync);
    end_sync(running_sync, running_match, MATCH_INTERRUPTED);
    running_sync = NULL;
    net_send(&q);
    meeting_leave();
    net_close(200);
    return 1;
}

int play_net_match(Match *m, BITMAP *buffer1, BITMAP *buffer2, Sync *s)
{
    running_sync = s;
    running_match = m;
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
        // A silent link stands the match still until it speaks again.
        long silent = net_clock_ms() - heard;
        int interrupted = silent >= INTERRUPTED_MS;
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
            if (!interrupted) {
                if (sync_lead(s, net_rtt_ms()) >= LEAD_TO_HOLD && slot % HOLD_EVERY == 0)
                    net_stats.held++;
                else if (sync_can_step(s))
                    sync_step(s, m, local_input());
                else
                    net_stats.stalled++;
            }
            play_events();
            Net_Packet p;
            sync_packet(s, &p);
            net_send(&p);
            feed_watchers(s->rec);
            count_tick();
        } else {
            // A frame only when the picture can have changed: a tick ran,
            // a late input played ticks again, the prompt or the figures
            // came or went; in the end sequence, whose trails blend once
            // per frame, in every 70 Hz slot.
            int shown = (sight.shown * 2 + asking) * 1024 + net_notes_look(net_clock_ms() - started, silent);
            if (game_mode == 3 || gspeed != shown_tick || s->resimulated != shown_again || shown != shown_extra) {
                show_net_frame(m, buffer1, buffer2, s, asking, started, silent);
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
                    q.tick = (uint32_t)sync_common_end(s);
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
    running_sync = NULL;
    end_sync(s, m, result == NET_DECIDED ? MATCH_DECIDED : result == NET_LOST ? MATCH_LOST : MATCH_LEFT);
    events.count = 0;
    finish_watchers(s->rec);
    return result;
}

// ---------------------------------------------------------------- session

Net_Rematch rematch;

int run_net_session(const Net_Setup *n, BITMAP *buffer1, BITMAP *buffer2, Replay *rec)
{
    Net_Packet mine, theirs;
    unsigned seed;
    if (rematch.agreed) {
        // Both asked for another match on the link still open.
        mine = rematch.mine;
        theirs = rematch.theirs;
        seed = mine.seed;
    } else {
        seed = (unsigned)session_rand();
        make_hello(&mine, n->host, seed);
        if (!meet(n, buffer2, &mine, &theirs))
            return NET_CANCELLED;
    }
    rematch = Net_Rematch{};
    int delay = agree_delay(n, buffer2);
    if (delay < 0) {
        // No match began, so there is no replay to keep.
        if (delay == -1)
            show_message(buffer2, "The connection was lost.");
        meeting_leave();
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
    if (result == NET_DECIDED && !rematch.refused) {
        // The link stays for the question of another match.
        rematch.open = 1;
    } else {
        meeting_leave();
        net_close(result == NET_LOST ? 0 : 1000);
    }
    close_match();
    return result;
}
