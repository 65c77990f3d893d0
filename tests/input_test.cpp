// Keys by position: the names of the places, the paddles' keys set from
// the settings, and the same places read under another layout.
#include "test_support.h"

#include "input.h"

#include <gtest/gtest.h>

#include <xalleg.h>

#include <cstring>

namespace {

void release_keys()
{
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
}

int left_side_holding(int allegro_key)
{
    release_keys();
    key[allegro_key] = -1;
    Tick_Input in{};
    live_tick_input(&in);
    release_keys();
    return in.side[0];
}

TEST(KeyPositions, NamesAndPlacesGoBothWays)
{
    const struct {
        const char *name;
        int code;
    } cases[] = {
        {"W", 25}, {"w", 25}, {"A", 38}, {"Z", 52}, {"Up", 111}, {"ENTER", 36},
        {"RightCtrl", 105}, {"Pad0", 90}, {"Semicolon", 47}, {"1", 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, key_position_named(c.name));
        EXPECT_STRCASEEQ(c.name, key_position_name(c.code));
    }
    for (const char *nothing : {"", "Escape", "F11", "WW", "Cheese"})
        EXPECT_EQ(0, key_position_named(nothing)) << nothing;
    EXPECT_EQ(nullptr, key_position_name(9)) << "Escape is the prompts' key";
}

// A French layout puts Z where W is on a US keyboard, and Q where A is:
// Allegro then reports the key right of Tab as KEY_A and the left paddle's
// "up" as KEY_Z. The paddle keys follow the places.
TEST(KeyPositions, PaddleKeysStayInTheirPlacesOnAnotherLayout)
{
    start_test_allegro();
    static int fake_display;
    int kept[256];
    std::memcpy(kept, _xwin.keycode_to_scancode, sizeof kept);
    Display *kept_display = _xwin.display;
    _xwin.display = (Display *)&fake_display;
    const struct {
        int code, allegro_key;
    } azerty[] = {{24, KEY_A}, {25, KEY_Z}, {38, KEY_Q}, {39, KEY_S}, {52, KEY_W}};
    for (const auto &k : azerty)
        _xwin.keycode_to_scancode[k.code] = k.allegro_key;

    EXPECT_EQ(TICK_UP, left_side_holding(KEY_Z));
    EXPECT_EQ(TICK_FIRE, left_side_holding(KEY_Q));
    EXPECT_EQ(TICK_DOWN, left_side_holding(KEY_S));
    EXPECT_EQ(0, left_side_holding(KEY_W));
    EXPECT_EQ(0, left_side_holding(KEY_A));

    _xwin.display = kept_display;
    std::memcpy(_xwin.keycode_to_scancode, kept, sizeof kept);
    // Without an X keyboard to ask, the places are those of a US keyboard.
    EXPECT_EQ(TICK_UP, left_side_holding(KEY_W));
    EXPECT_EQ(0, left_side_holding(KEY_Z));
}

TEST(KeyPositions, EachSidesKeysComeFromTheSettings)
{
    start_test_allegro();
    int keys[NUM_PLAYERS][NUM_ACTIONS] = {
        {key_position_named("I"), key_position_named("K"), key_position_named("Space")},
        {key_position_named("Pad8"), key_position_named("Pad2"), key_position_named("Pad0")},
    };
    set_side_keys(keys);
    const struct {
        int allegro_key, left, right;
    } cases[] = {
        {KEY_I, TICK_UP, 0}, {KEY_K, TICK_DOWN, 0}, {KEY_SPACE, TICK_FIRE, 0},
        {KEY_8_PAD, 0, TICK_UP}, {KEY_2_PAD, 0, TICK_DOWN}, {KEY_0_PAD, 0, TICK_FIRE},
        {KEY_W, 0, 0}, {KEY_UP, 0, 0}, {KEY_ENTER, 0, 0},
    };
    for (const auto &c : cases) {
        release_keys();
        key[c.allegro_key] = -1;
        Tick_Input in{};
        live_tick_input(&in);
        EXPECT_EQ(c.left, in.side[0]) << scancode_to_name(c.allegro_key);
        EXPECT_EQ(c.right, in.side[1]) << scancode_to_name(c.allegro_key);
    }
    release_keys();
    set_side_keys(DEFAULT_SIDE_KEYS);
}

} // namespace
