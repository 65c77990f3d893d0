// The display in the browser: the game draws on `screen`, a 320 x 200
// 8-bit memory bitmap, and each present turns it through the palette into
// the page's canvas, 320 x 200 pixels that the page enlarges with
// nearest-neighbour scaling to fit its window (F11 or the page's button
// for fullscreen). Presents are paced to the game's 70 Hz clock.
#include "display.h"

#include "clock.h"
#include "counters.h"
#include "web.h"

#include <allegro.h>

#include <SDL.h>
#include <emscripten.h>

#include <cstring>

void (*display_switched)(int fullscreen);

static const long long SLOT_NS = NS_PER_S / DISPLAY_FRAME_RATE;

static SDL_Window *window;
static SDL_Surface *canvas;
static BITMAP *picture;              // the game's `screen`
static unsigned char shown[SCREEN_WIDTH * SCREEN_HEIGHT];  // the picture last shown
static PALETTE shown_palette;
static bool colour_used[PAL_SIZE];   // the colours of the picture last shown
static long long last_present_ns;
static long frames_copied, presents;
static int aspect_look;

int open_display(const Display_Options *o)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return -1;
    window = SDL_CreateWindow("Zelbrik", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    if (!window)
        return -1;
    canvas = SDL_GetWindowSurface(window);
    picture = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!canvas || !picture)
        return -1;
    clear_bitmap(picture);
    screen = picture;
    aspect_look = o->aspect;
    // The page sizes the canvas; it needs the look's proportions.
    EM_ASM({ if (Module.setLook) Module.setLook($0); }, aspect_look);
    std::memset(shown, 0xff, sizeof shown);
    last_present_ns = now_ns();
    return 0;
}

void close_display(void)
{
    if (screen == picture)
        screen = NULL;
    if (picture)
        destroy_bitmap(picture);
    picture = NULL;
    if (window)
        SDL_DestroyWindow(window);
    window = NULL;
    canvas = NULL;
}

// The picture into the canvas through the palette, when it or the palette
// changed.
static void copy_picture(void)
{
    PALETTE p;
    get_palette(p);
    bool palette_changed = std::memcmp(p, shown_palette, sizeof p) != 0;
    bool picture_changed = false;
    for (int y = 0; y < SCREEN_HEIGHT && !picture_changed; y++)
        picture_changed = std::memcmp(picture->line[y], shown + y * SCREEN_WIDTH, SCREEN_WIDTH) != 0;
    if (!palette_changed && !picture_changed)
        return;
    Uint32 colours[PAL_SIZE];
    for (int c = 0; c < PAL_SIZE; c++) {
        // 6-bit VGA levels widened to 8 bits, 63 to 255.
        int r = p[c].r << 2 | p[c].r >> 4, g = p[c].g << 2 | p[c].g >> 4,
            b = p[c].b << 2 | p[c].b >> 4;
        colours[c] = SDL_MapRGB(canvas->format, r, g, b);
        colour_used[c] = false;
    }
    SDL_LockSurface(canvas);
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        const unsigned char *in = picture->line[y];
        Uint32 *out = (Uint32 *)((Uint8 *)canvas->pixels + y * canvas->pitch);
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            out[x] = colours[in[x]];
            colour_used[in[x]] = true;
        }
        std::memcpy(shown + y * SCREEN_WIDTH, in, SCREEN_WIDTH);
    }
    SDL_UnlockSurface(canvas);
    SDL_UpdateWindowSurface(window);
    std::memcpy(shown_palette, p, sizeof p);
    frames_copied++;
    count_frame();
}

void refresh_screen(void)
{
    if (picture)
        copy_picture();
}

void present_screen(void)
{
    // The browser gets the thread until the next slot of the 70 Hz clock,
    // and at least once, so that it can show what is drawn.
    long long due = last_present_ns + SLOT_NS;
    long long now = now_ns();
    int ms = due > now ? (int)((due - now) / 1000000) : 0;
    yield_to_browser(ms);
    while (now_ns() < due)
        yield_to_browser(0);
    // A late present starts the count again rather than hurry to catch up.
    now = now_ns();
    last_present_ns = now - due > SLOT_NS ? now : due;
    if (picture)
        copy_picture();
    presents++;
}

void wait_display(void)
{
    present_screen();
}

void wait_display_for(const std::atomic<int> *count)
{
    int from = count->load();
    long long until = now_ns() + SLOT_NS;
    while (count->load() == from && now_ns() < until)
        yield_to_browser(1);
    refresh_screen();
}

void wait_display_still(const std::atomic<int> *count, long long most_ns)
{
    refresh_screen();
    int from = count ? count->load() : 0;
    long keys = web_key_changes();
    long long until = now_ns() + most_ns;
    while (now_ns() < until && web_key_changes() == keys && !(count && count->load() != from))
        yield_to_browser(1);
}

int picture_differs_between(const RGB *a, const RGB *b)
{
    if (!picture)
        return 1;
    for (int c = 0; c < PAL_SIZE; c++)
        if (colour_used[c] && (a[c].r != b[c].r || a[c].g != b[c].g || a[c].b != b[c].b))
            return 1;
    return 0;
}

int display_fullscreen(void)
{
    return EM_ASM_INT({ return document.fullscreenElement ? 1 : 0; });
}

int display_scale(void)
{
    return EM_ASM_INT({
        var c = Module.canvas;
        return c ? Math.max(1, Math.floor(c.clientWidth / 320)) : 1;
    });
}

long display_frames_copied(void)
{
    return frames_copied;
}

long display_presents(void)
{
    return presents;
}
