// The list of games hosted on this network: a probe each second, the
// answers of the last three seconds as rows, Up and Down to choose, Enter
// to join one that waits, Escape to leave; and the probing and joining
// that setup's Play together page shares with it.
#include "lanlist.h"

#include "zelbrik.h"

#include "display.h"
#include "input.h"
#include "lan.h"
#include "net.h"
#include "version.h"
#include "window.h"

#include <cstdio>
#include <cstring>

// A probe a second; a game that has not answered for three is gone.
static const long PROBE_MS = 1000;
static const long FORGET_MS = 3000;
static const int MAX_ROWS = 6;  // as many as the picture holds

static long last_probe_ms;

int look_for_lan_games(char *why, size_t why_size)
{
    if (lan_look_start(why, why_size) != 0)
        return -1;
    lan_probe();
    last_probe_ms = lan_clock_ms();
    return 0;
}

int heard_lan_games(Lan_Game *list, int max)
{
    long now = lan_clock_ms();
    if (now - last_probe_ms >= PROBE_MS) {
        last_probe_ms = now;
        lan_probe();
    }
    return lan_games(list, max, FORGET_MS);
}

const char *lan_game_state(const Lan_Game *g)
{
    return std::strcmp(g->version, ZELBRIK_VERSION) != 0 ? "other version" : g->waiting ? "waiting" : "playing";
}

const char *lan_game_address(const Lan_Game *g, char *where, size_t size)
{
    if (std::strcmp(g->version, ZELBRIK_VERSION) != 0)
        return "That game is another version";
    if (!g->waiting)
        return "That game is playing a match";
    Net_Address a = {g->addr, (uint16_t)g->port};
    net_address_text(&a, where, size);
    return NULL;
}

static BITMAP *list_buffer;
static Net_Setup *chosen_setup;
static int chosen;

static Lan_Game rows[MAX_ROWS];
static int num_rows;
static int cursor;
static const char *note;  // why Enter did nothing, until the cursor moves
static char failure[120];  // the probe's socket could not be opened
static char drawn[(MAX_ROWS * 2 + 8) * 81];  // what the screen shows, to draw only a change

// The screen's text as lines, into text; returns how many.
static int list_lines(char lines[][80])
{
    int k = 0;
    std::snprintf(lines[k++], 80, "Games on this network");
    lines[k++][0] = 0;
    for (int i = 0; i < num_rows; i++) {
        const Lan_Game *g = &rows[i];
        Net_Address a = {g->addr, (uint16_t)g->port};
        char where[24];
        net_address_text(&a, where, sizeof where);
        const char *state = lan_game_state(g);
        std::snprintf(lines[k++], 80, "%c%-12.12s %-21s", i == cursor ? '>' : ' ', g->name, where);
        std::snprintf(lines[k++], 80, "   %s", state);
    }
    if (failure[0])
        std::snprintf(lines[k++], 80, "%.39s", failure);
    else if (num_rows == 0)
        std::snprintf(lines[k++], 80, "Looking for hosting games...");
    lines[k++][0] = 0;
    std::snprintf(lines[k++], 80, "%.39s", note ? note : "");
    std::snprintf(lines[k++], 80, "Up, Down, Enter joins, Escape leaves");
    return k;
}

static void draw_list(void)
{
    char lines[MAX_ROWS * 2 + 8][80];
    int n = list_lines(lines);
    char all[sizeof drawn] = "";
    size_t used = 0;
    for (int i = 0; i < n && used < sizeof all; i++)
        used += (size_t)std::snprintf(all + used, sizeof all - used, "%s\n", lines[i]);
    if (std::strcmp(all, drawn) == 0)
        return;
    std::strcpy(drawn, all);
    clear(list_buffer);
    int y = 100 - n * 10 / 2;
    for (int i = 0; i < n; i++, y += 10)
        textout_ex(list_buffer, font, lines[i], i == 0 ? 160 - text_length(font, lines[0]) / 2 : 8, y,
                   PAL_WHITE, -1);
    blit(list_buffer, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
}

static void enter_list(void)
{
    num_rows = cursor = 0;
    note = NULL;
    drawn[0] = failure[0] = 0;
    start_counters();
    clear_keys();
    look_for_lan_games(failure, sizeof failure);
}

// Enter on a row: a game that waits, of this version, is joined.
static void choose_row(void)
{
    if (cursor >= num_rows)
        return;
    const Lan_Game *g = &rows[cursor];
    char where[24];
    note = lan_game_address(g, where, sizeof where);
    if (note)
        return;
    *std::strrchr(where, ':') = 0;
    std::snprintf(chosen_setup->address, sizeof chosen_setup->address, "%s", where);
    chosen_setup->port = g->port;
    chosen_setup->host = 0;
    chosen_setup->code[0] = 0;
    chosen = 1;
    go_to_screen(NULL);
}

// Each game newly listed goes to standard output too, as one line, for a
// script or a player at a terminal.
static void announce_new(const Lan_Game *list, int n)
{
    static Lan_Game told[MAX_ROWS];
    static int num_told;
    if (!drawn[0])
        num_told = 0;
    Lan_Game now[MAX_ROWS];
    int k = 0;
    for (int i = 0; i < n; i++) {
        int known = 0;
        for (int j = 0; j < num_told; j++)
            known |= told[j].addr == list[i].addr && told[j].port == list[i].port;
        Net_Address a = {list[i].addr, (uint16_t)list[i].port};
        char where[24];
        net_address_text(&a, where, sizeof where);
        if (!known)
            std::printf("Found %s at %s\n", list[i].name, where);
        now[k++] = list[i];
    }
    std::memcpy(told, now, sizeof now[0] * (size_t)k);
    num_told = k;
}

static void list_frame(void)
{
    int was = num_rows ? cursor : -1;
    uint32_t was_addr = num_rows ? rows[cursor].addr : 0;
    int was_port = num_rows ? rows[cursor].port : 0;
    num_rows = heard_lan_games(rows, MAX_ROWS);
    announce_new(rows, num_rows);
    // The cursor stays on its game as others come and go.
    for (int i = 0; i < num_rows && was >= 0; i++)
        if (rows[i].addr == was_addr && rows[i].port == was_port)
            cursor = i;
    if (cursor >= num_rows)
        cursor = num_rows ? num_rows - 1 : 0;
    if (close_requested()) {
        take_close_request();
        go_to_screen(NULL);
        return;
    }
    // Clearing the keys after each move: a held key moves once, then once
    // per keyboard repeat, as in the menu.
    if (button_held(BUTTON_UP) && cursor > 0) {
        clear_keys();
        cursor--;
        note = NULL;
    }
    if (button_held(BUTTON_DOWN) && cursor + 1 < num_rows) {
        clear_keys();
        cursor++;
        note = NULL;
    }
    draw_list();
    int enter = button_held(BUTTON_ENTER);
    int esc = button_held(BUTTON_ESCAPE);
    if (enter) {
        clear_keys();
        choose_row();
    } else if (esc) {
        clear_keys();
        go_to_screen(NULL);
    }
}

const Screen lan_list_screen = {enter_list, NULL, list_frame};

int choose_lan_game(Net_Setup *n, BITMAP *b)
{
    list_buffer = b;
    chosen_setup = n;
    chosen = 0;
    go_to_screen(&lan_list_screen);
    run_screens();
    lan_look_stop();
    return chosen;
}
