// Writes the source files of zelbrik.dat and objects.lst, the packing order.
//   make_assets OUTPUT_DIR
#include "assets.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

struct Asset {
    const char *type;
    const char *name;
    const char *file;
};

// Datafile order: the game finds every object by its position.
const Asset assets[] = {
    {"PAL", "GAME_PALETTE", "palette.pcx"},
    {"BMP", "BALL", "ball.pcx"},
    {"BMP", "PADDLE", "paddle.pcx"},
    {"BMP", "COUNT_TWO", "count_two.pcx"},
    {"BMP", "COUNT_ONE", "count_one.pcx"},
    {"BMP", "LIFE_ICON", "life_icon.pcx"},
    {"FONT", "MENU_FONT", "menu_font.pcx"},
    {"BMP", "CONTROLS", "controls.pcx"},
    {"SAMP", "BALL_LOST", "ball_lost.wav"},
    {"SAMP", "PADDLE_HIT", "paddle_hit.wav"},
    {"BMP", "ROCKET_ICON", "rocket_icon.pcx"},
    {"BMP", "ROCKET_FRONT", "rocket_front.pcx"},
    {"BMP", "ROCKET_REAR", "rocket_rear.pcx"},
    {"SAMP", "ROCKET_LAUNCH", "rocket_launch.wav"},
    {"SAMP", "ROCKET_FLIGHT", "rocket_flight.wav"},
    {"SAMP", "ROCKET_HIT", "rocket_hit.wav"},
    {"SAMP", "PLAYER_WINS_1", "player_wins_1.wav"},
    {"SAMP", "PLAYER_WINS_2", "player_wins_2.wav"},
    {"SAMP", "PLAYER_WINS_3", "player_wins_3.wav"},
    {"SAMP", "COMPUTER_WINS_1", "computer_wins_1.wav"},
    {"SAMP", "COMPUTER_WINS_2", "computer_wins_2.wav"},
    {"SAMP", "COMPUTER_WINS_3", "computer_wins_3.wav"},
    {"BMP", "PORTRAIT_PLAYER", "portrait_player.pcx"},
    {"BMP", "PORTRAIT_COMPUTER", "portrait_computer.pcx"},
    {"BMP", "SPLASH", "splash.pcx"},
    {"SAMP", "TYPING", "typing.wav"},
    {"BMP", "MENU_TITLE", "menu_title.pcx"},
    {"BMP", "CROSS_RIGHT_LOST", "cross_right_lost.pcx"},
    {"BMP", "CROSS_LEFT_LOST", "cross_left_lost.pcx"},
    {"BMP", "CROSS_COMPUTER_LOST_1", "cross_computer_lost_1.pcx"},
    {"BMP", "CROSS_COMPUTER_LOST_2", "cross_computer_lost_2.pcx"},
    {"BMP", "CROSS_COMPUTER_LOST_3", "cross_computer_lost_3.pcx"},
    {"BMP", "CROSS_COMPUTER_LOST_4", "cross_computer_lost_4.pcx"},
    {"BMP", "MENU_MESSAGE_1", "menu_message_1.pcx"},
    {"BMP", "MENU_MESSAGE_2", "menu_message_2.pcx"},
    {"BMP", "MENU_MESSAGE_3", "menu_message_3.pcx"},
    {"BMP", "MENU_MESSAGE_4", "menu_message_4.pcx"},
    {"BMP", "MENU_MESSAGE_5", "menu_message_5.pcx"},
    {"MOD ", "MUSIC", "music.mod"},
};

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets OUTPUT_DIR\n");
        return 2;
    }
    std::string dir = argv[1];

    // Allegro without a display: only memory bitmaps and file output.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_assets: cannot start Allegro\n");
        return 1;
    }
    set_color_depth(8);
    set_color_conversion(COLORCONV_NONE);

    PALETTE pal;
    make_palette(pal);
    make_pictures(dir, pal);
    make_font(dir, pal);
    make_sounds(dir);
    make_music(dir);

    std::FILE *list = std::fopen((dir + "/objects.lst").c_str(), "w");
    if (!list) {
        std::fprintf(stderr, "make_assets: cannot write objects.lst\n");
        return 1;
    }
    for (const Asset &a : assets) {
        if (!exists(dir + "/" + a.file)) {
            std::fprintf(stderr, "make_assets: %s was not written\n", a.file);
            return 1;
        }
        std::fprintf(list, "%s %s %s\n", a.type, a.name, a.file);
    }
    std::fclose(list);
    return 0;
}
