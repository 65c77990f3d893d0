// A match on the screen, the parts that are not drawing: the live source
// of each tick's record, and the events of the simulation turned into
// sound through the effect slots (Allegro's digital "no sound" driver
// reports every voice as ended).
#include "test_support.h"

#include "input.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

const unsigned SEED = 4711;

using Effects = std::vector<std::pair<int, int>>;

class MatchSound : public SoundTest {
protected:
    Match m{};

    // The effects in the slots, as (sample, pan) in slot order.
    static Effects effects()
    {
        Effects out;
        for (const SFX &s : sfx)
            if (s.playing)
                out.emplace_back(s.number, s.pan);
        return out;
    }
};

}  // namespace

// ---------------------------------------------------------------- the live source

// Live play fills each tick's record from the keys held and the tenths
// counter that the second timer advances.
TEST(LiveTicks, RecordTheHeldKeysAndTheTenthsCounter)
{
    start_test_allegro();
    reset_game_globals();
    auto release_keys = [] {
        for (int k = 0; k < KEY_MAX; k++)
            key[k] = 0;
    };
    const struct {
        const char *what;
        std::initializer_list<int> keys;
        int left, right;
    } cases[] = {
        {"nothing", {}, 0, 0},
        {"W", {KEY_W}, TICK_UP, 0},
        {"S", {KEY_S}, TICK_DOWN, 0},
        {"A", {KEY_A}, TICK_FIRE, 0},
        {"W, S and A", {KEY_W, KEY_S, KEY_A}, TICK_UP | TICK_DOWN | TICK_FIRE, 0},
        {"Up", {KEY_UP}, 0, TICK_UP},
        {"Down", {KEY_DOWN}, 0, TICK_DOWN},
        {"Enter", {KEY_ENTER}, 0, TICK_FIRE},
        {"S and Up", {KEY_S, KEY_UP}, TICK_DOWN, TICK_UP},
        {"keys that play no part", {KEY_Q, KEY_SPACE, KEY_LEFT, KEY_D, KEY_ESC}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        release_keys();
        for (int k : c.keys)
            key[k] = -1;  // how Allegro marks a pressed key
        Tick_Input in = tick_input(7, 7, 1, 1);
        live_tick_input(&in);
        EXPECT_EQ(in.side[0], c.left);
        EXPECT_EQ(in.side[1], c.right);
        EXPECT_EQ(in.second, 0);
        EXPECT_EQ(in.loss_test, 0) << "the match loop sets the loss test's mark";
    }
    release_keys();

    const struct {
        int tenths, second, left;
    } counters[] = {
        {0, 0, 0},
        {9, 0, 9},    // nine tenths are not a second
        {10, 1, 0},
        {13, 1, 0},   // the tenths beyond ten are dropped
    };
    for (const auto &c : counters) {
        x_ = c.tenths;
        Tick_Input in{};
        live_tick_input(&in);
        EXPECT_EQ(in.second, c.second) << c.tenths << " tenths";
        EXPECT_EQ(x_.load(), c.left) << c.tenths << " tenths";
    }
    x_ = 0;
}

// ---------------------------------------------------------------- sound

// The loop plays a tick's events in their order, each panned by its column
// (held to a byte), and at the tick's end frees the slots whose sound has
// ended; the list is empty after.
TEST_F(MatchSound, EventsArePlayedInOrderAndATicksEndFreesTheEndedSlots)
{
    setup_match(&m, 0, SEED);
    m.msg_flag = 2;
    pl[0].lives = -1;
    check_loss(&m);
    ASSERT_GE(m.v_dat, SND_COMPUTER_WINS);
    raise_sound(SND_PADDLE, 40, 0);
    play_events();
    EXPECT_EQ(effects(), (Effects{{m.v_dat, 255}, {SND_PADDLE, 40}}));
    EXPECT_EQ(events.count, 0);

    raise_sound(SND_BALL_LOST, -3, 0);
    raise_tick_end();
    play_events();
    EXPECT_EQ(effects(), Effects{}) << "every voice had ended by the tick's end";
    raise_sound(SND_ROCKET_HIT, 90, 0);
    play_events();
    EXPECT_EQ(effects(), (Effects{{SND_ROCKET_HIT, 90}}));
}

// Each frame shown asks for every flying rocket's sound, from where it
// flies; the slots keep it to three copies.
TEST_F(MatchSound, RocketFlightsAreHeardFromEachRocketUpToThreeCopies)
{
    clear_rockets();
    spawn_rocket(0, 40, 50, 3);
    spawn_rocket(1, 200, 120, 2);
    spawn_rocket(1, 280, 170, 7);  // no direction: sound only
    play_rocket_flights();
    EXPECT_EQ(effects(), (Effects{{SND_ROCKET_FLIGHT, 40}, {SND_ROCKET_FLIGHT, 200}, {SND_ROCKET_FLIGHT, 255}}));

    clear_sfx();
    clear_rockets();
    for (int r = 0; r < 5; r++)
        spawn_rocket(r % 2, 50 + 20 * r, 100, 3);
    play_rocket_flights();
    play_rocket_flights();
    EXPECT_EQ(effects(), (Effects{{SND_ROCKET_FLIGHT, 50}, {SND_ROCKET_FLIGHT, 70}, {SND_ROCKET_FLIGHT, 90}}));
    play_sfx(SND_PADDLE, 0, 0);
    EXPECT_EQ(effects().size(), 4u);
}
