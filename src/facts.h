// Zelbrik's fixed facts, the ones the game, the platform layer, the asset
// generator and the tests all go by: the picture's size, where the colours
// stand in the palette, the datafile's objects in order, and the buttons
// of a side. Nothing here needs a library.
#ifndef ZELBRIK_FACTS_H
#define ZELBRIK_FACTS_H

// ---------------------------------------------------------------- sizes

enum {
    NUM_PLAYERS = 2,
    NUM_BALLS = 4,
    NUM_ROCKETS = 9,
    NUM_STARS = 100,
    NUM_SFX = 6,
    SCREEN_WIDTH = 320,
    SCREEN_HEIGHT = 200
};

// ---------------------------------------------------------------- palette

// Where the colours stand in the game palette, which the asset generator
// makes and the game draws with.
enum {
    PAL_BLACK = 0,
    PAL_GREY = 1,     // 1..15 neutral greys
    PAL_RED = 16,     // 16-entry ramps, dark to bright
    PAL_FIRE = 32,
    PAL_GREEN = 48,
    PAL_CYAN = 64,
    PAL_BLUE = 80,
    PAL_PURPLE = 96,
    PAL_SKIN = 112,
    PAL_BROWN = 128,
    PAL_STEEL = 144,
    PAL_GOLD = 160,
    PAL_AMBER = 176,   // 176..183, the text amber at 180
    PAL_TEXT = 180,
    PAL_NAVY = 184,    // 184..199, night blues around the play-field tint
    PAL_TINT = 190,
    PAL_DIMMED = 200,  // 200..229 and 231..239: colours seen through the tint
    PAL_WARNING = 230,
    PAL_STAR = 240,    // 240..254 even ramp from dim to bright
    PAL_STAR_SLOW = 247,    // the stars by speed: 1, 2 and 3 pixels a tick
    PAL_STAR_MEDIUM = 251,
    PAL_STAR_FAST = 254,
    PAL_WHITE = 255
};

// The translucent layer over the play field: what is drawn through the
// colour table weighs LAYER_SOLIDITY/255, what lies under it the rest.
enum { LAYER_SOLIDITY = 175 };

// ---------------------------------------------------------------- a side's buttons

// What one side holds in a tick, as bits: the input record carries one
// such set for each paddle.
enum { TICK_UP = 1, TICK_DOWN = 2, TICK_FIRE = 4 };

// The most ticks a network match may hold each side's input before its
// tick uses it (the settings' [network] delay; the host's counts).
enum { MAX_INPUT_DELAY = 5 };

// ---------------------------------------------------------------- datafile

// Every object of zelbrik.dat, in its order: the game's name for its
// position (also its name in the file), its kind, and the file the asset
// generator makes it from. The game, the generator, the datafile check and
// the tests all read this one list. (Allegro's own DAT_PALETTE, DAT_BITMAP
// and so on name the kinds of object, not positions.)
// The music module's object type, the one the music player registers
// (DAT_ID is Allegro's, for those that use the kinds).
#define DAT_MOD DAT_ID('M', 'O', 'D', ' ')

#define ZELBRIK_OBJECTS(X) \
    X(DAT_GAME_PALETTE, DAT_PALETTE, "palette.pcx") \
    X(DAT_BALL, DAT_BITMAP, "ball.pcx") \
    X(DAT_PADDLE, DAT_BITMAP, "paddle.pcx") \
    X(DAT_COUNTDOWN_1, DAT_BITMAP, "count_two.pcx") \
    X(DAT_COUNTDOWN_2, DAT_BITMAP, "count_one.pcx") \
    X(DAT_LIFE_ICON, DAT_BITMAP, "life_icon.pcx") \
    X(DAT_MENU_FONT, DAT_FONT, "menu_font.pcx") \
    X(DAT_CONTROLS, DAT_BITMAP, "controls.pcx") \
    X(SND_BALL_LOST, DAT_SAMPLE, "ball_lost.wav") \
    X(SND_PADDLE, DAT_SAMPLE, "paddle_hit.wav") \
    X(DAT_ROCKET_ICON, DAT_BITMAP, "rocket_icon.pcx") \
    X(DAT_ROCKET_FRONT, DAT_BITMAP, "rocket_front.pcx") \
    X(DAT_ROCKET_REAR, DAT_BITMAP, "rocket_rear.pcx") \
    X(SND_ROCKET_LAUNCH, DAT_SAMPLE, "rocket_launch.wav") \
    X(SND_ROCKET_FLIGHT, DAT_SAMPLE, "rocket_flight.wav") \
    X(SND_ROCKET_HIT, DAT_SAMPLE, "rocket_hit.wav") \
    X(SND_PLAYER_WINS_1, DAT_SAMPLE, "player_wins_1.wav") \
    X(SND_PLAYER_WINS_2, DAT_SAMPLE, "player_wins_2.wav") \
    X(SND_PLAYER_WINS_3, DAT_SAMPLE, "player_wins_3.wav") \
    X(SND_COMPUTER_WINS_1, DAT_SAMPLE, "computer_wins_1.wav") \
    X(SND_COMPUTER_WINS_2, DAT_SAMPLE, "computer_wins_2.wav") \
    X(SND_COMPUTER_WINS_3, DAT_SAMPLE, "computer_wins_3.wav") \
    X(DAT_PORTRAIT_LEFT, DAT_BITMAP, "portrait_player.pcx") \
    X(DAT_PORTRAIT_RIGHT, DAT_BITMAP, "portrait_computer.pcx") \
    X(DAT_SPLASH, DAT_BITMAP, "splash.pcx") \
    X(SND_TYPING, DAT_SAMPLE, "typing.wav") \
    X(DAT_MENU_TITLE, DAT_BITMAP, "menu_title.pcx") \
    X(DAT_CROSS_RIGHT_LOST, DAT_BITMAP, "cross_right_lost.pcx") \
    X(DAT_CROSS_LEFT_LOST, DAT_BITMAP, "cross_left_lost.pcx") \
    X(DAT_CROSS_COMPUTER_LOST_1, DAT_BITMAP, "cross_computer_lost_1.pcx") \
    X(DAT_CROSS_COMPUTER_LOST_2, DAT_BITMAP, "cross_computer_lost_2.pcx") \
    X(DAT_CROSS_COMPUTER_LOST_3, DAT_BITMAP, "cross_computer_lost_3.pcx") \
    X(DAT_CROSS_COMPUTER_LOST_4, DAT_BITMAP, "cross_computer_lost_4.pcx") \
    X(DAT_MENU_MESSAGE_1, DAT_BITMAP, "menu_message_1.pcx") \
    X(DAT_MENU_MESSAGE_2, DAT_BITMAP, "menu_message_2.pcx") \
    X(DAT_MENU_MESSAGE_3, DAT_BITMAP, "menu_message_3.pcx") \
    X(DAT_MENU_MESSAGE_4, DAT_BITMAP, "menu_message_4.pcx") \
    X(DAT_MENU_MESSAGE_5, DAT_BITMAP, "menu_message_5.pcx") \
    X(DAT_MUSIC, DAT_MOD, "music.mod")

enum {
#define ZELBRIK_OBJECT_POSITION(name, kind, file) name,
    ZELBRIK_OBJECTS(ZELBRIK_OBJECT_POSITION)
#undef ZELBRIK_OBJECT_POSITION
    DAT_OBJECT_COUNT
};

// The portraits' size as the asset generator paints them (objects 22 and
// 23); the game goes by the loaded pictures' own.
enum { PORTRAIT_WIDTH = 140, PORTRAIT_HEIGHT = 180 };

// The groups that the game picks one of at random: the first of each.
enum {
    SND_PLAYER_WINS = SND_PLAYER_WINS_1,      // 3 samples
    SND_COMPUTER_WINS = SND_COMPUTER_WINS_1,  // 3 samples
    DAT_CROSS_COMPUTER_LOST = DAT_CROSS_COMPUTER_LOST_1,  // 4 pictures
    DAT_MENU_MESSAGE = DAT_MENU_MESSAGE_1     // 5 pictures
};

#endif
