// The player's files in a page: the desktop's code, and after each save
// the browser's store brought up to date (web/storage.js), so that the
// options, the settings and the replays outlive a reload.
#include "files.h"

#include <emscripten.h>

#define save_player_file save_player_file_here
#define write_whole_file write_whole_file_here
#include "../files.cpp"
#undef save_player_file
#undef write_whole_file

// The page's file system starts with a umask of 0777, which would make
// every new file unreadable after a reload; the usual one instead.
__attribute__((constructor)) static void set_page_umask(void)
{
    umask(022);
}

static int kept(int status)
{
    EM_ASM({ Module.keepSaves(); });
    return status;
}

int save_player_file(const char *name, const unsigned char *bytes, size_t n)
{
    return kept(save_player_file_here(name, bytes, n));
}

int write_whole_file(const char *name, const unsigned char *bytes, size_t n)
{
    return kept(write_whole_file_here(name, bytes, n));
}
