// The screens: the splash, the typewriter intro, the main menu with its
// controls page and quit prompt, the options page and its volume bars.
#include "zelbrik.h"

#include "display.h"
#include "input.h"
#include "window.h"

#include <cstring>

// The screens use Allegro's classic text calls: text_mode(-1), set once by
// the intro, makes every later textprintf draw without a background.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// ---------------------------------------------------------------- splash

void zelbrik_intros(BITMAP *b, int mode)
{
    (void)b;
    gspeed = 0;
    aspeed = 0;
    x_ = 0;
    if (mode != 0)
        return;

    clear(screen);
    present_screen();
    fade_out(10);
    // Drawn while the palette is black, then faded in.
    blit(GFX_BITMAP(DAT_SPLASH), screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
    fade_in(GFX_PALETTE(DAT_GAME_PALETTE), 5);
    // Three seconds, and no key cuts it short; closing the window does,
    // for the menu's quit prompt.
    x_ = 0;
    while (x_ < 30 && !close_requested())
        wait_display();
    fade_out(5);
    clear(screen);
    present_screen();
    set_pallete(GFX_PALETTE(DAT_GAME_PALETTE));
}

// ---------------------------------------------------------------- typewriter

enum { TEXT_ROWS = 9, TEXT_COLS = 40 };

static const char intro_text[TEXT_ROWS][TEXT_COLS] = {
    "Glimmerdeck v1.0",
    "----------------",
    "Made 'happily' by Dremko Enterprises",
    "... Any complaints? Who cares! ...",
    "",
    "",
    "Status: Active",
    "",
    "Objective #1: Entertain user",
};

// One position per logic tick: a row of n characters takes n steps, the
// last reaching its terminating zero and moving on to the next row, so an
// empty row costs one step. Between ticks the character at the current
// position is drawn again and again, and the buffer is never cleared.
void zelbrik_intro(BITMAP *buffer1, BITMAP *buffer2)
{
    (void)buffer1;
    char text[TEXT_ROWS][TEXT_COLS];
    std::memcpy(text, intro_text, sizeof text);
    gspeed = 0;
    aspeed = 0;
    int cur_char = 0;
    int cur_line = 0;
    clear_to_color(buffer2, PAL_TINT);
    text_mode(-1);
    // Keys pressed during the splash do not count.
    clear_keys();

    for (;;) {
        if (gspeed < aspeed) {
            cur_char++;
            play_sfx(SND_TYPING, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
            if (text[cur_line][cur_char] == 0) {
                cur_line++;
                cur_char = 0;
                if (cur_line > TEXT_ROWS - 1)
                    break;
            }
            check_sfx();
            gspeed++;
        } else {
            if (any_key_pressed() || close_requested()) {
                clear_keys();
                return;
            }
            textprintf(buffer2, font, cur_char * 8, cur_line * 8, PAL_TEXT, "%c",
                       text[cur_line][cur_char]);
            blit(buffer2, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
            present_screen();
        }
    }

    // The finished message stays two seconds; keys wait for the menu.
    x_ = 0;
    while (x_ < 20 && !close_requested())
        wait_display();
}

// ---------------------------------------------------------------- volume bar

// A bar of max_value one-pixel columns from x, one text line of the menu
// font high, shaded from min_col toward max_col. The colour steps in single
// precision, stored back after every column: double precision would give
// other colours for some lengths. The bar stops at the bitmap's right edge.
void draw_shade_bar(BITMAP *b, int max_col, int min_col, int x, int y, int max_value)
{
    int bh = text_height(GFX_FONT(DAT_MENU_FONT)) - 1;
    float col = min_col;
    float col_add = (float)(max_col - min_col) / max_value;
    int x2 = x;
    for (int i = 0; i < max_value && x2 < b->w; i++) {
        line(b, x2, y, x2, y + bh, (int)col);
        x2++;
        col = col + col_add;
        if ((int)col > max_col)
            col = max_col;
    }
}

// ---------------------------------------------------------------- menu

enum { MENU_ROWS = 5 };

static const char *const menu_labels[MENU_ROWS] = {
    "1 Player game",
    "2 Player game",
    "See the controls",
    "Options",
    "Quit",
};

enum Menu_Choice {
    CHOICE_ONE_PLAYER,
    CHOICE_TWO_PLAYERS,
    CHOICE_CONTROLS,
    CHOICE_OPTIONS,
    CHOICE_QUIT,
    CHOICE_ESCAPE
};

static FONT *menu_font(void)
{
    return GFX_FONT(DAT_MENU_FONT);
}

static void draw_menu(BITMAP *b, int y, int disp_message)
{
    int h = text_height(menu_font());
    clear(b);
    for (int row = 0; row < MENU_ROWS; row++)
        textprintf(b, menu_font(), 50, 50 + row * h, PAL_WHITE, "%s", menu_labels[row]);
    textprintf(b, menu_font(), 40, 50 + y * h, PAL_WHITE, ">");
    // The sprites come after the text and cover it where they overlap.
    draw_sprite(b, GFX_BITMAP(DAT_MENU_MESSAGE + disp_message), 0, 175);
    draw_sprite(b, GFX_BITMAP(DAT_MENU_TITLE), 40, 0);
    blit(b, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
}

// The list, redrawn as fast as the machine goes. Clearing the keys after
// each move makes a held key move the cursor once, then once per keyboard
// repeat. Returns the row that ENTER was pressed on, or CHOICE_ESCAPE;
// closing the window counts as ENTER on "Quit".
static int run_menu_list(BITMAP *b, int disp_message)
{
    int y = 0;
    clear_keys();
    for (;;) {
        if (close_requested())
            return CHOICE_QUIT;
        if (button_held(BUTTON_UP) && y > 0) {
            clear_keys();
            y--;
        }
        if (button_held(BUTTON_DOWN) && y <= 3) {
            clear_keys();
            y++;
        }
        draw_menu(b, y, disp_message);
        // One look at both keys, so ENTER wins whenever it was down.
        int enter = button_held(BUTTON_ENTER);
        int esc = button_held(BUTTON_ESCAPE);
        if (enter) {
            clear_keys();
            return y;
        }
        if (esc) {
            clear_keys();
            return CHOICE_ESCAPE;
        }
    }
}

// Only the presses made after the fade-in count, not the ENTER that opened
// the page. No fade on the way back: the palette is already in.
static void display_controls(void)
{
    fade_out(5);
    clear(screen);
    blit(GFX_BITMAP(DAT_CONTROLS), screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
    fade_in(GFX_PALETTE(DAT_GAME_PALETTE), 5);
    clear_keys();
    while (!any_key_pressed() && !close_requested())
        wait_display();
    clear_keys();
    clear(screen);
}

// Returns 1 to quit. N wins when both keys are down. Closing the window
// while the prompt shows quits at once.
static int quit_game(void)
{
    take_close_request();
    clear(screen);
    textprintf(screen, font, 50, 50, PAL_WHITE, "Really quit? (Y/N)");
    clear_keys();
    for (;;) {
        if (close_requested())
            return 1;
        int yes = button_held(BUTTON_YES);
        int no = button_held(BUTTON_NO);
        if (no)
            return 0;
        if (yes)
            return 1;
        wait_display();
    }
}

// ---------------------------------------------------------------- options

// The bars are made for volumes of 0 to 255: 51 columns at most, ending at
// x = 178. An edited options file may hold any number; its bar stays at
// full length.
static int bar_columns(int volume)
{
    int columns = volume / 5;
    return columns > 51 ? 51 : columns;
}

static void draw_options(BITMAP *b, int y3)
{
    int h = text_height(menu_font());
    clear(b);
    textprintf(b, menu_font(), 50, 50, PAL_WHITE, "SFX Volume  ");
    // The bars start one blank past the labels, at 6 pixels a character.
    if (opt.sfx_volume > 0)
        draw_shade_bar(b, PAL_WHITE, PAL_STAR, 50 + 6 * (int)std::strlen("SFX Volume   "), 50,
                       bar_columns(opt.sfx_volume));
    textprintf(b, menu_font(), 50, 50 + h, PAL_WHITE, "Music Volume");
    if (opt.music_volume > 0)
        draw_shade_bar(b, PAL_WHITE, PAL_STAR, 50 + 6 * (int)std::strlen("Music Volume "), 50 + h,
                       bar_columns(opt.music_volume));
    textprintf(b, menu_font(), 50, 50 + 2 * h, PAL_WHITE, "Back");
    textprintf(b, menu_font(), 40, 50 + y3 * h, PAL_WHITE, ">");
    if (!use_sound)
        textprintf(b, menu_font(), 0, 185, PAL_WARNING, "Warning: Sound card not detected");
    blit(b, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
}

// Steps of 5; a value not above 0 is not lowered, one above 254 not raised.
static void change_volume(int *volume, int left, int right)
{
    if (left) {
        if (*volume > 0)
            *volume -= 5;
    } else if (right) {
        if (*volume <= 254)
            *volume += 5;
    }
}

// The page's cursor and volume keys for one pass. The effects row plays
// its test sound at every LEFT or RIGHT, also at a bound; the music row
// hands the volume to the player at once.
static void handle_options_keys(int *y3)
{
    int up = button_held(BUTTON_UP), down = button_held(BUTTON_DOWN);
    int left = button_held(BUTTON_LEFT), right = button_held(BUTTON_RIGHT);

    if (up && *y3 > 0)
        (*y3)--;
    else if (down && *y3 <= 1)
        (*y3)++;

    if (*y3 == 0)
        change_volume(&opt.sfx_volume, left, right);
    else if (*y3 == 1)
        change_volume(&opt.music_volume, left, right);

    if (!up && !down && !left && !right)
        return;
    if (left || right) {
        check_sfx();
        if (*y3 == 0)
            play_sfx(SND_TYPING, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
        else if (*y3 == 1)
            set_sound_values();
    }
    clear_keys();
}

// Returns 1 when the page is to be left. ENTER held on a volume row does
// nothing: the page waits, drawing nothing, until it is released, and then
// leaves only if ESC is down at that moment. Closing the window leaves it,
// for the menu's quit prompt.
static int options_leave_test(int y3)
{
    for (;;) {
        if (close_requested())
            return 1;
        int esc = button_held(BUTTON_ESCAPE);
        int enter = button_held(BUTTON_ENTER);
        if (!esc && !enter)
            return 0;
        if (y3 == 2 || !enter)
            return 1;
        wait_display();
    }
}

// Leaving always writes the file, changed or not.
static void options_page(BITMAP *b)
{
    clear_keys();
    int y3 = 0;
    for (;;) {
        handle_options_keys(&y3);
        draw_options(b, y3);
        if (options_leave_test(y3))
            break;
    }
    save_options();
}

// ---------------------------------------------------------------- main menu

// Returns 0 for a one-player game (also on ESC in the list), 1 for two
// players, -1 to quit. Every sub-screen comes back to the list with the
// cursor on the first row and the same message sprite.
int zelbrik_main_menu(BITMAP *b)
{
    int disp_message = session_rand() % 5;
    clear(b);
    for (;;) {
        switch (run_menu_list(b, disp_message)) {
        case CHOICE_ONE_PLAYER:
        case CHOICE_ESCAPE:
            return 0;
        case CHOICE_TWO_PLAYERS:
            return 1;
        case CHOICE_CONTROLS:
            display_controls();
            break;
        case CHOICE_OPTIONS:
            options_page(b);
            break;
        case CHOICE_QUIT:
            if (quit_game())
                return -1;
            break;
        }
    }
}
