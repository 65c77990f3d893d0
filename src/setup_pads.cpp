// Setup's Pads page: every plugged pad by name with the side it plays,
// "Press a button" to tell which pad is which (its player lights, a colour
// light and a short rumble where the pad has them), the sides swapped, the
// stick's dead zone, and a test area with one pad's sticks and buttons as
// they are now, which, once chosen, has the pads to itself.
#include "setup.h"

#include "clock.h"
#include "pads.h"
#include "settings.h"

#include <cstdio>
#include <cstring>

enum { ROW_IDENTIFY, ROW_SWAP, ROW_DEAD_ZONE, ROW_TEST, PADS_ROWS };
enum { MOST_PADS = 4, DEAD_ZONE_STEP = 5, MAX_DEAD_ZONE = 90, RUMBLE_MS = 300 };

static const char *const SIDE_WORDS[NUM_PLAYERS] = {"LEFT", "RIGHT"};

static int identifying;  // "Press a button" waits for a pad's button
static int test_id = -1; // the pad in the test area, -1: the first
// The test area has the pads to itself: the sticks and buttons move no
// cursor until a key, a click or B held for a second.
static int testing;
static long long b_down_ns;  // when the tested pad's B went down, 0: up
static const long long B_HOLD_NS = NS_PER_S;
enum { BUTTON_BIT_B = 1 << 1 };

// What the page last drew of the pads: a change draws it again.
static Pad_Info shown_pads[MOST_PADS];
static int shown_count = -1;
static Pad_Live shown_live;

static int pads_rows(void)
{
    return PADS_ROWS;
}

static const char *side_word(int side)
{
    return side >= 0 && side < NUM_PLAYERS ? SIDE_WORDS[side] : "-";
}

// The pad in the test area: the one chosen while it is plugged, else the
// first; -1 when there is none. *place is its place in the list.
static int test_pad(const Pad_Info *list, int n, int *place)
{
    for (int i = 0; i < n; i++)
        if (list[i].id == test_id) {
            *place = i;
            return test_id;
        }
    *place = 0;
    return n > 0 ? list[0].id : -1;
}

static void pads_row_text(int r, char *text, int size)
{
    Pad_Info list[MOST_PADS];
    int n = list_pads(list, MOST_PADS), place;
    switch (r) {
    case ROW_IDENTIFY:
        std::snprintf(text, size, "%s", identifying ? "Press a button on a pad" : "Press a button");
        break;
    case ROW_SWAP:
        std::snprintf(text, size, "Swap sides: %s", settings.swap_pads ? "yes" : "no");
        break;
    case ROW_DEAD_ZONE:
        std::snprintf(text, size, "Dead zone: %d%%", settings.dead_zone);
        break;
    default:
        if (test_pad(list, n, &place) < 0)
            std::snprintf(text, size, "Test area: no pad");
        else
            std::snprintf(text, size, "Test area: pad %d%s", place + 1, testing ? ", testing" : "");
        break;
    }
}

// Each pad's lights say its side, so the pads tell themselves apart.
static void mark_every_pad(void)
{
    Pad_Info list[MOST_PADS];
    int n = list_pads(list, MOST_PADS);
    for (int i = 0; i < n; i++)
        mark_pad(list[i].id, list[i].side, 0);
}

static void enter_pads(void)
{
    identifying = testing = 0;
    shown_count = -1;
    mark_every_pad();
}

static void keep_pad_settings(void)
{
    set_pad_options(settings.dead_zone, settings.swap_pads);
    if (save_settings() < 0)
        say_in_setup("The settings could not be saved.", PAL_WARNING);
}

static void pads_act(int r, int action)
{
    int step = action == SETUP_LEFT ? -1 : 1;
    Pad_Info list[MOST_PADS];
    int n = list_pads(list, MOST_PADS), place;
    switch (r) {
    case ROW_IDENTIFY:
        if (action != SETUP_CHOOSE)
            return;
        if (!n) {
            say_in_setup("No pad is plugged in.", PAL_WARNING);
            return;
        }
        identifying = 1;
        clear_keys();
        say_in_setup("Press a button on the pad to find.", PAL_WHITE);
        break;
    case ROW_SWAP:
        settings.swap_pads = !settings.swap_pads;
        keep_pad_settings();
        mark_every_pad();
        if (n < 2)
            say_in_setup("With two pads the second plays LEFT.", PAL_WHITE);
        break;
    case ROW_DEAD_ZONE: {
        int z = settings.dead_zone + step * DEAD_ZONE_STEP;
        settings.dead_zone = z < 0 ? 0 : z > MAX_DEAD_ZONE ? MAX_DEAD_ZONE : z;
        keep_pad_settings();
        break;
    }
    default:
        if (test_pad(list, n, &place) < 0) {
            say_in_setup("No pad is plugged in.", PAL_WARNING);
        } else if (action != SETUP_CHOOSE) {
            test_id = list[(place + step + n) % n].id;
        } else {
            testing = 1;
            b_down_ns = 0;
            clear_keys();
            say_in_setup("Hold B or press a key to stop.", PAL_WHITE);
        }
        break;
    }
}

// The test area's end: a key, a click (Allegro's mouse, when setup has
// it), the tested pad's B held for a second, or the pad gone.
static int testing_ends(int id, const Pad_Live &live)
{
    if (id < 0 || keypressed() || (mouse_b & 3))
        return 1;
    if (!(live.buttons & BUTTON_BIT_B)) {
        b_down_ns = 0;
        return 0;
    }
    long long now = now_ns();
    if (!b_down_ns)
        b_down_ns = now;
    return now - b_down_ns >= B_HOLD_NS;
}

// The pad whose button went down: said, lit for its side and rumbled, and
// put in the test area.
static void identify(int id, const Pad_Info *list, int n)
{
    for (int i = 0; i < n; i++) {
        if (list[i].id != id)
            continue;
        mark_pad(id, list[i].side, RUMBLE_MS);
        char line[80];
        std::snprintf(line, sizeof line, "That is pad %d: it plays %s.", i + 1, side_word(list[i].side));
        say_in_setup(line, PAL_WHITE);
        test_id = id;
    }
    identifying = 0;
    clear_keys();
}

static int same_pads(const Pad_Info *list, int n)
{
    if (n != shown_count)
        return 0;
    for (int i = 0; i < n; i++)
        if (list[i].id != shown_pads[i].id || list[i].side != shown_pads[i].side)
            return 0;
    return 1;
}

// The pads and the test area are drawn again when they change; while
// "Press a button" waits, the page takes the input: a pad's button
// answers, a key goes back.
static int pads_frame(void)
{
    poll_pads();
    Pad_Info list[MOST_PADS];
    int n = list_pads(list, MOST_PADS), place;
    if (!same_pads(list, n)) {
        std::memcpy(shown_pads, list, sizeof list);
        shown_count = n;
        redraw_setup();
    }
    Pad_Live live{};
    int id = test_pad(list, n, &place);
    if (id >= 0)
        read_pad_live(id, &live);
    if (std::memcmp(&live, &shown_live, sizeof live) != 0) {
        shown_live = live;
        redraw_setup();
    }
    if (testing) {
        if (testing_ends(id, live)) {
            testing = 0;
            clear_keys();
            say_in_setup(NULL, PAL_WHITE);
            redraw_setup();
        }
        return 1;
    }
    if (!identifying)
        return 0;
    int by = pad_pressed_by();
    if (by >= 0) {
        identify(by, list, n);
    } else if (keypressed() || !n) {
        identifying = 0;
        clear_keys();
        say_in_setup(NULL, PAL_WHITE);
    }
    redraw_setup();
    return 1;
}

// ---------------------------------------------------------------- drawing

// Below the rows and a line of news, above the framework's hint.
enum { LIST_Y = 118, TEST_Y = 146, STICK = 36 };

// A stick's box: where it stands, and the dead zone around the middle.
static void draw_stick(BITMAP *b, int x, int y, int ax, int ay)
{
    int half = STICK / 2, zone = half * settings.dead_zone / 100;
    rect(b, x, y, x + STICK, y + STICK, PAL_GREY + 8);
    if (zone > 0)
        rect(b, x + half - zone, y + half - zone, x + half + zone, y + half + zone, PAL_NAVY + 8);
    int dx = x + half + ax * half / 32768, dy = y + half + ay * half / 32768;
    rectfill(b, dx - 1, dy - 1, dx + 1, dy + 1, PAL_WHITE);
}

// A trigger as a bar filling upwards.
static void draw_trigger(BITMAP *b, int x, int y, int value)
{
    rect(b, x, y, x + 5, y + STICK, PAL_GREY + 8);
    int h = value * (STICK - 1) / 32767;
    if (h > 0)
        rectfill(b, x + 1, y + STICK - h, x + 4, y + STICK - 1, PAL_WHITE);
}

// The buttons in SDL's order, as short as a pad's own print.
static const char *const BUTTON_LABELS[PAD_BUTTONS] = {
    "A", "B", "X", "Y", "Bk", "Gd", "St", "LS", "RS", "LB", "RB",
    "Up", "Dn", "Lt", "Rt", "M1", "P1", "P2", "P3", "P4", "TP",
};

static void draw_pads(BITMAP *b)
{
    Pad_Info list[MOST_PADS];
    int n = list_pads(list, MOST_PADS), place;
    int h = text_height(font);
    if (!n) {
        textprintf(b, font, 10, LIST_Y, PAL_WARNING, "No pad is plugged in.");
        return;
    }
    for (int i = 0; i < n && i < 3; i++)
        textprintf(b, font, 10, LIST_Y + i * h, PAL_WHITE, "%d %-5s %.30s", i + 1, side_word(list[i].side),
                   list[i].name);
    int id = test_pad(list, n, &place);
    Pad_Live live;
    if (read_pad_live(id, &live) != 0)
        return;
    draw_stick(b, 10, TEST_Y, live.axis[0], live.axis[1]);
    draw_stick(b, 56, TEST_Y, live.axis[2], live.axis[3]);
    draw_trigger(b, 102, TEST_Y, live.axis[4]);
    draw_trigger(b, 110, TEST_Y, live.axis[5]);
    // The buttons, lit while held: nine to a row.
    for (int k = 0; k < PAD_BUTTONS; k++) {
        int x = 122 + (k % 9) * 21, y = TEST_Y + 1 + (k / 9) * (h + 4);
        int held = (live.buttons >> k) & 1;
        if (held)
            rectfill(b, x - 2, y - 2, x + 17, y + h + 1, PAL_WHITE);
        textprintf(b, font, x, y, held ? PAL_BLACK : PAL_GREY + 10, "%s", BUTTON_LABELS[k]);
    }
}

const Setup_Page setup_pads_page = {
    "Pads", enter_pads, pads_rows, pads_row_text, pads_act, pads_frame, draw_pads,
};
