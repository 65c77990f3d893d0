// The music volume reaching DUMB's player under Allegro's silent digital
// driver.
#include "test_support.h"

#include "modplayer.h"

#include <gtest/gtest.h>

namespace {

// The silent driver still runs Allegro's streams, so DUMB's player starts
// and reports its volume.
class Music : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_test_allegro();
        ASSERT_EQ(start_silent_sound(), 0) << allegro_error;
        install_mod(4);
        // Loaded after install_mod, so the module object is a real module.
        data = load_datafile(ZELBRIK_DATAFILE);
        ASSERT_NE(data, nullptr);
        module = (DUH *)data[DAT_MUSIC].dat;
        ASSERT_EQ(data[DAT_MUSIC].type, DAT_MOD);
        ASSERT_NE(duh_get_it_sigdata(module), nullptr);
    }
    void TearDown() override
    {
        remove_mod();
        unload_datafile(data);
        remove_sound();
        use_sound = 0;
    }

    DATAFILE *data = nullptr;
    DUH *module = nullptr;
};

TEST_F(Music, VolumeIsClampedAndAppliesNowAndLater)
{
    struct Case {
        int volume;
        float player;
    };
    const Case cases[] = {{-5, 0.0f}, {0, 0.0f}, {100, 100 / 255.0f}, {255, 1.0f}, {400, 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.volume);
        stop_mod();
        set_mod_volume(c.volume);
        play_mod(module, -1);
        ASSERT_TRUE(mod_is_playing());
        EXPECT_FLOAT_EQ(get_mod_volume(), c.player);
        set_mod_volume(128);
        EXPECT_FLOAT_EQ(get_mod_volume(), 128 / 255.0f);
        set_mod_volume(c.volume);
        EXPECT_FLOAT_EQ(get_mod_volume(), c.player);
    }
    stop_mod();
    EXPECT_FALSE(mod_is_playing());
    // Still ready after a stop.
    play_mod(module, -1);
    EXPECT_TRUE(mod_is_playing());
}

TEST_F(Music, SoundValuesFollowTheOptionsOnlyWithSound)
{
    play_mod(module, -1);
    use_sound = 1;
    opt.music_volume = 51;
    set_sound_values();
    EXPECT_FLOAT_EQ(get_mod_volume(), 0.2f);
    use_sound = 0;
    opt.music_volume = 255;
    set_sound_values();
    EXPECT_FLOAT_EQ(get_mod_volume(), 0.2f);
}

}  // namespace
