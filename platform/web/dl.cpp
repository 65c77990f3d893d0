// The pads look SDL up at run time by name (dlopen, dlsym), so that the
// desktop game starts without it. A page links no libraries at run time:
// SDL is linked in, and these answer the look-ups from it.
#include <SDL.h>

#include <cstring>
#include <dlfcn.h>

struct Sdl_Routine {
    const char *name;
    void *address;
};

static const Sdl_Routine ROUTINES[] = {
    {"SDL_SetHint", (void *)SDL_SetHint},
    {"SDL_Init", (void *)SDL_Init},
    {"SDL_GetError", (void *)SDL_GetError},
    {"SDL_QuitSubSystem", (void *)SDL_QuitSubSystem},
    {"SDL_PumpEvents", (void *)SDL_PumpEvents},
    {"SDL_PeepEvents", (void *)SDL_PeepEvents},
    {"SDL_JoystickGetDeviceInstanceID", (void *)SDL_JoystickGetDeviceInstanceID},
    {"SDL_GameControllerOpen", (void *)SDL_GameControllerOpen},
    {"SDL_GameControllerClose", (void *)SDL_GameControllerClose},
    {"SDL_GameControllerGetButton", (void *)SDL_GameControllerGetButton},
    {"SDL_GameControllerGetAxis", (void *)SDL_GameControllerGetAxis},
    {"SDL_GetTicks64", (void *)SDL_GetTicks64},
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
