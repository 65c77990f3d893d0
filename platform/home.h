// Where an installed game finds its data and keeps the player's files.
//
// The game keeps options.zb (and looks for a replacement zelbrik.dat) in its
// current directory. Run from the build tree it stays where it was started;
// run installed it first moves into the player's own directory, so that a
// launcher that starts it in the home folder or in / still saves settings.
#ifndef ZELBRIK_HOME_H
#define ZELBRIK_HOME_H

#include <string>

// The installed data directory, found from the executable's own place: the
// directory configured at build time relative to the games directory
// (../share/games/zelbrik), so that a tree installed under any prefix or
// DESTDIR works as well. It counts only when it holds zelbrik.dat; the game
// takes that to mean it runs installed. Empty otherwise (the build tree).
std::string installed_data_dir(void);

// The player's directory: $XDG_DATA_HOME/zelbrik, or, when that is unset,
// empty or relative, $HOME/.local/share/zelbrik (HOME from the password
// database when unset). Empty when no home directory is known at all.
std::string default_home(void);

// Makes dir the current directory, first creating it and any missing
// parents with mode 0700. Returns an empty string on success, otherwise a
// one-line reason naming the directory.
std::string enter_home(const std::string &dir);

// Tells Allegro where the running program is, from /proc, in a run with
// no system driver: that driver names no program, so the loader's "#"
// (the datafile appended to the program) would find nothing. Call after
// install_allegro(SYSTEM_NONE, ...).
void name_program_for_allegro(void);

#endif
