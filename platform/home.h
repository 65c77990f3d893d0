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

// The home directory: $HOME, or the password database's when unset. Empty
// when none is known at all.
std::string home_dir(void);

// The player's directory: $XDG_DATA_HOME/zelbrik, or, when that is unset,
// empty or relative, $HOME/.local/share/zelbrik. Empty when no home
// directory is known at all.
std::string default_home(void);

// Where the installed game keeps zelbrik.cfg: $XDG_CONFIG_HOME/zelbrik, or
// $HOME/.config/zelbrik, the same way.
std::string default_config_dir(void);

// A directory under the home directory is made only where the home is
// there: a missing home is a mistake in the environment, and making it
// (from / on) would hide it. The one-line reason when dir is under a home
// that is not a directory; empty otherwise.
std::string below_home(const std::string &dir);

// Creates dir and any missing parents with mode 0700 / and then makes it
// the current directory. Each returns an empty string on success,
// otherwise a one-line reason naming the directory.
std::string make_home(const std::string &dir);
std::string enter_home(const std::string &dir);

// A player's file moved from its old place to its new one, once: only when
// the new place has none and the old one has. Returns the line that says
// so, or why it failed (the file is then used where it is); empty when
// nothing was to be moved.
std::string move_to_place(const std::string &from, const std::string &to);

// Tells Allegro where the running program is, from /proc, in a run with
// no system driver: that driver names no program, so the loader's "#"
// (the datafile appended to the program) would find nothing. Call after
// install_allegro(SYSTEM_NONE, ...).
void name_program_for_allegro(void);

#endif
