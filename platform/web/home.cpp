// The game's home in a page: the page runs the game as an installed one,
// its datafile packed into WEB_DATA_DIR, and the player's files in
// $XDG_DATA_HOME/zelbrik, where web/storage.js keeps them across reloads.
// Everything but the data directory's place is the desktop's code.
#include "home.h"

#define installed_data_dir installed_data_dir_beside_program
#include "../home.cpp"
#undef installed_data_dir

std::string installed_data_dir(void)
{
    return WEB_DATA_DIR;
}
