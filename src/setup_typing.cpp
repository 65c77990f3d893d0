// Setup's typing of a line (a join code, an address, the servers): keys
// type as they are labelled, and an on-screen keyboard under the line
// lets a pad or the mouse type too, a cell at a time.
#include "setup.h"

#include "display.h"
#include "input.h"
#include "pads.h"

#include <cstring>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// The on-screen keyboard: the characters a code, an address or a list of
// servers needs, then Delete and Done.
static const char CELLS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:-, ";
enum { COLUMNS = 14, CELL_W = 20, CELL_H = 12, GRID_X = 20, GRID_Y = 110 };
// The count leaves out the string's closing zero: 41 characters are cells 0 to 40, Delete is 41,
// Done is 42. With 14 columns Done stands alone in the fourth row.
static const int NUM_CHARS = sizeof CELLS - 1;
static const int CELL_DELETE = NUM_CHARS, CELL_DONE = NUM_CHARS + 1, NUM_CELLS = NUM_CHARS + 2;

// The caller's own string, edited in place, so it must outlive the typing; NULL means that no line
// is being typed.
static std::string *typed;
static std::string before;
static const char *typing_what;
static size_t typing_most;
static void (*typing_done)(int kept);
static int cell;

int setup_typing(void)
{
    return typed != NULL;
}

void type_in_setup(const char *what, std::string *text, size_t most, void (*done)(int kept))
{
    typed = text;
    before = *text;
    typing_what = what;
    typing_most = most;
    typing_done = done;
    cell = 0;
    clear_keys();
    redraw_setup();
}

static void end_typing(int kept)
{
    if (!kept)
        *typed = before;
    // Cleared before the callback, which may then start another line without this one wiping it
    // out.
    typed = NULL;
    clear_keys();
    redraw_setup();
    if (typing_done)
        typing_done(kept);
}

static void take_cell(int c)
{
    if (c == CELL_DONE)
        end_typing(1);
    else if (c == CELL_DELETE) {
        // Erasing at size() - 1 of an empty string would throw.
        if (!typed->empty())
            typed->erase(typed->size() - 1);
    } else if (typed->size() < typing_most) {
        *typed += CELLS[c];
    }
    redraw_setup();
}

static int cell_at(int gx, int gy)
{
    // Tested before dividing, since -5 / 20 is 0 and would count as the first column.
    if (gx < GRID_X || gy < GRID_Y)
        return -1;
    int c = (gy - GRID_Y) / CELL_H * COLUMNS + (gx - GRID_X) / CELL_W;
    // Without the column test a point right of the grid would hit the next row's first cell. Point
    // (45, 125) gives row 1, column 1: cell 15, "P".
    return (gx - GRID_X) / CELL_W < COLUMNS && c < NUM_CELLS ? c : -1;
}

int setup_typing_frame(int click, int gx, int gy)
{
    if (click && cell_at(gx, gy) >= 0) {
        cell = cell_at(gx, gy);
        take_cell(cell);
        return 1;
    }
    poll_pads();
    // The pad's A and the arrows work the grid; the keyboard types.
    if (pad_button_held(BUTTON_ENTER)) {
        clear_keys();
        take_cell(cell);
        return 1;
    }
    if (pad_button_held(BUTTON_ESCAPE)) {
        end_typing(0);
        return 1;
    }
    int moves[4][2] = {{BUTTON_LEFT, -1}, {BUTTON_RIGHT, 1}, {BUTTON_UP, -COLUMNS}, {BUTTON_DOWN, COLUMNS}};
    for (auto &m : moves)
        if (button_held(m[0])) {
            clear_keys();
            // Adding NUM_CELLS keeps the remainder from being negative: up from cell 0 gives (0 -
            // 14 + 43) % 43 = 29.
            cell = (cell + m[1] + NUM_CELLS) % NUM_CELLS;
            redraw_setup();
            return 1;
        }
    // readkey waits for a key, so it is called only when one is there.
    if (!keypressed())
        return 1;
    int k = readkey();
    // Allegro puts the scan code in the high byte and the character in the low one.
    int scan = k >> 8, ch = k & 0xff;
    if (scan == KEY_ESC)
        end_typing(0);
    else if (scan == KEY_ENTER || scan == KEY_ENTER_PAD)
        end_typing(1);
    else if (scan == KEY_BACKSPACE)
        take_cell(CELL_DELETE);
    else if (ch > ' ' && ch < 127 && typed->size() < typing_most) {
        *typed += (char)ch;
        redraw_setup();
    } else if (ch == ' ')
        take_cell(NUM_CHARS - 1);
    return 1;
}

void draw_setup_typing(BITMAP *b)
{
    FONT *f = setup_font();
    textprintf(b, f, GRID_X, GRID_Y - 30, PAL_TEXT, "%s", typing_what);
    textprintf(b, f, GRID_X, GRID_Y - 18, PAL_WHITE, "%s_", typed->c_str());
    for (int c = 0; c < NUM_CELLS; c++) {
        int x = GRID_X + c % COLUMNS * CELL_W, y = GRID_Y + c / COLUMNS * CELL_H;
        const char *label = c == CELL_DELETE ? "<-" : c == CELL_DONE ? "OK" : NULL;
        // Delete and Done have no character in CELLS, so they borrow the first; their label is
        // drawn instead.
        char one[2] = {CELLS[c < NUM_CHARS ? c : 0], 0};
        if (c == NUM_CHARS - 1)
            label = "_";
        if (c == cell)
            rectfill(b, x, y, x + CELL_W - 2, y + CELL_H - 2, PAL_BLUE + 6);
        textprintf(b, f, x + 2, y + 1, PAL_WHITE, "%s", label ? label : one);
    }
}
