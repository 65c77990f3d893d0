// The keyboard read for the game: the tick record, the screens' buttons,
// and the names of key positions.
#include "input.h"

#include "pads.h"

#include <allegro.h>
#include <xalleg.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

// A key position: its name, its X keycode, and the key Allegro reports for
// it on a US layout (used when there is no X keyboard to ask, as in a run
// without a display).
struct Key_Position {
    const char *name;
    int code;
    int us_key;
};

static const Key_Position POSITIONS[] = {
    {"1", 10, KEY_1}, {"2", 11, KEY_2}, {"3", 12, KEY_3}, {"4", 13, KEY_4}, {"5", 14, KEY_5},
    {"6", 15, KEY_6}, {"7", 16, KEY_7}, {"8", 17, KEY_8}, {"9", 18, KEY_9}, {"0", 19, KEY_0},
    {"Minus", 20, KEY_MINUS}, {"Equals", 21, KEY_EQUALS}, {"Backspace", 22, KEY_BACKSPACE},
    {"Tab", 23, KEY_TAB},
    {"Q", 24, KEY_Q}, {"W", 25, KEY_W}, {"E", 26, KEY_E}, {"R", 27, KEY_R}, {"T", 28, KEY_T},
    {"Y", 29, KEY_Y}, {"U", 30, KEY_U}, {"I", 31, KEY_I}, {"O", 32, KEY_O}, {"P", 33, KEY_P},
    {"LeftBracket", 34, KEY_OPENBRACE}, {"RightBracket", 35, KEY_CLOSEBRACE},
    {"Enter", 36, KEY_ENTER}, {"LeftCtrl", 37, KEY_LCONTROL},
    {"A", 38, KEY_A}, {"S", 39, KEY_S}, {"D", 40, KEY_D}, {"F", 41, KEY_F}, {"G", 42, KEY_G},
    {"H", 43, KEY_H}, {"J", 44, KEY_J}, {"K", 45, KEY_K}, {"L", 46, KEY_L},
    {"Semicolon", 47, KEY_SEMICOLON}, {"Apostrophe", 48, KEY_QUOTE}, {"Grave", 49, KEY_TILDE},
    {"LeftShift", 50, KEY_LSHIFT}, {"Backslash", 51, KEY_BACKSLASH},
    {"Z", 52, KEY_Z}, {"X", 53, KEY_X}, {"C", 54, KEY_C}, {"V", 55, KEY_V}, {"B", 56, KEY_B},
    {"N", 57, KEY_N}, {"M", 58, KEY_M},
    {"Comma", 59, KEY_COMMA}, {"Period", 60, KEY_STOP}, {"Slash", 61, KEY_SLASH},
    {"RightShift", 62, KEY_RSHIFT}, {"PadMultiply", 63, KEY_ASTERISK}, {"LeftAlt", 64, KEY_ALT},
    {"Space", 65, KEY_SPACE},
    {"Pad7", 79, KEY_7_PAD}, {"Pad8", 80, KEY_8_PAD}, {"Pad9", 81, KEY_9_PAD},
    {"PadMinus", 82, KEY_MINUS_PAD}, {"Pad4", 83, KEY_4_PAD}, {"Pad5", 84, KEY_5_PAD},
    {"Pad6", 85, KEY_6_PAD}, {"PadPlus", 86, KEY_PLUS_PAD}, {"Pad1", 87, KEY_1_PAD},
    {"Pad2", 88, KEY_2_PAD}, {"Pad3", 89, KEY_3_PAD}, {"Pad0", 90, KEY_0_PAD},
    {"PadPeriod", 91, KEY_DEL_PAD}, {"PadEnter", 104, KEY_ENTER_PAD},
    {"RightCtrl", 105, KEY_RCONTROL}, {"PadDivide", 106, KEY_SLASH_PAD},
    {"RightAlt", 108, KEY_ALTGR}, {"Home", 110, KEY_HOME}, {"Up", 111, KEY_UP},
    {"PageUp", 112, KEY_PGUP}, {"Left", 113, KEY_LEFT}, {"Right", 114, KEY_RIGHT},
    {"End", 115, KEY_END}, {"Down", 116, KEY_DOWN}, {"PageDown", 117, KEY_PGDN},
    {"Insert", 118, KEY_INSERT}, {"Delete", 119, KEY_DEL},
};
static const int NUM_POSITIONS = sizeof POSITIONS / sizeof POSITIONS[0];

const int DEFAULT_SIDE_KEYS[NUM_PLAYERS][NUM_ACTIONS] = {
    {25, 39, 38},    // W, S, A
    {111, 116, 36},  // Up, Down, Enter
};
static int side_keys[NUM_PLAYERS][NUM_ACTIONS];
static int side_keys_set;  // 0: the defaults

static const int BUTTON_KEYS[] = {
    KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_ESC, KEY_Y, KEY_N,
    KEY_SPACE, KEY_PGUP, KEY_PGDN, KEY_HOME, KEY_STOP, KEY_F3,
};

int key_position_named(const char *name)
{
    for (int i = 0; i < NUM_POSITIONS; i++)
        if (strcasecmp(POSITIONS[i].name, name) == 0)
            return POSITIONS[i].code;
    return 0;
}

const char *key_position_name(int position)
{
    for (int i = 0; i < NUM_POSITIONS; i++)
        if (POSITIONS[i].code == position)
            return POSITIONS[i].name;
    return NULL;
}

void set_side_keys(const int keys[NUM_PLAYERS][NUM_ACTIONS])
{
    for (int s = 0; s < NUM_PLAYERS; s++)
        for (int a = 0; a < NUM_ACTIONS; a++)
            side_keys[s][a] = keys[s][a];
    side_keys_set = 1;
}

// The entry of key[] that the key at a position sets under the layout in
// force: Allegro's X keyboard names keys by their label, and its table
// from keycodes to its own key numbers tells which label sits where.
static int key_at(int position)
{
    if (_xwin.display && position > 0 && position < 256 && _xwin.keycode_to_scancode[position] > 0)
        return _xwin.keycode_to_scancode[position];
    for (int i = 0; i < NUM_POSITIONS; i++)
        if (POSITIONS[i].code == position)
            return POSITIONS[i].us_key;
    return 0;
}

int key_position_of(int allegro_key)
{
    if (allegro_key <= 0)
        return 0;
    if (_xwin.display)
        for (int code = 1; code < 256; code++)
            if (_xwin.keycode_to_scancode[code] == allegro_key && key_position_name(code))
                return code;
    for (int i = 0; i < NUM_POSITIONS; i++)
        if (POSITIONS[i].us_key == allegro_key)
            return POSITIONS[i].code;
    return 0;
}

// The keys whose labels change between layouts: the rows of digits,
// letters and signs. The others (Enter, the arrows, Ctrl...) keep their
// own names, which X spells its own way.
static int label_varies(int position)
{
    return (position >= 10 && position <= 21) || (position >= 24 && position <= 35) ||
           (position >= 38 && position <= 49) || (position >= 51 && position <= 61);
}

const char *key_position_label(int position)
{
    static char label[32];
    int k = key_at(position);
    const char *name = label_varies(position) && k > 0 && k < KEY_MAX ? scancode_to_name(k) : NULL;
    if (!name || !name[0] || !strcmp(name, "(none)"))
        return key_position_name(position);
    std::snprintf(label, sizeof label, "%s", name);
    if (!label[1])
        label[0] = (char)toupper((unsigned char)label[0]);
    return label;
}

static int position_held(int position)
{
    int k = key_at(position);
    return k > 0 && k < KEY_MAX && key[k] != 0;
}

void sample_held_sides(int side[NUM_PLAYERS])
{
    static const int FLAGS[NUM_ACTIONS] = {TICK_UP, TICK_DOWN, TICK_FIRE};
    const int(*keys)[NUM_ACTIONS] = side_keys_set ? side_keys : DEFAULT_SIDE_KEYS;
    poll_pads();
    for (int s = 0; s < NUM_PLAYERS; s++) {
        side[s] = pad_side_bits(s);
        for (int a = 0; a < NUM_ACTIONS; a++)
            if (position_held(keys[s][a]))
                side[s] |= FLAGS[a];
    }
}

int button_held(int button)
{
    if (button < 0 || button >= (int)(sizeof BUTTON_KEYS / sizeof BUTTON_KEYS[0]))
        return 0;
    poll_pads();
    // A side's pad unplugged in a match opens the quit prompt, as Escape.
    if (button == BUTTON_ESCAPE && pad_lost())
        return 1;
    return key[BUTTON_KEYS[button]] != 0 || pad_button_held(button);
}

int button_pressed(int button)
{
    if (button_held(button))
        return 1;
    if (button < 0 || button >= (int)(sizeof BUTTON_KEYS / sizeof BUTTON_KEYS[0]))
        return 0;
    while (keypressed())
        if ((readkey() >> 8) == BUTTON_KEYS[button])
            return 1;
    return 0;
}

int any_key_pressed(void)
{
    poll_pads();
    return keypressed() || pad_pressed();
}

void clear_keys(void)
{
    clear_keybuf();
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
    clear_pads();
}
