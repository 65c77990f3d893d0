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

    // The left pad unplugged: the quit prompt opens, as on Escape, once.
    unplug(left);
    EXPECT_EQ(1, button_held(BUTTON_ESCAPE));
    clear_keys();
    EXPECT_EQ(0, button_held(BUTTON_ESCAPE));
    // The right pad keeps its side; a new pad takes the left.
    Virtual_Pad *again = plug();
    set_button(again, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    set_button(right, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    Tick_Input in = tick();
    EXPECT_EQ(TICK_DOWN, in.side[0]);
    EXPECT_EQ(TICK_UP, in.side[1]);
    let_go(again);
    let_go(right);

    // Outside a match a pad comes and goes without a prompt.
    seat_pads(0);
    unplug(right);
    EXPECT_EQ(0, button_held(BUTTON_ESCAPE));
    EXPECT_EQ(1, pads_open());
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
