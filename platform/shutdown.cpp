// The game's one shut-down sequence.
#include "shutdown.h"

#include "console.h"
#include "display.h"
#include "dos.h"
#include "modplayer.h"
#include "pads.h"
#include "portmap.h"

#include <allegro.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

static bool library_started;

void note_library_started(void)
{
    library_started = true;
}

void end_game(End_Kind kind, int status, std::FILE *stream, const char *text)
{
    // The router forgets the mapping (2 s at most), whatever the end.
    end_port_mapping();
    if (kind == END_DISPLAY_LOST) {
        if (text)
            write_stderr(text);
        _exit(status);
    }
    if (library_started) {
        // The music thread first: it may not touch Allegro once the
        // library is shut down.
        remove_mod();
        stop_pads();
        close_display();
        allegro_exit();
        library_started = false;
    }
    if (kind == END_NORMAL)
        clrscr();
    if (text) {
        std::fputs(text, stream);
        std::fflush(stream);
    }
    if (kind == END_SIGNAL)
        _exit(status);
    std::exit(status);
}
