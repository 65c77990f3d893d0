// Setup's Controls page: each side's three keys, shown by what they say
// under the keyboard layout in force, changed by choosing a row and
// pressing the new key. A key that another row has already is refused with
// a line, so no key ever plays two actions.
#include "setup.h"

#include "input.h"
#include "pads.h"
#include "settings.h"

#include <cstdio>

static const char *const SIDE_NAMES[NUM_PLAYERS] = {"Left", "Right"};
static const char *const ACTION_NAMES[NUM_ACTIONS] = {"up", "down", "fire"};

static int waiting = -1;  // the row whose new key is awaited, or -1

static int controls_rows(void)
{
    return NUM_PLAYERS * NUM_ACTIONS;
}

static void controls_row_text(int r, char *text, int size)
{
    int side = r / NUM_ACTIONS, action = r % NUM_ACTIONS;
    if (r == waiting) {
        std::snprintf(text, size, "%s %s: press a key", SIDE_NAMES[side], ACTION_NAMES[action]);
        return;
    }
    const char *label = key_position_label(settings.keys[side][action]);
    std::snprintf(text, size, "%s %s: %s", SIDE_NAMES[side], ACTION_NAMES[action], label ? label : "none");
}

static void enter_controls(void)
{
    waiting = -1;
}

static void controls_act(int r, int action)
{
    if (action != SETUP_CHOOSE)
        return;
    waiting = r;
    clear_keys();
    say_in_setup("Press the new key; Escape keeps the one there is.", PAL_WHITE);
}

// The row that has the position already, or -1.
static int row_with(int position)
{
    for (int r = 0; r < controls_rows(); r++)
        if (settings.keys[r / NUM_ACTIONS][r % NUM_ACTIONS] == position)
            return r;
    return -1;
}

const char *duplicate_keys_line(void)
{
    static char line[120];
    for (int r = 0; r < controls_rows(); r++) {
        int other = row_with(settings.keys[r / NUM_ACTIONS][r % NUM_ACTIONS]);
        if (other != r) {
            std::snprintf(line, sizeof line, "%s is both %s %s and %s %s: choose another in Controls.",
                          key_position_label(settings.keys[r / NUM_ACTIONS][r % NUM_ACTIONS]),
                          SIDE_NAMES[other / NUM_ACTIONS], ACTION_NAMES[other % NUM_ACTIONS],
                          SIDE_NAMES[r / NUM_ACTIONS], ACTION_NAMES[r % NUM_ACTIONS]);
            return line;
        }
    }
    return NULL;
}

// A key that goes down while a row waits is its new key; Escape, a pad's B
// or a click keeps the old one.
static int controls_frame(void)
{
    if (waiting < 0)
        return 0;
    int side = waiting / NUM_ACTIONS, action = waiting % NUM_ACTIONS;
    poll_pads();
    if (pad_button_held(BUTTON_ESCAPE) || mouse_b) {
        clear_keys();
        waiting = -1;
        say_in_setup(NULL, PAL_WHITE);
        return 1;
    }
    if (!keypressed())
        return 1;
    int k = readkey() >> 8;
    clear_keys();
    if (k == KEY_ESC) {
        waiting = -1;
        say_in_setup(NULL, PAL_WHITE);
        return 1;
    }
    int position = key_position_of(k);
    char line[120];
    int other = row_with(position);
    if (!position) {
        std::snprintf(line, sizeof line, "That key cannot be a paddle's key; press another.");
        say_in_setup(line, PAL_WARNING);
        return 1;
    }
    if (other >= 0 && other != waiting) {
        std::snprintf(line, sizeof line, "%s is %s %s already; press another key, or Escape.",
                      key_position_label(position), SIDE_NAMES[other / NUM_ACTIONS],
                      ACTION_NAMES[other % NUM_ACTIONS]);
        say_in_setup(line, PAL_WARNING);
        return 1;
    }
    settings.keys[side][action] = position;
    set_side_keys(settings.keys);
    waiting = -1;
    if (save_settings() < 0)
        say_in_setup("The settings could not be saved.", PAL_WARNING);
    else
        say_in_setup(NULL, PAL_WHITE);
    return 1;
}

const Setup_Page setup_controls_page = {
    "Controls", enter_controls, controls_rows, controls_row_text, controls_act, controls_frame, NULL,
};
