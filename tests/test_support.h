// Shared set-up for the in-process tests of the game: the real Allegro with
// no display, and the real generated datafile; what the rules' tests share
// comes with it (rules/rules_support.h).
#ifndef ZELBRIK_TEST_SUPPORT_H
#define ZELBRIK_TEST_SUPPORT_H

#include "zelbrik.h"
#include "rules_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Starts Allegro under SYSTEM_NONE once for the whole test program, in
// 8-bit colour with no conversion of loaded bitmaps.
void start_test_allegro(void);

// Loads the built zelbrik.dat into gfx once (by path: "#" needs a known
// executable name) and builds the colour tables from its palette with
// start-up's own routine. Returns gfx.
DATAFILE *load_test_datafile(void);

// Installs Allegro's digital "no sound" driver and sets use_sound, so that
// play_sfx fills the effect slots as it would with a sound card. Returns 0,
// or -1 with allegro_error set. Installing again does nothing while the
// driver is in; the voice reservation is dropped first, as the silent driver
// has no voices to give.
int start_silent_sound(void);

// Sets every global of the game back to zero, as at program start: the
// rules' state as reset_rules_state leaves it, and the game's own.
void reset_game_globals(void);

// A new empty directory under /tmp named after tag, for one test; and its
// removal with all it holds. Both end the program when they fail, as a test
// left in the wrong directory would prove nothing.
std::string make_test_dir(const char *tag);
void remove_test_dir(const std::string &dir);

// A test of the effects as the game plays them: the datafile loaded, the
// globals as at start, the silent sound driver in, the effect slots empty
// at full effects volume; and the driver's flag dropped after.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        load_test_datafile();
        reset_game_globals();
        ASSERT_EQ(start_silent_sound(), 0) << allegro_error;
        opt.sfx_volume = 255;
        clear_sfx();
    }

    void TearDown() override { use_sound = 0; }
};

#endif
