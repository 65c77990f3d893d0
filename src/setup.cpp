// The setup program's framework: the page table, the main page (the pages,
// Start Zelbrik and Quit, and what was wrong in zelbrik.cfg), and one screen
// of the paced loop that draws a page's rows and turns the keys, Allegro's
// mouse and the pads into the same few actions on them.
#include "setup.h"

#include "display.h"
#include "input.h"
#include "settings.h"
#include "window.h"

#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// The pages of the main page, in its order.
static const Setup_Page *const PAGES[] = {
    &setup_controls_page,
    &setup_pads_page,
    &setup_display_page,
    &setup_sound_page,
    &setup_replays_page,
    &setup_network_page,
};
static const int NUM_PAGES = sizeof PAGES / sizeof PAGES[0];

// Where the rows stand: the menu's own places.
enum { ROWS_X = 50, CURSOR_X = 40, ROWS_Y = 50, HEADING_Y = 30, TEXT_RIGHT = 310, MOST_SHOWN = 11,
       SETUP_WORD_X = 200 };

static BITMAP *buffer;
static void (*start_game_now)(void);
static const Setup_Page *page;  // NULL: the main page
static int row;                 // the cursor's row
static int first_shown;         // the top row shown of a long page
static int stale;               // the picture is to be drawn again
static int left_setup;          // Start or Quit chosen: nothing more to draw
static std::string news;
static int news_colour;
// The mouse, once it has moved: the pointer is drawn, its buttons and rows
// count. Its buttons are Allegro's, its place the X server's.
static int have_mouse, mouse_seen, last_mx, last_my;
static int pointer_x = -1, pointer_y = -1;
// The buttons that went down since the last look, from Allegro's mouse
// thread: a click quicker than a pass is not lost.
static std::atomic<int> clicks;

static void note_click(int flags)
{
    if (flags & MOUSE_FLAG_LEFT_DOWN)
        clicks |= 1;
    if (flags & MOUSE_FLAG_RIGHT_DOWN)
        clicks |= 2;
}
END_OF_STATIC_FUNCTION(note_click)

FONT *setup_font(void)
{
    return GFX_FONT(DAT_MENU_FONT);
}

void say_in_setup(const char *line, int colour)
{
    news = line ? line : "";
    news_colour = colour;
    stale = 1;
}

void put_setup_cursor(int r)
{
    row = r;
    stale = 1;
}

int setup_cursor(void)
{
    return row;
}

void redraw_setup(void)
{
    stale = 1;
}

// The main page's rows: the pages, then these two.
enum { MAIN_START, MAIN_QUIT, MAIN_EXTRA };

static int row_count(void)
{
    return page ? page->rows() + 1 : NUM_PAGES + MAIN_EXTRA;
}

static void text_of_row(int r, char *text, int size)
{
    if (!page) {
        if (r < NUM_PAGES)
            std::snprintf(text, size, "%s", PAGES[r]->title);
        else
            std::snprintf(text, size, "%s", r - NUM_PAGES == MAIN_START ? "Start Zelbrik" : "Quit");
    } else if (r < page->rows()) {
        page->row_text(r, text, size);
    } else {
        std::snprintf(text, size, "Back");
    }
}

// Lines of text from y down, broken between words to fit the page.
static int draw_wrapped(BITMAP *b, const std::string &text, int y, int colour)
{
    FONT *f = setup_font();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.size(), fit = at;
        while (fit < end) {
            size_t next = text.find(' ', fit + 1);
            if (next == std::string::npos)
                next = end;
            if (text_length(f, text.substr(at, next - at).c_str()) > TEXT_RIGHT - 10)
                break;
            fit = next;
        }
        if (fit == at)  // one word longer than the line
            fit = std::min(end, at + 48);
        textprintf(b, f, 10, y, colour, "%s", text.substr(at, fit - at).c_str());
        y += text_height(f);
        at = fit;
        while (at < text.size() && text[at] == ' ')
            at++;
    }
    return y;
}

static void draw_pointer(BITMAP *b)
{
    if (!mouse_seen || pointer_x < 0)
        return;
    for (int i = 0; i < 6; i++)
        hline(b, pointer_x, pointer_y + i, pointer_x + (5 - i), PAL_WHITE);
}

static void draw_page(void)
{
    FONT *f = setup_font();
    int h = text_height(f);
    clear(buffer);
    if (!page) {
        draw_sprite(buffer, GFX_BITMAP(DAT_MENU_TITLE), 40, 0);
        textprintf(buffer, f, SETUP_WORD_X, ROWS_Y, PAL_TEXT, "Setup");
    } else {
        textprintf(buffer, f, ROWS_X, HEADING_Y, PAL_TEXT, "%s", page->title);
    }
    int all = setup_typing() ? 0 : row_count();
    if (setup_typing())
        draw_setup_typing(buffer);
    // A long page scrolls to keep the cursor in sight.
    int n = all < MOST_SHOWN ? all : MOST_SHOWN;
    if (row < first_shown)
        first_shown = row;
    if (row >= first_shown + n)
        first_shown = row - n + 1;
    if (first_shown > all - n)
        first_shown = all - n;
    for (int r = 0; r < n; r++) {
        char text[80];
        text_of_row(first_shown + r, text, sizeof text);
        textprintf(buffer, f, ROWS_X, ROWS_Y + r * h, PAL_WHITE, "%s", text);
    }
    if (first_shown > 0)
        textprintf(buffer, f, TEXT_RIGHT - 6, ROWS_Y, PAL_TEXT, "^");
    if (first_shown + n < all)
        textprintf(buffer, f, TEXT_RIGHT - 6, ROWS_Y + (n - 1) * h, PAL_TEXT, "v");
    if (n)
        textprintf(buffer, f, CURSOR_X, ROWS_Y + (row - first_shown) * h, PAL_WHITE, ">");
    int y = ROWS_Y + n * h + h / 2;
    if (!news.empty())
        y = draw_wrapped(buffer, news, y, news_colour) + h / 2;
    if (page && page->draw && n)
        page->draw(buffer);
    // What was wrong in zelbrik.cfg when it was read, on the main page.
    if (!page) {
        for (const std::string &fault : settings_faults)
            y = draw_wrapped(buffer, fault, y, PAL_WARNING);
        if (duplicate_keys_line())
            y = draw_wrapped(buffer, duplicate_keys_line(), y, PAL_WARNING);
    }
    // How the page is worked, at its foot.
    const char *hint = setup_typing() ? "Type, or pick with the arrows and Enter"
                       : page ? "Enter or a click: change   Escape: back"
                              : "Enter or a click: open   Escape: quit";
    textprintf(buffer, f, 10, SCREEN_HEIGHT - h - 2, PAL_STAR + 6, "%s", hint);
    draw_pointer(buffer);
    blit(buffer, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
}

static void open_page(const Setup_Page *p)
{
    page = p;
    row = 0;
    first_shown = 0;
    news.clear();
    if (page && page->enter)
        page->enter();
    stale = 1;
}

// The game, or the end of the run; the mouse is the game's no more.
static void leave_setup(void (*then)(void))
{
    left_setup = 1;
    clear_keys();
    // The game itself runs without Allegro's mouse, as it always has.
    if (have_mouse && then) {
        mouse_callback = NULL;
        remove_mouse();
        have_mouse = 0;
    }
    if (then)
        then();
    else
        go_to_screen(NULL);
}

static void act(int r, int action)
{
    news.clear();
    stale = 1;
    if (page) {
        if (r >= page->rows()) {
            if (action == SETUP_CHOOSE) {
                const Setup_Page *was = page;
                open_page(NULL);
                for (int i = 0; i < NUM_PAGES; i++)
                    if (PAGES[i] == was)
                        row = i;
            }
            return;
        }
        page->act(r, action);
        return;
    }
    if (action != SETUP_CHOOSE)
        return;
    if (r < NUM_PAGES)
        open_page(PAGES[r]);
    else if (r - NUM_PAGES == MAIN_START)
        leave_setup(start_game_now);
    else
        leave_setup(NULL);
}

// The mouse's news since the last look: the buttons that went down (1
// left, 2 right), or -1 when it neither moved nor clicked; *gx, *gy the
// game pixel under it (-1 off the picture). The pointer follows it.
static int take_mouse(int *gx, int *gy)
{
    if (!have_mouse)
        return -1;
    if (mouse_needs_poll())
        poll_mouse();
    if (!display_pointer(gx, gy)) {
        *gx = -1;
        *gy = -1;
    }
    int pressed = clicks.exchange(0);
    // Where the pointer stood when setup opened is no choice of a row.
    if (last_mx == -2) {
        last_mx = *gx;
        last_my = *gy;
    }
    if (*gx == last_mx && *gy == last_my && !pressed)
        return -1;
    last_mx = *gx;
    last_my = *gy;
    mouse_seen = 1;
    if (*gx != pointer_x || *gy != pointer_y) {
        pointer_x = *gx;
        pointer_y = *gy;
        stale = 1;
    }
    return pressed;
}

// A row under the mouse takes the cursor, the left button chooses the row
// and the right one steps its value back.
static void look_at_mouse(void)
{
    int gx, gy;
    int pressed = take_mouse(&gx, &gy);
    if (pressed < 0)
        return;
    int h = text_height(setup_font());
    int shown = row_count() < MOST_SHOWN ? row_count() : MOST_SHOWN;
    int r = gy >= ROWS_Y ? (gy - ROWS_Y) / h : -1;
    if (gx < CURSOR_X || gx >= TEXT_RIGHT || r < 0 || r >= shown)
        return;
    r += first_shown;
    if (r != row) {
        row = r;
        stale = 1;
    }
    if (pressed & 1)
        act(r, SETUP_CHOOSE);
    else if (pressed & 2)
        act(r, SETUP_LEFT);
}

// A held key moves the cursor once, then once per keyboard repeat, as in
// the menu. Escape goes back a page; on the main page it quits, as does
// closing the window.
static void setup_frame(void)
{
    if (close_requested()) {
        take_close_request();
        leave_setup(NULL);
        return;
    }
    if (setup_typing()) {
        int gx, gy;
        int pressed = take_mouse(&gx, &gy);
        setup_typing_frame(pressed > 0 && (pressed & 1), gx, gy);
        if (stale)
            draw_page();
        stale = 0;
        return;
    }
    if (page && page->frame && page->frame()) {
        if (stale)
            draw_page();
        stale = 0;
        return;
    }
    int n = row_count();
    if (button_held(BUTTON_UP)) {
        clear_keys();
        row = (row + n - 1) % n;
        stale = 1;
    } else if (button_held(BUTTON_DOWN)) {
        clear_keys();
        row = (row + 1) % n;
        stale = 1;
    } else if (button_held(BUTTON_ENTER)) {
        clear_keys();
        act(row, SETUP_CHOOSE);
    } else if (button_held(BUTTON_LEFT)) {
        clear_keys();
        act(row, SETUP_LEFT);
    } else if (button_held(BUTTON_RIGHT)) {
        clear_keys();
        act(row, SETUP_RIGHT);
    } else if (button_held(BUTTON_ESCAPE)) {
        clear_keys();
        if (page)
            act(page->rows(), SETUP_CHOOSE);
        else
            leave_setup(NULL);
    } else {
        look_at_mouse();
    }
    if (stale && !left_setup)
        draw_page();
    stale = 0;
}

// Allegro's mouse for its buttons; the first look finds the pointer.
static void start_setup_mouse(void)
{
    if (have_mouse)
        return;
    have_mouse = install_mouse() >= 0;
    if (!have_mouse)
        return;
    last_mx = last_my = -2;
    LOCK_VARIABLE(clicks);
    LOCK_FUNCTION(note_click);
    mouse_callback = note_click;
    clicks = 0;
}

static const Setup_Page *resume_page;  // the page to open on coming back

static void enter_setup(void)
{
    set_palette(GFX_PALETTE(DAT_GAME_PALETTE));
    text_mode(-1);
    left_setup = 0;
    clear_keys();
    start_setup_mouse();
    clicks = 0;
    open_page(resume_page);
    resume_page = NULL;
}

static const Screen setup_screen = {enter_setup, NULL, setup_frame};

void return_to_setup(const Setup_Page *p)
{
    resume_page = p;
    go_to_screen(&setup_screen);
}

void begin_setup(BITMAP *b, void (*start_game)(void))
{
    buffer = b;
    start_game_now = start_game;
    go_to_screen(&setup_screen);
}
