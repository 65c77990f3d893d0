// The pads with SDL's virtual controllers: what each control means for the
// tick record and the screens' buttons, the dead zone, which pad plays
// which side, and pads plugged in and out during a match.
#include "test_support.h"

#include "input.h"
#include "pads.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A virtual pad in the standard layout, as SDL maps one at once.
struct Virtual_Pad {
    SDL_Joystick *joystick;
};

class Pads : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test_allegro();
        ASSERT_EQ(0, start_pads());
        set_pad_options(25, 0);
        seat_pads(0);
        clear_keys();
    }
    void TearDown() override
    {
        while (!plugged.empty())
            unplug(plugged.back());
        seat_pads(0);
        stop_pads();
        clear_keys();
    }

    // Plugs in a pad; the game sees it at its next look.
    Virtual_Pad *plug()
    {
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        Virtual_Pad *p = new Virtual_Pad{SDL_JoystickOpen(index)};
        EXPECT_NE(nullptr, p->joystick) << SDL_GetError();
        plugged.push_back(p);
        poll_pads();
        return p;
    }
    void unplug(Virtual_Pad *p)
    {
        SDL_JoystickID id = SDL_JoystickInstanceID(p->joystick);
        SDL_JoystickClose(p->joystick);
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
        for (size_t i = 0; i < plugged.size(); i++)
            if (plugged[i] == p)
                plugged.erase(plugged.begin() + i);
        delete p;
        poll_pads();
    }
    static void set_button(Virtual_Pad *p, int button, int down)
    {
        SDL_JoystickSetVirtualButton(p->joystick, button, (Uint8)down);
    }
    static void set_axis(Virtual_Pad *p, int axis, int value)
    {
        SDL_JoystickSetVirtualAxis(p->joystick, axis, (Sint16)value);
    }
    // Lets every control of the pad go.
    static void let_go(Virtual_Pad *p)
    {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
            set_button(p, b, 0);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; a++)
            set_axis(p, a, 0);
        poll_pads();
        clear_keys();
    }
    static Tick_Input tick()
    {
        Tick_Input in{};
        live_tick_input(&in);
        return in;
    }

    std::vector<Virtual_Pad *> plugged;
};

// Each control of a pad that plays the left paddle of a one-player match.
TEST_F(Pads, EachControlFeedsTheTickAndTheButtons)
{
    Virtual_Pad *pad = plug();
    ASSERT_EQ(1, pads_open());
    seat_pads(1);
    const int UP = BUTTON_UP, DOWN = BUTTON_DOWN, LEFT = BUTTON_LEFT, RIGHT = BUTTON_RIGHT,
              ENTER = BUTTON_ENTER, ESC = BUTTON_ESCAPE, YES = BUTTON_YES, NO = BUTTON_NO,
              SPACE = BUTTON_SPACE;
    const struct {
        const char *what;
        int button, axis, value;
        int tick;
        std::vector<int> buttons;
        int any;  // ends a screen that waits for any key
    } cases[] = {
        {"nothing", -1, -1, 0, 0, {}, 0},
        {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, TICK_UP, {UP}, 0},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, TICK_DOWN, {DOWN}, 0},
        {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, 0, {LEFT}, 0},
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0, 0, {RIGHT}, 0},
        {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -32768, TICK_UP, {UP}, 0},
        {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 32767, TICK_DOWN, {DOWN}, 0},
        {"stick left", -1, SDL_CONTROLLER_AXIS_LEFTX, -20000, 0, {LEFT}, 0},
        {"stick right", -1, SDL_CONTROLLER_AXIS_LEFTX, 20000, 0, {RIGHT}, 0},
        {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, TICK_FIRE, {ENTER, YES, SPACE}, 1},
        {"B", SDL_CONTROLLER_BUTTON_B, -1, 0, 0, {ESC, NO}, 1},
        {"Start", SDL_CONTROLLER_BUTTON_START, -1, 0, 0, {ESC}, 1},
        {"X plays no part", SDL_CONTROLLER_BUTTON_X, -1, 0, 0, {}, 0},
        {"the right stick plays no part", -1, SDL_CONTROLLER_AXIS_RIGHTY, -32768, 0, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.button >= 0)
            set_button(pad, c.button, 1);
        if (c.axis >= 0)
            set_axis(pad, c.axis, c.value);
        Tick_Input in = tick();
        EXPECT_EQ(c.tick, in.side[0]);
        EXPECT_EQ(0, in.side[1]);
        for (int b = BUTTON_UP; b <= BUTTON_PERIOD; b++) {
            bool want = false;
            for (int w : c.buttons)
                want |= w == b;
            EXPECT_EQ(want, button_held(b) != 0) << "button " << b;
        }
        EXPECT_EQ(c.any, any_key_pressed());
        let_go(pad);
    }
}

// The stick moves the paddle only beyond the dead zone, in percent of its
// travel; the d-pad has none.
TEST_F(Pads, TheStickHasADeadZone)
{
    Virtual_Pad *pad = plug();
    seat_pads(1);
    const struct {
        int zone, value, bits;
    } cases[] = {
        {25, 0, 0},         {25, -8000, 0},     {25, -8200, TICK_UP}, {25, 8000, 0},
        {25, 8200, TICK_DOWN}, {50, -16000, 0}, {50, -16500, TICK_UP}, {0, 1, TICK_DOWN},
        {90, 32767, TICK_DOWN}, {90, -29000, 0},
    };
    for (const auto &c : cases) {
        set_pad_options(c.zone, 0);
        set_axis(pad, SDL_CONTROLLER_AXIS_LEFTY, c.value);
        EXPECT_EQ(c.bits, tick().side[0]) << "zone " << c.zone << "%, stick at " << c.value;
        let_go(pad);
    }
}

// Which pad plays which side: every pad plays left against the computer;
// in a two-player match the first pad left and the second right, or the
// other way round when asked; a lone pad plays left.
TEST_F(Pads, EachPadPlaysItsSide)
{
    const struct {
        const char *what;
        int pads, players, swap;
        int sides[3];  // what Up on pad 0, 1, 2 moves: 0 left, 1 right, -1 nothing
    } cases[] = {
        {"one pad, one player", 1, 1, 0, {0}},
        {"three pads, one player", 3, 1, 0, {0, 0, 0}},
        {"one pad, two players", 1, 2, 0, {0}},
        {"two pads, two players", 2, 2, 0, {0, 1}},
        {"two pads swapped", 2, 2, 1, {1, 0}},
        {"three pads, two players", 3, 2, 0, {0, 1, -1}},
        {"one pad swapped still plays left", 1, 2, 1, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        set_pad_options(25, c.swap);
        std::vector<Virtual_Pad *> mine;
        for (int i = 0; i < c.pads; i++)
            mine.push_back(plug());
        seat_pads(c.players);
        for (int i = 0; i < c.pads; i++) {
            set_button(mine[i], SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
            Tick_Input in = tick();
            EXPECT_EQ(c.sides[i] == 0 ? TICK_UP : 0, in.side[0]) << "pad " << i;
            EXPECT_EQ(c.sides[i] == 1 ? TICK_UP : 0, in.side[1]) << "pad " << i;
            let_go(mine[i]);
        }
        seat_pads(0);
        while (!plugged.empty())
            unplug(plugged.back());
    }
}

TEST_F(Pads, PadsPluggedInAndOutDuringAMatch)
{
    Virtual_Pad *left = plug();
    seat_pads(2);
    // A pad plugged in during the match plays the free side at once.
    Virtual_Pad *right = plug();
    set_button(right, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_EQ(TICK_FIRE, tick().side[1]);
    let_go(right);
    EXPECT_EQ(0, button_held(BUTTON_ESCAPE));

    // The left pad unplugged: the quit prompt opens, as on Escape, once,
    // and says which side's pad is missing until one comes.
    unplug(left);
    EXPECT_EQ(1, button_held(BUTTON_ESCAPE));
    clear_keys();
    EXPECT_EQ(0, button_held(BUTTON_ESCAPE));
    EXPECT_EQ(1, pad_missing_sides());
    // The right pad keeps its side; a new pad takes the left.
    Virtual_Pad *again = plug();
    EXPECT_EQ(0, pad_missing_sides());
    set_button(again, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    set_button(right, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    Tick_Input in = tick();
    EXPECT_EQ(TICK_DOWN, in.side[0]);
    EXPECT_EQ(TICK_UP, in.side[1]);
    let_go(again);
    let_go(right);

    // The right side's pad missing, then both: the bits say which.
    unplug(right);
    EXPECT_EQ(2, pad_missing_sides());
    unplug(again);
    EXPECT_EQ(3, pad_missing_sides());
    again = plug();
    EXPECT_EQ(2, pad_missing_sides()) << "the left takes the first pad back";
    clear_keys();

    // Against the computer every pad plays left: one of two unplugged
    // leaves the side a pad, and asks nothing.
    Virtual_Pad *second = plug();
    seat_pads(1);
    unplug(second);
    EXPECT_EQ(0, button_held(BUTTON_ESCAPE));
    EXPECT_EQ(0, pad_missing_sides());

    // Outside a match a pad comes and goes without a prompt.
    seat_pads(0);
    unplug(again);
    EXPECT_EQ(0, button_held(BUTTON_ESCAPE));
    EXPECT_EQ(0, pad_missing_sides());
    EXPECT_EQ(0, pads_open());
}

// A pad with a rumble and a colour light, as SDL's virtual pads can be
// made: what the game asked of it.
struct Pad_Feel {
    int rumbles;
    int red, green, blue;
    int player_index = -2;
};

static int SDLCALL note_rumble(void *feel, Uint16 low, Uint16 high)
{
    if (low || high)
        ((Pad_Feel *)feel)->rumbles++;
    return 0;
}

static int SDLCALL note_led(void *feel, Uint8 r, Uint8 g, Uint8 b)
{
    Pad_Feel *f = (Pad_Feel *)feel;
    f->red = r, f->green = g, f->blue = b;
    return 0;
}

static void SDLCALL note_player_index(void *feel, int index)
{
    ((Pad_Feel *)feel)->player_index = index;
}

// The pads page: every pad by name with the side it takes, swapped on
// request; which pad pressed a button; its player index, light and
// rumble where it has them; and its stick and buttons as they are.
TEST_F(Pads, ThePadsPageTellsThePadsApart)
{
    Virtual_Pad *plain = plug();
    Pad_Feel feel;
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Rumbling Pad";
    d.userdata = &feel;
    d.Rumble = note_rumble;
    d.SetLED = note_led;
    d.SetPlayerIndex = note_player_index;
    int index = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(index, 0) << SDL_GetError();
    Virtual_Pad *fancy = new Virtual_Pad{SDL_JoystickOpen(index)};
    ASSERT_NE(nullptr, fancy->joystick) << SDL_GetError();
    plugged.push_back(fancy);
    poll_pads();

    Pad_Info info[4];
    ASSERT_EQ(2, list_pads(info, 4));
    EXPECT_STRNE("Rumbling Pad", info[0].name);
    EXPECT_STREQ("Rumbling Pad", info[1].name);
    EXPECT_EQ(0, info[0].side);
    EXPECT_EQ(1, info[1].side);
    EXPECT_EQ(0, info[0].has_rumble);
    EXPECT_EQ(1, info[1].has_rumble);
    EXPECT_EQ(1, info[1].has_led);
    int plain_id = info[0].id, fancy_id = info[1].id;
    EXPECT_EQ(1, list_pads(info, 1)) << "no more than asked for";

    set_pad_options(25, 1);
    ASSERT_EQ(2, list_pads(info, 4));
    EXPECT_EQ(fancy_id, info[0].id);
    EXPECT_EQ(0, info[0].side);
    EXPECT_EQ(plain_id, info[1].id);
    EXPECT_EQ(1, info[1].side);

    // Which pad a button came from, whichever button it was.
    EXPECT_EQ(-1, pad_pressed_by());
    const int buttons[] = {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
    for (int b : buttons) {
        set_button(fancy, b, 1);
        poll_pads();
        EXPECT_EQ(fancy_id, pad_pressed_by());
        set_button(plain, b, 1);
        poll_pads();
        EXPECT_EQ(plain_id, pad_pressed_by());
        let_go(fancy);
        let_go(plain);
        EXPECT_EQ(-1, pad_pressed_by()) << "clear_keys forgets it";
    }

    // Marked: the pad with them lights in its side's colour and rumbles;
    // both take the player index.
    EXPECT_EQ(PAD_MARKED_LIGHT | PAD_MARKED_RUMBLE, mark_pad(fancy_id, 1, 200));
    EXPECT_EQ(1, feel.rumbles);
    EXPECT_EQ(1, feel.player_index);
    int right_colour[] = {feel.red, feel.green, feel.blue};
    EXPECT_EQ(PAD_MARKED_LIGHT, mark_pad(fancy_id, 0, 0));
    EXPECT_EQ(1, feel.rumbles);
    EXPECT_EQ(0, feel.player_index);
    EXPECT_NE(right_colour[0] * 65536 + right_colour[1] * 256 + right_colour[2],
              feel.red * 65536 + feel.green * 256 + feel.blue) << "each side its colour";
    EXPECT_EQ(0, mark_pad(plain_id, 1, 200));
    ASSERT_EQ(2, list_pads(info, 4));
    EXPECT_EQ(0, info[0].player_index);
    EXPECT_EQ(1, info[1].player_index);
    EXPECT_EQ(-1, mark_pad(-5, 0, 0));

    // The test area's view: every axis and button as it is now.
    set_axis(plain, SDL_CONTROLLER_AXIS_LEFTX, -20000);
    set_axis(plain, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    set_button(plain, SDL_CONTROLLER_BUTTON_Y, 1);
    set_button(plain, SDL_CONTROLLER_BUTTON_BACK, 1);
    poll_pads();
    Pad_Live live;
    ASSERT_EQ(0, read_pad_live(plain_id, &live));
    EXPECT_EQ(-20000, live.axis[SDL_CONTROLLER_AXIS_LEFTX]);
    EXPECT_EQ(0, live.axis[SDL_CONTROLLER_AXIS_LEFTY]);
    EXPECT_EQ(32767, live.axis[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
    EXPECT_EQ((1u << SDL_CONTROLLER_BUTTON_Y) | (1u << SDL_CONTROLLER_BUTTON_BACK), live.buttons);
    ASSERT_EQ(0, read_pad_live(fancy_id, &live));
    EXPECT_EQ(0u, live.buttons);
    EXPECT_EQ(-1, read_pad_live(-5, &live));
    let_go(plain);
}

// A held direction reads as released after clear_keys, like a held key,
// until it is reported again: at once on a new press, or at its repeat.
TEST_F(Pads, AHeldControlComesBackAtItsRepeat)
{
    Virtual_Pad *pad = plug();
    set_button(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    EXPECT_EQ(1, button_held(BUTTON_DOWN));
    clear_keys();
    EXPECT_EQ(0, button_held(BUTTON_DOWN));
    Uint64 start = SDL_GetTicks64();
    while (!button_held(BUTTON_DOWN) && SDL_GetTicks64() - start < 5000)
        SDL_Delay(5);
    Uint64 waited = SDL_GetTicks64() - start;
    EXPECT_GE(waited, 450u);
    EXPECT_LT(waited, 5000u);
    clear_keys();
    set_button(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0);
    EXPECT_EQ(0, button_held(BUTTON_DOWN));
    set_button(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    EXPECT_EQ(1, button_held(BUTTON_DOWN)) << "a new press shows at once";

    // B, held on after it answered N at the prompt, does not open the
    // prompt again: buttons are not repeated.
    set_button(pad, SDL_CONTROLLER_BUTTON_B, 1);
    EXPECT_EQ(1, button_held(BUTTON_NO));
    clear_keys();
    start = SDL_GetTicks64();
    while (SDL_GetTicks64() - start < 800) {
        EXPECT_EQ(0, button_held(BUTTON_ESCAPE));
        SDL_Delay(10);
    }
}

} // namespace
