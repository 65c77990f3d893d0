// The pads: SDL's game controllers read as keys, and which pad plays which
// side of a match.
//
// SDL is opened when the pads start, not linked: it brings some forty
// libraries of its own (sound servers, Wayland, D-Bus), and a run that
// never reads a pad (--check-replay, --version) would load them all for
// nothing. Its routines are looked up in the process's global scope, so a
// library preloaded in front of SDL (the tests' virtual pads) still comes
// first.
#include "pads.h"

#include "input.h"
#include "pad_sdl_calls.h"

#include <SDL.h>

#include <cstdio>
#include <dlfcn.h>

// The SDL routines the pads call, each through a pointer of its own type.
struct Sdl_Calls {
#define PAD_SDL_POINTER(name) decltype(&::name) name;
    PAD_SDL_CALLS(PAD_SDL_POINTER)
#undef PAD_SDL_POINTER
};
static Sdl_Calls sdl;

static_assert((int)PAD_AXES == (int)SDL_CONTROLLER_AXIS_MAX &&
                  (int)PAD_BUTTONS == (int)SDL_CONTROLLER_BUTTON_MAX,
              "pads.h counts the axes and buttons as SDL does");

static const char SDL_LIBRARY[] = "libSDL2-2.0.so.0";

// 0 once every routine is at hand; -1 with the reason on stderr.
static int open_sdl(void)
{
    static int opened;
    if (opened)
        return 0;
    if (!dlopen(SDL_LIBRARY, RTLD_NOW | RTLD_GLOBAL)) {
        std::fprintf(stderr, "Zelbrik: no gamepads: %s\n", dlerror());
        return -1;
    }
#define PAD_SDL_LOOK_UP(name)                                                   \
    sdl.name = (decltype(sdl.name))dlsym(RTLD_DEFAULT, #name);                  \
    if (!sdl.name) {                                                            \
        std::fprintf(stderr, "Zelbrik: no gamepads: %s has no %s\n", SDL_LIBRARY, #name); \
        return -1;                                                              \
    }
    PAD_SDL_CALLS(PAD_SDL_LOOK_UP)
#undef PAD_SDL_LOOK_UP
    opened = 1;
    return 0;
}

enum Pad_Control { PAD_UP, PAD_DOWN, PAD_LEFT, PAD_RIGHT, PAD_A, PAD_B, PAD_START, NUM_CONTROLS };

// A direction held down is reported again after REPEAT_DELAY_MS, then
// every REPEAT_EVERY_MS, like a key: the menus step once per report. The
// buttons are not repeated: B says N at the match's prompt and also opens
// it, and a B held after N must not open it again.
static const Uint64 REPEAT_DELAY_MS = 500;
static const Uint64 REPEAT_EVERY_MS = 100;

enum { MAX_PADS = 8 };

struct Pad {
    SDL_GameController *controller;  // NULL: a free slot
    SDL_JoystickID id;
    int held[NUM_CONTROLS];  // as the pad is now
    int down[NUM_CONTROLS];  // reported: from a press or repeat to the release or clear_pads
    Uint64 repeat_at[NUM_CONTROLS];
    int side;      // the side it plays in this match, -1: none
    long arrival;  // the order in which the pads came
    unsigned buttons;  // every button SDL knows, as bits 1 << SDL_CONTROLLER_BUTTON_...
};

static Pad pads[MAX_PADS];
static int started;
static long arrivals;
static int players;  // of the match under way; 0: none
static int dead_zone_percent = 25;
static int swap_pads;
static int pressed;  // a button went down since clear_pads
static int lost;     // a side's pad went during the match since clear_pads
static int missing;  // sides whose pad went during the match and has not come back
static int pressed_by = -1;  // the pad whose button went down last since clear_pads

int start_pads(void)
{
    if (started)
        return 0;
    if (open_sdl() != 0)
        return -1;
    // The game catches its own signals, and SDL has no window of its own
    // whose focus the pads' events could wait for.
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl.SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (sdl.SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "Zelbrik: no gamepads: %s\n", sdl.SDL_GetError());
        return -1;
    }
    started = 1;
    poll_pads();
    return 0;
}

void stop_pads(void)
{
    if (!started)
        return;
    for (Pad &p : pads)
        if (p.controller)
            sdl.SDL_GameControllerClose(p.controller);
    for (Pad &p : pads)
        p = Pad{};
    sdl.SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    started = 0;
    players = 0;
}

void set_pad_options(int dead_zone, int swap)
{
    dead_zone_percent = dead_zone;
    swap_pads = swap;
}

int pads_open(void)
{
    int n = 0;
    for (const Pad &p : pads)
        n += p.controller != NULL;
    return n;
}

// The pads in the order they came (first two swapped on request).
static int pads_in_order(Pad *order[MAX_PADS])
{
    int n = 0;
    for (Pad &p : pads)
        if (p.controller)
            order[n++] = &p;
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && order[j]->arrival < order[j - 1]->arrival; j--) {
            Pad *t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    if (swap_pads && n >= 2) {
        Pad *t = order[0];
        order[0] = order[1];
        order[1] = t;
    }
    return n;
}

// Gives the sides without a pad the next free pads, in order.
static void seat_free_pads(void)
{
    if (!players)
        return;
    Pad *order[MAX_PADS];
    int n = pads_in_order(order);
    for (int i = 0; i < n; i++) {
        if (order[i]->side >= 0)
            continue;
        if (players == 1) {
            order[i]->side = 0;
            missing = 0;
            continue;
        }
        for (int side = 0; side < NUM_PLAYERS; side++) {
            int taken = 0;
            for (const Pad &p : pads)
                taken |= p.controller && p.side == side;
            if (!taken) {
                order[i]->side = side;
                missing &= ~(1 << side);
                break;
            }
        }
    }
}

void seat_pads(int n)
{
    players = n;
    missing = 0;
    for (Pad &p : pads)
        p.side = -1;
    seat_free_pads();
}

int pad_seated(int side)
{
    for (const Pad &p : pads)
        if (p.controller && p.side == side)
            return 1;
    return 0;
}

static void add_pad(int device_index)
{
    SDL_JoystickID id = sdl.SDL_JoystickGetDeviceInstanceID(device_index);
    for (const Pad &p : pads)
        if (p.controller && p.id == id)
            return;
    for (Pad &p : pads) {
        if (p.controller)
            continue;
        SDL_GameController *c = sdl.SDL_GameControllerOpen(device_index);
        if (!c)
            return;
        p = Pad{};
        p.controller = c;
        p.id = id;
        p.side = -1;
        p.arrival = arrivals++;
        seat_free_pads();
        return;
    }
}

static void remove_pad(SDL_JoystickID id)
{
    for (Pad &p : pads) {
        if (!p.controller || p.id != id)
            continue;
        int side = players ? p.side : -1;
        sdl.SDL_GameControllerClose(p.controller);
        p = Pad{};
        p.side = -1;
        // A side that another pad still plays goes on.
        if (side >= 0 && !pad_seated(side)) {
            lost = 1;
            missing |= 1 << side;
        }
    }
}

// What the pad holds now, the d-pad and the stick merged.
static void read_pad(const Pad &p, int held[NUM_CONTROLS])
{
    SDL_GameController *c = p.controller;
    int zone = 32767 * dead_zone_percent / 100;
    int x = sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    int y = sdl.SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
    held[PAD_UP] = sdl.SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -zone;
    held[PAD_DOWN] = sdl.SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > zone;
    held[PAD_LEFT] = sdl.SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -zone;
    held[PAD_RIGHT] = sdl.SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > zone;
    held[PAD_A] = sdl.SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_A);
    held[PAD_B] = sdl.SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_B);
    held[PAD_START] = sdl.SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_START);
}

void poll_pads(void)
{
    if (!started)
        return;
    sdl.SDL_PumpEvents();
    SDL_Event e;
    while (sdl.SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (e.type == SDL_CONTROLLERDEVICEADDED)
            add_pad(e.cdevice.which);
        else if (e.type == SDL_CONTROLLERDEVICEREMOVED)
            remove_pad(e.cdevice.which);
    }
    Uint64 now = sdl.SDL_GetTicks64();
    for (Pad &p : pads) {
        if (!p.controller)
            continue;
        int held[NUM_CONTROLS];
        read_pad(p, held);
        for (int k = 0; k < NUM_CONTROLS; k++) {
            if (held[k] && !p.held[k]) {
                p.down[k] = 1;
                p.repeat_at[k] = now + REPEAT_DELAY_MS;
                if (k >= PAD_A)
                    pressed = 1;
            } else if (!held[k]) {
                p.down[k] = 0;
            } else if (k < PAD_A && now >= p.repeat_at[k]) {
                p.down[k] = 1;
                p.repeat_at[k] = now + REPEAT_EVERY_MS;
            }
            p.held[k] = held[k];
        }
        unsigned buttons = 0;
        for (int b = 0; b < PAD_BUTTONS; b++)
            if (sdl.SDL_GameControllerGetButton(p.controller, (SDL_GameControllerButton)b))
                buttons |= 1u << b;
        if (buttons & ~p.buttons)
            pressed_by = p.id;
        p.buttons = buttons;
    }
}

int pad_side_bits(int side)
{
    int bits = 0;
    for (const Pad &p : pads) {
        if (!p.controller || p.side != side)
            continue;
        if (p.down[PAD_UP])
            bits |= TICK_UP;
        if (p.down[PAD_DOWN])
            bits |= TICK_DOWN;
        if (p.down[PAD_A])
            bits |= TICK_FIRE;
    }
    return bits;
}

int pad_button_held(int button)
{
    static const int CONTROL[][2] = {
        {PAD_UP, -1},  // BUTTON_UP
        {PAD_DOWN, -1},
        {PAD_LEFT, -1},
        {PAD_RIGHT, -1},
        {PAD_A, -1},  // BUTTON_ENTER
        {PAD_B, PAD_START},  // BUTTON_ESCAPE
        {PAD_A, -1},  // BUTTON_YES
        {PAD_B, -1},  // BUTTON_NO
        {PAD_A, -1},  // BUTTON_SPACE: a replay's pause
    };
    if (button < 0 || button >= (int)(sizeof CONTROL / sizeof CONTROL[0]))
        return 0;
    for (const Pad &p : pads)
        for (int c : CONTROL[button])
            if (p.controller && c >= 0 && p.down[c])
                return 1;
    return 0;
}

int pad_pressed(void)
{
    return pressed;
}

int pad_lost(void)
{
    return lost;
}

void clear_pads(void)
{
    for (Pad &p : pads)
        for (int k = 0; k < NUM_CONTROLS; k++)
            p.down[k] = 0;
    pressed = 0;
    lost = 0;
    pressed_by = -1;
}

int pad_missing_sides(void)
{
    return missing;
}

// ---------------------------------------------------------------- the pads page

static Pad *pad_with_id(int id)
{
    for (Pad &p : pads)
        if (p.controller && p.id == id)
            return &p;
    return NULL;
}

int list_pads(Pad_Info out[], int most)
{
    Pad *order[MAX_PADS];
    int n = pads_in_order(order);
    int shown = 0;
    for (int i = 0; i < n && shown < most; i++) {
        Pad &p = *order[i];
        Pad_Info &o = out[shown++];
        o = Pad_Info{};
        o.id = p.id;
        const char *name = sdl.SDL_GameControllerName(p.controller);
        std::snprintf(o.name, sizeof o.name, "%s", name ? name : "Gamepad");
        // Outside a match, the side it would take in a two-player one.
        o.side = players ? p.side : i < NUM_PLAYERS ? i : -1;
        o.player_index = sdl.SDL_GameControllerGetPlayerIndex(p.controller);
        o.has_rumble = sdl.SDL_GameControllerHasRumble(p.controller) == SDL_TRUE;
        o.has_led = sdl.SDL_GameControllerHasLED(p.controller) == SDL_TRUE;
    }
    return shown;
}

int pad_pressed_by(void)
{
    return pressed_by;
}

// The lights of a pad with a colour LED, by side: left red, right blue.
static const Uint8 SIDE_LIGHT[NUM_PLAYERS][3] = {{255, 32, 0}, {0, 64, 255}};

int mark_pad(int id, int side, int rumble_ms)
{
    Pad *p = pad_with_id(id);
    if (!p)
        return -1;
    int shown = 0;
    sdl.SDL_GameControllerSetPlayerIndex(p->controller, side);
    if (side >= 0 && side < NUM_PLAYERS && sdl.SDL_GameControllerHasLED(p->controller) &&
        sdl.SDL_GameControllerSetLED(p->controller, SIDE_LIGHT[side][0], SIDE_LIGHT[side][1],
                                     SIDE_LIGHT[side][2]) == 0)
        shown |= PAD_MARKED_LIGHT;
    if (rumble_ms > 0 && sdl.SDL_GameControllerHasRumble(p->controller) &&
        sdl.SDL_GameControllerRumble(p->controller, 0x8000, 0xc000, (Uint32)rumble_ms) == 0)
        shown |= PAD_MARKED_RUMBLE;
    return shown;
}

int read_pad_live(int id, Pad_Live *out)
{
    Pad *p = pad_with_id(id);
    if (!p)
        return -1;
    for (int a = 0; a < PAD_AXES; a++)
        out->axis[a] = sdl.SDL_GameControllerGetAxis(p->controller, (SDL_GameControllerAxis)a);
    out->buttons = p->buttons;
    return 0;
}
