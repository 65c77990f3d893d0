// A test library for LD_PRELOAD: when the game starts SDL, it plugs in
// ZELBRIK_TEST_PADS virtual pads (SDL's virtual controllers, in the
// standard layout) and then plays them from the lines that the test appends
// to the file ZELBRIK_TEST_PAD_COMMANDS:
//
//   press PAD BUTTON      BUTTON as SDL names it: a, b, start, dpup, ...
//   release PAD BUTTON
//   axis PAD AXIS VALUE   AXIS as SDL names it: leftx, lefty; -32768 .. 32767
//   unplug PAD
//   plug                  a new pad, numbered after the others
//
// PAD counts from 0 in the order the pads were plugged in. Each line done
// is copied to ZELBRIK_TEST_PAD_COMMANDS.done, so the test can wait for it:
// a press, release or axis once the game has looked at its pads since (or
// after 5 s), so that a press is never lost on a busy machine.
// Each pad is named "Test Pad PAD" and has a rumble and a colour light;
// what the game asks of them goes to ZELBRIK_TEST_PAD_COMMANDS.felt:
//
//   rumble PAD            a rumble started
//   light PAD R G B       the colour light set
//   player PAD INDEX      SDL's player index set (the player lights)
// It also wraps SDL_QuitSubSystem and SDL_Quit, after which no command
// touches the pads.
#include <SDL.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <deque>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Never destroyed: the thread that follows the commands may still run
// while the program exits. Once the game has stopped SDL's controllers,
// no command touches them.
static std::vector<SDL_Joystick *> &pads = *new std::vector<SDL_Joystick *>;
static std::mutex &lock = *new std::mutex;
static bool stopped;
// How many times the game has begun to pump SDL's events.
static std::atomic<long> pumps;

static std::string &felt_path = *new std::string;

static void felt(const char *format, ...)
{
    if (felt_path.empty())
        return;
    std::FILE *f = std::fopen(felt_path.c_str(), "a");
    if (!f)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

static int SDLCALL note_rumble(void *pad, Uint16 low, Uint16 high)
{
    if (low || high)
        felt("rumble %d", (int)(intptr_t)pad);
    return 0;
}

static int SDLCALL note_light(void *pad, Uint8 r, Uint8 g, Uint8 b)
{
    felt("light %d %d %d %d", (int)(intptr_t)pad, r, g, b);
    return 0;
}

static void SDLCALL note_player(void *pad, int index)
{
    felt("player %d %d", (int)(intptr_t)pad, index);
}

static void plug(void)
{
    static std::deque<std::string> &names = *new std::deque<std::string>;
    int number = (int)pads.size();
    names.push_back("Test Pad " + std::to_string(number));
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = names.back().c_str();
    d.userdata = (void *)(intptr_t)number;
    d.Rumble = note_rumble;
    d.SetLED = note_light;
    d.SetPlayerIndex = note_player;
    int index = SDL_JoystickAttachVirtualEx(&d);
    pads.push_back(index >= 0 ? SDL_JoystickOpen(index) : NULL);
    if (!pads.back())
        std::fprintf(stderr, "virtual_pads: cannot plug in a pad: %s\n", SDL_GetError());
}

static void unplug(SDL_Joystick *j)
{
    SDL_JoystickID id = SDL_JoystickInstanceID(j);
    SDL_JoystickClose(j);
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            SDL_JoystickDetachVirtual(i);
}

static void run(const char *line)
{
    char verb[16] = "", name[32] = "";
    int pad = -1, value = 0;
    int n = std::sscanf(line, "%15s %d %31s %d", verb, &pad, name, &value);
    if (!std::strcmp(verb, "plug")) {
        plug();
        return;
    }
    if (n < 2 || pad < 0 || pad >= (int)pads.size() || !pads[pad]) {
        std::fprintf(stderr, "virtual_pads: no pad in '%s'\n", line);
        return;
    }
    SDL_Joystick *j = pads[pad];
    if (!std::strcmp(verb, "unplug")) {
        unplug(j);
        pads[pad] = NULL;
    } else if (!std::strcmp(verb, "press") || !std::strcmp(verb, "release")) {
        SDL_JoystickSetVirtualButton(j, SDL_GameControllerGetButtonFromString(name), verb[0] == 'p');
    } else if (!std::strcmp(verb, "axis")) {
        SDL_JoystickSetVirtualAxis(j, SDL_GameControllerGetAxisFromString(name), (Sint16)value);
    } else {
        std::fprintf(stderr, "virtual_pads: cannot read '%s'\n", line);
    }
}

// Returns once a pump begun after now has ended, the pads read after it:
// when a second one has begun. A game that stops pumping is not waited
// for past 5 s.
static void wait_for_look(void)
{
    long seen = pumps;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pumps < seen + 2 && std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (stopped)
                return;
        }
        usleep(1000);
    }
}

// Follows the command file, a line at a time, for the rest of the run.
static void follow(std::string path)
{
    std::string done = path + ".done", pending;
    long offset = 0;
    for (;;) {
        std::FILE *f = std::fopen(path.c_str(), "r");
        if (f) {
            std::fseek(f, offset, SEEK_SET);
            int c;
            while ((c = std::fgetc(f)) != EOF) {
                offset++;
                if (c != '\n') {
                    pending += (char)c;
                    continue;
                }
                {
                    std::lock_guard<std::mutex> hold(lock);
                    if (!stopped)
                        run(pending.c_str());
                }
                if (pending.compare(0, 4, "plug") && pending.compare(0, 6, "unplug"))
                    wait_for_look();
                if (std::FILE *d = std::fopen(done.c_str(), "a")) {
                    std::fprintf(d, "%s\n", pending.c_str());
                    std::fclose(d);
                }
                pending.clear();
            }
            std::fclose(f);
        }
        usleep(5000);
    }
}

extern "C" int SDL_Init(Uint32 flags)
{
    static int (*real)(Uint32) = (int (*)(Uint32))dlsym(RTLD_NEXT, "SDL_Init");
    static bool started;
    int rc = real(flags);
    if (rc != 0 || started)
        return rc;
    started = true;
    if (const char *path = std::getenv("ZELBRIK_TEST_PAD_COMMANDS"))
        felt_path = std::string(path) + ".felt";
    const char *count = std::getenv("ZELBRIK_TEST_PADS");
    for (int i = 0; count && i < std::atoi(count); i++)
        plug();
    if (const char *path = std::getenv("ZELBRIK_TEST_PAD_COMMANDS"))
        std::thread(follow, std::string(path)).detach();
    return rc;
}

static void stop(void)
{
    std::lock_guard<std::mutex> hold(lock);
    stopped = true;
}

extern "C" void SDL_PumpEvents(void)
{
    static void (*real)(void) = (void (*)(void))dlsym(RTLD_NEXT, "SDL_PumpEvents");
    pumps++;
    real();
}

extern "C" void SDL_QuitSubSystem(Uint32 flags)
{
    static void (*real)(Uint32) = (void (*)(Uint32))dlsym(RTLD_NEXT, "SDL_QuitSubSystem");
    stop();
    real(flags);
}

extern "C" void SDL_Quit(void)
{
    static void (*real)(void) = (void (*)(void))dlsym(RTLD_NEXT, "SDL_Quit");
    stop();
    real();
}
