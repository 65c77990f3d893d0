// The screens: the splash, the typewriter intro, the main menu with its
// controls page and quit prompt, the options page and its volume bars.
// Each is a state of the paced loop (frame.h): what used to wait in a loop
// of its own now looks once a pass and leaves its waiting to the loop, and
// draws only when its picture changes.
#include "screens.h"

#include "display.h"
#include "input.h"
#include "window.h"

#include <cstring>

// The screens use Allegro's classic text calls: text_mode(-1), set once by
// the intro, makes every later textprintf draw without a background.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

BITMAP *screens_buffer;
void (*start_chosen_match)(int flag);

// ---------------------------------------------------------------- splash

extern const Screen splash_screen, intro_screen, intro_pause_screen;

// Drawn while the palette is black, then faded in; three seconds, and no
// key cuts them short; closing the window does, for the menu's quit
// prompt. Then black again, in the game's palette.
enum { SPLASH_SHOW, SPLASH_STARTS, SPLASH_STANDS, SPLASH_GONE };
static int splash_step;

// A whole-screen picture of the datafile, faded in from black.
static void show_picture(int item)
{
    blit(GFX_BITMAP(item), screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
    fade_screen_in(GFX_PALETTE(DAT_GAME_PALETTE), 5);
}

static void enter_splash(void)
{
    clear(screen);
    present_screen();
    splash_step = SPLASH_SHOW;
    fade_screen_out(10);
}

static void splash_frame(void)
{
    switch (splash_step) {
    case SPLASH_SHOW:
        splash_step = SPLASH_STARTS;
        show_picture(DAT_SPLASH);
        return;
    case SPLASH_STARTS:
        x_ = 0;
        splash_step = SPLASH_STANDS;
        // fall through
    case SPLASH_STANDS:
        if (x_ < 30 && !close_requested())
            return;
        splash_step = SPLASH_GONE;
        fade_screen_out(5);
        return;
    case SPLASH_GONE:
        clear(screen);
        present_screen();
        set_pallete(GFX_PALETTE(DAT_GAME_PALETTE));
        go_to_screen(&intro_screen);
        return;
    }
}

const Screen splash_screen = {enter_splash, NULL, splash_frame};

void zelbrik_intros(BITMAP *b, int mode)
{
    (void)b;
    gspeed = 0;
    aspeed = 0;
    x_ = 0;
    if (mode == 0)
        go_to_screen(&splash_screen);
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

static char text[TEXT_ROWS][TEXT_COLS];
static int cur_char, cur_line;
static int intro_drawn;  // the character at the position is on the screen

static void enter_intro(void)
{
    std::memcpy(text, intro_text, sizeof text);
    gspeed = 0;
    aspeed = 0;
    cur_char = 0;
    cur_line = 0;
    intro_drawn = 0;
    clear_to_color(screens_buffer, PAL_TINT);
    text_mode(-1);
    // Keys pressed during the splash do not count.
    clear_keys();
}

// One position per logic tick: a row of n characters takes n steps, the
// last reaching its terminating zero and moving on to the next row, so an
// empty row costs one step. The passes after a tick draw the character at
// the position (ticks that come together draw only the last), and the
// buffer is never cleared.
static void intro_tick(void)
{
    cur_char++;
    play_sfx(SND_TYPING, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    if (text[cur_line][cur_char] == 0) {
        cur_line++;
        cur_char = 0;
        if (cur_line > TEXT_ROWS - 1) {
            go_to_screen(&intro_pause_screen);
            return;
        }
    }
    check_sfx();
    intro_drawn = 0;
}

// A key, or closing the window, goes to the menu at once, without the pause.
static void intro_frame(void)
{
    if (any_key_pressed() || close_requested()) {
        clear_keys();
        go_to_screen(&menu_screen);
        return;
    }
    if (intro_drawn)
        return;
    textprintf(screens_buffer, font, cur_char * 8, cur_line * 8, PAL_TEXT, "%c",
               text[cur_line][cur_char]);
    blit(screens_buffer, screen, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    present_screen();
    intro_drawn = 1;
}

const Screen intro_screen = {enter_intro, intro_tick, intro_frame};

// The finished message stays two seconds; keys wait for the menu.
static void enter_intro_pause(void)
{
    x_ = 0;
}

static void intro_pause_frame(void)
{
    if (x_ >= 20 || close_requested())
        go_to_screen(&menu_screen);
}

const Screen intro_pause_screen = {enter_intro_pause, NULL, intro_pause_frame};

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

extern const Screen menu_list_screen, controls_screen, quit_prompt_screen, options_screen,
    match_screen;

enum { MENU_ROWS = 5 };

static const char *const menu_labels[MENU_ROWS] = {
    "1 Player game",
    "2 Player game",
    "See the controls",
    "Options",
    "Quit",
};

static FONT *menu_font(void)
{
    return GFX_FONT(DAT_MENU_FONT);
}

static int disp_message;  // the message sprite of this visit to the menu
static int menu_y;        // the row of the cursor
static int menu_drawn_y;  // the row drawn last, -1 for none
static int match_flag;    // what the chosen match is: 0 one player, 1 two

// Every sub-screen comes back to the list with the cursor on the first row
// and the same message sprite; a match comes back to the menu afresh.
static void enter_menu(void)
{
    disp_message = session_rand() % 5;
    clear(screens_buffer);
    go_to_screen(&menu_list_screen);
}

const Screen menu_screen = {enter_menu, NULL, NULL};

static void draw_menu(BITMAP *b, int y)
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

static void enter_menu_list(void)
{
    menu_y = 0;
    menu_drawn_y = -1;
    clear_keys();
}

// ENTER on a row (or ESC, as ENTER on the first) leaves the list.
static void choose(int row)
{
    switch (row) {
    case 0:
    case 1:
        match_flag = row;
        go_to_screen(&match_screen);
        break;
    case 2:
        go_to_screen(&controls_screen);
        break;
    case 3:
        go_to_screen(&options_screen);
        break;
    default:
        go_to_screen(&quit_prompt_screen);
        break;
    }
}

// Clearing the keys after each move makes a held key move the cursor once,
// then once per keyboard repeat. Closing the window counts as ENTER on
// "Quit".
static void menu_list_frame(void)
{
    if (close_requested()) {
        choose(MENU_ROWS - 1);
        return;
    }
    if (button_held(BUTTON_UP) && menu_y > 0) {
        clear_keys();
        menu_y--;
    }
    if (button_held(BUTTON_DOWN) && menu_y <= 3) {
        clear_keys();
        menu_y++;
    }
    if (menu_y != menu_drawn_y) {
        draw_menu(screens_buffer, menu_y);
        menu_drawn_y = menu_y;
    }
    // One look at both keys, so ENTER wins whenever it was down.
    int enter = button_held(BUTTON_ENTER);
    int esc = button_held(BUTTON_ESCAPE);
    if (enter) {
        clear_keys();
        choose(menu_y);
    } else if (esc) {
        clear_keys();
        choose(0);
    }
}

const Screen menu_list_screen = {enter_menu_list, NULL, menu_list_frame};

// The match starts its own screen; it comes back to the menu afresh.
static void enter_match(void)
{
    start_chosen_match(match_flag);
}

const Screen match_screen = {enter_match, NULL, NULL};

// ---------------------------------------------------------------- controls

// Only the presses made after the fade-in count, not the ENTER that opened
// the page. No fade on the way back: the palette is already in.
enum { CONTROLS_SHOW, CONTROLS_OPEN, CONTROLS_STAND };
static int controls_step;

static void enter_controls(void)
{
    controls_step = CONTROLS_SHOW;
    fade_screen_out(5);
}

static void controls_frame(void)
{
    switch (controls_step) {
    case CONTROLS_SHOW:
        clear(screen);
        controls_step = CONTROLS_OPEN;
        show_picture(DAT_CONTROLS);
        return;
    case CONTROLS_OPEN:
        clear_keys();
        controls_step = CONTROLS_STAND;
        // fall through
    case CONTROLS_STAND:
        if (!any_key_pressed() && !close_requested())
            return;
        clear_keys();
        clear(screen);
        go_to_screen(&menu_list_screen);
        return;
    }
}

const Screen controls_screen = {enter_controls, NULL, controls_frame};

// ---------------------------------------------------------------- quit prompt

// Y ends the loop. N wins when both keys are down. Closing the window
// while the prompt shows quits at once. The prompt goes out with the
// loop's first wait.
static void enter_quit_prompt(void)
{
    take_close_request();
    clear(screen);
    textprintf(screen, font, 50, 50, PAL_WHITE, "Really quit? (Y/N)");
    clear_keys();
}

// The match's prompt answers it too: N wins over Y, and closing the window
// again quits at once.
static void quit_prompt_frame(void)
{
    int a = answer_quit_prompt();
    if (a == PROMPT_STAY)
        go_to_screen(&menu_list_screen);
    else if (a == PROMPT_LEAVE)
        go_to_screen(NULL);
}

const Screen quit_prompt_screen = {enter_quit_prompt, NULL, quit_prompt_frame};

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

// 1 when the page is to be left, 0 when it stays, -1 while ENTER is held on
// a volume row: then the page waits, drawing nothing, until it is released,
// and leaves only if ESC is down at that moment. Closing the window leaves
// it, for the menu's quit prompt.
static int options_leave_test(int y3)
{
    if (close_requested())
        return 1;
    int esc = button_held(BUTTON_ESCAPE);
    int enter = button_held(BUTTON_ENTER);
    if (!esc && !enter)
        return 0;
    if (y3 == 2 || !enter)
        return 1;
    return -1;
}

static int options_y;
static int options_holding;  // ENTER is held on a volume row
// What the page shows: the cursor's row and the two volumes; -1 for nothing.
static int drawn_y = -1, drawn_sfx, drawn_music;

static void enter_options(void)
{
    clear_keys();
    options_y = 0;
    options_holding = 0;
    drawn_y = -1;
}

// Leaving always writes the file, changed or not.
static void leave_options(void)
{
    save_options();
    go_to_screen(&menu_list_screen);
}

static void options_frame(void)
{
    if (options_holding) {
        int leave = options_leave_test(options_y);
        if (leave < 0)
            return;
        options_holding = 0;
        if (leave) {
            leave_options();
            return;
        }
    }
    handle_options_keys(&options_y);
    if (options_y != drawn_y || opt.sfx_volume != drawn_sfx || opt.music_volume != drawn_music) {
        draw_options(screens_buffer, options_y);
        drawn_y = options_y;
        drawn_sfx = opt.sfx_volume;
        drawn_music = opt.music_volume;
    }
    int leave = options_leave_test(options_y);
    if (leave > 0)
        leave_options();
    else if (leave < 0)
        options_holding = 1;
}

const Screen options_screen = {enter_options, NULL, options_frame};
