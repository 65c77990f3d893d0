// The display in the browser: the game draws on `screen`, a 320 x 200
// 8-bit memory bitmap, and each present turns it through the palette into
// the page's canvas, 320 x 200 pixels that the page enlarges with
// nearest-neighbour scaling to fit its window (F11 or the page's button
// for fullscreen). Presents keep the slots of the game's 70 Hz clock.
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

// A page cannot sleep to the next slot: the present shows the picture at
// once and takes the slot it would have waited for, and the page's loop
// (web/loop.cpp) starts no pass that could present again before the next.
void present_screen(void)
{
    long long now = now_ns();
    long long due = last_present_ns + SLOT_NS;
    // A late present starts the count again rather than hurry to catch up.
    last_present_ns = now > due && now - due > SLOT_NS ? now : due;
    if (picture)
        copy_picture();
    presents++;
}

long long next_present_ns(void)
{
    return last_present_ns + SLOT_NS;
}

// The waits are the native loop's, between its passes: in a page the first
// of them hands the passes to the browser (web/loop.cpp).
void wait_display(void)
{
    refresh_screen();
    hand_loop_to_browser();
}

void wait_display_for(const std::atomic<int> *)
{
    refresh_screen();
    hand_loop_to_browser();
}

void wait_display_still(const std::atomic<int> *, long long)
{
    refresh_screen();
    hand_loop_to_browser();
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

// The page has no setup program: no pointer is asked for, and the
// browser sizes the picture.
int display_pointer(int *, int *)
{
    return 0;
}

int choose_scale(int, int, int, int, int wanted)
{
    return wanted ? wanted : 1;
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
