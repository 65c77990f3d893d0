// Setup's Play together page: host a game, join one of the games hosted
// on this network (listed as rows, a probe a second) or one by its code or
// address (typed, or picked on the on-screen keyboard), and the network
// settings of zelbrik.cfg: the rendezvous servers, the relay, the router
// mapping and the input delay.
#include "setup.h"

#include "lanlist.h"

#include "meeting.h"
#include "net.h"
#include "netgame.h"
#include "settings.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

void (*setup_network)(int host, const char *join);

// The rows: Host, then a row for each game heard on this network, then
// the rest.
enum { ROW_HOST, ROW_JOIN, ROW_ADDRESS, ROW_SERVERS, ROW_RELAY, ROW_MAPPING, ROW_DELAY, NETWORK_ROWS };
enum { ROW_GAME = -1, MOST_GAMES = 4 };  // as many as fit above the rest unscrolled

static std::string join_text;     // the code or address to join
static std::string servers_text;  // the servers as they are typed
static Lan_Game games[MOST_GAMES];
static int num_games;
static char look_failure[120];  // the probing socket could not be opened

// What row r of the page is: one of the rows above, or ROW_GAME.
static int row_kind(int r)
{
    if (r == 0)
        return ROW_HOST;
    if (r <= num_games)
        return ROW_GAME;
    return r - num_games;
}

static void network_enter(void)
{
    num_games = 0;
    look_failure[0] = 0;
    look_for_lan_games(look_failure, sizeof look_failure);
}

static int same_game(const Lan_Game *a, const Lan_Game *b)
{
    return a->addr == b->addr && a->port == b->port;
}

// The games heard, as rows; the cursor stays on its game, or on its row
// below the games, as games come and go.
static int network_frame(void)
{
    if (look_failure[0])
        return 0;
    Lan_Game now[MOST_GAMES];
    int n = heard_lan_games(now, MOST_GAMES);
    int changed = n != num_games;
    for (int i = 0; i < n && !changed; i++)
        changed = !same_game(&now[i], &games[i]) || now[i].waiting != games[i].waiting ||
                  std::strcmp(now[i].version, games[i].version) != 0 || std::strcmp(now[i].name, games[i].name) != 0;
    if (!changed)
        return 0;
    int cursor = setup_cursor();
    if (row_kind(cursor) == ROW_GAME) {
        const Lan_Game was = games[cursor - 1];
        cursor = n ? (cursor - 1 < n ? cursor : n) : 1;
        for (int i = 0; i < n; i++)
            if (same_game(&now[i], &was))
                cursor = 1 + i;
    } else if (cursor > num_games) {
        cursor += n - num_games;
    }
    std::memcpy(games, now, sizeof now[0] * (size_t)n);
    num_games = n;
    put_setup_cursor(cursor);
    redraw_setup();
    return 0;
}

static int network_rows(void)
{
    return NETWORK_ROWS + num_games;
}

static void network_row_text(int r, char *text, int size)
{
    int kind = row_kind(r);
    if (kind == ROW_GAME) {
        const Lan_Game *g = &games[r - 1];
        Net_Address a = {g->addr, (uint16_t)g->port};
        char where[24];
        net_address_text(&a, where, sizeof where);
        std::snprintf(text, size, "Join %.12s %s, %s", g->name, where, lan_game_state(g));
        return;
    }
    switch (kind) {
    case ROW_HOST:
        std::snprintf(text, size, "Host a game");
        break;
    case ROW_JOIN:
        std::snprintf(text, size, "Join the game below");
        break;
    case ROW_ADDRESS:
        std::snprintf(text, size, "Code or address: %s", join_text.empty() ? "(type it)" : join_text.c_str());
        break;
    case ROW_SERVERS:
        std::snprintf(text, size, "Servers: %s", settings.servers.empty() ? "none" : settings.servers.c_str());
        break;
    case ROW_RELAY:
        std::snprintf(text, size, "Relay through a server: %s", settings.relay ? "yes" : "no");
        break;
    case ROW_MAPPING:
        std::snprintf(text, size, "Ask the router for a port: %s", settings.mapping ? "yes" : "no");
        break;
    default:
        if (settings.input_delay == SETTINGS_DELAY_AUTO)
            std::snprintf(text, size, "Input delay: auto");
        else
            std::snprintf(text, size, "Input delay: %d ticks", settings.input_delay);
        break;
    }
}

static void keep_settings(void)
{
    if (save_settings() < 0)
        say_in_setup("The settings could not be saved.", PAL_WARNING);
}

// A list of servers is kept only when the game can read it.
static void servers_typed(int kept)
{
    if (!kept)
        return;
    Server_List list;
    const char *why = read_server_list(servers_text.c_str(), &list);
    if (why) {
        std::string line = std::string("Servers not changed: ") + why;
        say_in_setup(line.c_str(), PAL_WARNING);
        return;
    }
    settings.servers = servers_text;
    keep_settings();
}

static void network_act(int r, int action)
{
    int kind = row_kind(r);
    if (kind == ROW_GAME) {
        if (action != SETUP_CHOOSE)
            return;
        char where[24];
        const char *why = lan_game_address(&games[r - 1], where, sizeof where);
        if (why) {
            say_in_setup(why, PAL_WARNING);
        } else if (setup_network) {
            lan_look_stop();
            setup_network(0, where);
        }
        return;
    }
    switch (kind) {
    case ROW_HOST:
        if (action == SETUP_CHOOSE && setup_network)
            setup_network(1, NULL);
        break;
    case ROW_JOIN:
        if (action != SETUP_CHOOSE)
            break;
        while (!join_text.empty() && join_text.back() == ' ')
            join_text.pop_back();
        while (!join_text.empty() && join_text[0] == ' ')
            join_text.erase(0, 1);
        if (join_text.empty()) {
            type_in_setup("The game's join code, or its HOST:PORT", &join_text, 60, NULL);
            break;
        }
        {
            Net_Setup n = {};
            const char *why = read_join_address(join_text.c_str(), &n);
            if (why)
                say_in_setup(why, PAL_WARNING);
            else if (setup_network)
                setup_network(0, join_text.c_str());
        }
        break;
    case ROW_ADDRESS:
        if (action == SETUP_CHOOSE)
            type_in_setup("The game's join code, or its HOST:PORT", &join_text, 60, NULL);
        break;
    case ROW_SERVERS:
        if (action == SETUP_CHOOSE) {
            servers_text = settings.servers;
            type_in_setup("Servers: HOST[:PORT], ... (none: direct play only)", &servers_text, 120,
                          servers_typed);
        }
        break;
    case ROW_RELAY:
        settings.relay = !settings.relay;
        keep_settings();
        break;
    case ROW_MAPPING:
        settings.mapping = !settings.mapping;
        keep_settings();
        break;
    default: {
        // auto, 0 ... the most, and round again.
        int d = settings.input_delay == SETTINGS_DELAY_AUTO ? -1 : settings.input_delay;
        d += action == SETUP_LEFT ? -1 : 1;
        if (d > MAX_INPUT_DELAY)
            d = -1;
        if (d < -1)
            d = MAX_INPUT_DELAY;
        settings.input_delay = d < 0 ? SETTINGS_DELAY_AUTO : d;
        keep_settings();
        break;
    }
    }
}

// Where another player on this network finds a hosted game; with a
// server set, hosting shows a join code too.
static void network_draw(BITMAP *b)
{
    uint32_t addr[2];
    int n = net_lan_addresses(addr, 2);
    char line[96];
    if (n > 0) {
        struct in_addr a;
        a.s_addr = htonl(addr[0]);
        std::snprintf(line, sizeof line, "This machine: %s, port %d", inet_ntoa(a), NET_DEFAULT_PORT);
    } else {
        std::snprintf(line, sizeof line, "This machine has no network address");
    }
    int h = text_height(setup_font());
    if (look_failure[0])
        textprintf(b, setup_font(), 10, SCREEN_HEIGHT - 5 * h, PAL_WARNING, "%.50s", look_failure);
    else if (num_games == 0)
        textprintf(b, setup_font(), 10, SCREEN_HEIGHT - 5 * h, PAL_STAR + 10, "Looking for games on this network...");
    textprintf(b, setup_font(), 10, SCREEN_HEIGHT - 4 * h, PAL_STAR + 10, "%s", line);
    textprintf(b, setup_font(), 10, SCREEN_HEIGHT - 3 * h, PAL_STAR + 10, "%s",
               settings.servers.empty() ? "Set a server to host with a join code."
                                        : "Hosting shows the game's join code.");
}

const Setup_Page setup_network_page = {
    "Play together", network_enter, network_rows, network_row_text, network_act, network_frame, network_draw,
};
