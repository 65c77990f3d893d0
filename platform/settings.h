// The settings file zelbrik.cfg, in the game's home beside options.zb: an
// INI file of the display, the paddles' keys and the pads.
//
//   [display]  fullscreen = yes | no, scale = auto | 1 .. 10, aspect = yes | no
//   [keys]     left_up, left_down, left_fire, right_up, right_down,
//              right_fire = a key position's name (input.h)
//   [pads]     dead_zone = 0 .. 90 (percent of the stick's travel),
//              swap = yes | no
//   [network]  servers = HOST[:PORT], ... (the rendezvous servers, in
//              their places' order; empty: direct play only),
//              relay = yes | no (a server may relay a match),
//              mapping = yes | no (the home router is asked to
//              forward the game's port),
//              delay = auto | 0 .. 5 (ticks from a key to its tick, for
//              a hosted match: the host's counts on both sides)
//
// A missing file gives the defaults. A line the game does not understand
// gives one warning on stderr and the default for what it meant to set;
// it is kept as it is, as are comments (lines starting with ; or #), when
// the game saves the file. Of two lines for one setting the last counts.
#ifndef ZELBRIK_SETTINGS_H
#define ZELBRIK_SETTINGS_H

#include "facts.h"
#include "input.h"

#include <cstdio>
#include <string>
#include <vector>

struct Settings {
    int fullscreen;  // 1: start fullscreen
    int scale;       // 0: as large as fits, else 1 to 10
    int aspect;      // 1: the 4:3 look
    int keys[NUM_PLAYERS][NUM_ACTIONS];  // key positions, left then right
    int dead_zone;   // percent of the stick's travel that moves nothing
    int swap_pads;   // 1: the second pad plays left
    std::string servers;  // the rendezvous servers as written
    int relay;       // 1: a match may be relayed through a server
    int mapping;     // 1: the home router is asked for a port mapping
    int input_delay; // ticks, or SETTINGS_DELAY_AUTO: from the round trip
};
enum { SETTINGS_DELAY_AUTO = -1 };

extern Settings settings;

extern const char SETTINGS_FILE[];

// The defaults: a window as large as fits, W S A and Up Down Enter, a dead
// zone of 25 percent, the pads in the order they came, the delay auto.
void reset_settings(void);

// Reads text (the file's whole contents) into settings, over the defaults,
// and keeps its lines for the next save. Warnings go to warn, one line
// each, naming the line's number.
void read_settings(const std::string &text, std::FILE *warn);

// The file's text as a save writes it: the lines read, with the settings'
// lines holding the values in force, and the settings the file lacked
// added at the end of their sections (sections added as needed). With
// nothing read, every setting with a comment on what it does.
std::string settings_text(void);

// Where the file is: SETTINGS_FILE in the current directory unless set
// otherwise (home.h says where the installed game keeps it).
extern std::string settings_path;

// The file into settings (the defaults when there is none: settings_missing
// is then 1), and settings back into it, written whole. At most 64 KB of it
// are read, and a file larger than that, or one that cannot be read, is
// never written over. The warnings stop after a few, with a count of the
// rest; bytes that are no printable text are shown as \xNN. save_settings
// returns 0 when the file was written, 1 when it is not to be written (the
// load said so), -1 when writing failed (file_failure in files.h says why).
void load_settings(void);
// The warnings of the last read, as the player is to see them (setup shows
// them): a file that could not be read, or was read in part; "zelbrik.cfg
// line N: ...; using D", the first few, then a line counting the rest.
extern std::vector<std::string> settings_faults;
int save_settings(void);
extern int settings_missing;

#endif
