// The music player in the browser: the game's own player, whose polling
// thread a page without threads cannot start, polled from the game's
// turns instead. Marking it as polling before it starts keeps its thread
// from being made; everything else is the same code.
#include "web.h"

#define install_mod install_mod_with_thread
#include "../modplayer.cpp"
#undef install_mod

int install_mod(int channels)
{
    polling = true;
    return install_mod_with_thread(channels);
}

void poll_web_music(void)
{
    std::lock_guard<std::mutex> hold(player_lock);
    if (player && al_poll_duh(player) != 0) {
        al_stop_duh(player);
        player = NULL;
    }
}
