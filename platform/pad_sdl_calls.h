// The SDL routines that the pads look up when they start (pads.cpp), in
// one list for every place that must know them (the web page, which links
// SDL in, answers the look-ups from it).
#ifndef ZELBRIK_PAD_SDL_CALLS_H
#define ZELBRIK_PAD_SDL_CALLS_H

#define PAD_SDL_CALLS(X) \
    X(SDL_SetHint) X(SDL_Init) X(SDL_GetError) X(SDL_QuitSubSystem) X(SDL_PumpEvents) \
    X(SDL_PeepEvents) X(SDL_JoystickGetDeviceInstanceID) X(SDL_GameControllerOpen) \
    X(SDL_GameControllerClose) X(SDL_GameControllerGetButton) X(SDL_GameControllerGetAxis) \
    X(SDL_GetTicks64) X(SDL_GameControllerName) X(SDL_GameControllerSetPlayerIndex) \
    X(SDL_GameControllerGetPlayerIndex) X(SDL_GameControllerHasRumble) X(SDL_GameControllerRumble) \
    X(SDL_GameControllerHasLED) X(SDL_GameControllerSetLED)

#endif
