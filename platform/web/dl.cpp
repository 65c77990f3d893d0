// The pads look SDL up at run time by name (dlopen, dlsym), so that the
// desktop game starts without it. A page links no libraries at run time:
// SDL is linked in, and these answer the look-ups from it.
#include "pad_sdl_calls.h"

#include <SDL.h>

#include <cstring>
#include <dlfcn.h>

struct Sdl_Routine {
    const char *name;
    void *address;
};

static const Sdl_Routine ROUTINES[] = {
#define PAD_SDL_ROUTINE(name) {#name, (void *)name},
    PAD_SDL_CALLS(PAD_SDL_ROUTINE)
#undef PAD_SDL_ROUTINE
};

static int linked_in;  // the handle dlopen gives for SDL

extern "C" void *dlopen(const char *name, int)
{
    if (name && std::strncmp(name, "libSDL2", 7) == 0)
        return &linked_in;
    return NULL;
}

extern "C" void *dlsym(void *, const char *name)
{
    for (const Sdl_Routine &r : ROUTINES)
        if (std::strcmp(r.name, name) == 0)
            return r.address;
    return NULL;
}
