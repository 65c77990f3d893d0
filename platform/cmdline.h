// The command line: a table of options in the style of Debian's games,
// read into one record, with the usage text made from the same table.
#ifndef ZELBRIK_CMDLINE_H
#define ZELBRIK_CMDLINE_H

#include "version.h"

#include <cstdio>

// What the command line asked for; every field starts at 0. An option is
// one row of the table in cmdline.cpp and one field here.
struct Command_Line {
    int fullscreen;  // --window CMDLINE_WINDOW, --fullscreen CMDLINE_FULLSCREEN; the last
                     // one given counts; 0: as the settings file says
    int scale;       // --scale N, 1 to 10; 0: as the settings file says
    int aspect;      // --aspect 1; 0: as the settings file says
    int setup;       // --setup: the setup program first
    int help;        // --help
    int version;     // --version
    const char *home;  // --home DIR; NULL: the usual directory (home.h)
    const char *record;        // --record FILE: the first match goes there
    const char *replay;        // --replay FILE: show it, then exit
    const char *check_replay;  // --check-replay FILE: play it unseen, then exit
    const char *sync_test;     // --sync-test FILE: play it rolling back every tick, then exit
    const char *render_video;   // --render-video OUT REPLAY: the video to write,
    const char *render_replay;  // and the replay it shows; then exit
    int host;          // --host [PORT]: wait for the other player
    int port;          // the port of --host; 0 = the default
    const char *join;  // --join HOST[:PORT] or CODE: play with the one who hosts
    const char *server;  // --server HOST[:PORT]: the one rendezvous server of this run
};

// Returned by parse_command_line when the game is to start.
enum { CMDLINE_RUN = -1 };

enum { CMDLINE_WINDOW = 1, CMDLINE_FULLSCREEN = 2 };

// Reads argv[1..argc-1] into c. Returns CMDLINE_RUN to start the game, or
// the status to exit with: 0 after --help (usage on out) or --version (its
// line on out), 2 after a bad command line (one line saying why, then the
// usage, on err). --help wins over --version; a bad option over both.
// --record, --replay and --check-replay exclude one another; --host and
// --join exclude each other and the last two; --sync-test and
// --render-video go with none of them.
int parse_command_line(int argc, const char *const *argv, Command_Line *c, std::FILE *out,
                       std::FILE *err);

void print_usage(std::FILE *f);

#endif
