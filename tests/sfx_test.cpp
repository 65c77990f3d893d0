// The six effect slots, driven through Allegro's digital "no sound" driver.
// That driver hands out a voice number (0 or more) for every play_sample and
// reports every voice as finished (voice_get_position gives -1), so a slot
// stays marked only until the next check_sfx: exactly the window in which
// the limits count.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class SfxTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        if (HasFatalFailure())
            return;
        opt.sfx_volume = 200;
    }

    static int slots_playing()
    {
        int n = 0;
        for (const SFX &s : sfx)
            n += s.playing;
        return n;
    }
};

TEST_F(SfxTest, NoSoundDriverReportsEveryVoiceFinished)
{
    // The premise of the tests below: a voice from play_sample counts as ended.
    int voice = play_sample(GFX_SAMPLE(SND_PADDLE), 255, 128, 1000, 0);
    ASSERT_GE(voice, 0);
    EXPECT_EQ(voice_get_position(voice), -1);
}

TEST_F(SfxTest, FillsTheLowestFreeSlotWithTheEffect)
{
    play_sfx(SND_PADDLE, 10, 50);
    EXPECT_EQ(sfx[0].playing, 1);
    EXPECT_EQ(sfx[0].number, SND_PADDLE);
    EXPECT_EQ(sfx[0].pan, 10);
    EXPECT_GE(sfx[0].chan, 0);
    EXPECT_EQ(slots_playing(), 1);

    // Slots 0 and 3 free: the next two effects go to 0, then 3.
    play_sfx(SND_BALL_LOST, 20, 0);
    play_sfx(SND_ROCKET_HIT, 30, 0);
    play_sfx(SND_ROCKET_LAUNCH, 40, 0);
    sfx[0].playing = 0;
    sfx[3].playing = 0;
    play_sfx(SND_TYPING, 50, 0);
    EXPECT_EQ(sfx[0].number, SND_TYPING);
    EXPECT_EQ(sfx[0].pan, 50);
    EXPECT_EQ(sfx[3].playing, 0);
    play_sfx(SND_ROCKET_FLIGHT, 60, 0);
    EXPECT_EQ(sfx[3].playing, 1);
    EXPECT_EQ(sfx[3].number, SND_ROCKET_FLIGHT);
    EXPECT_GE(sfx[3].chan, 0);
}

// The source's height plays no part: the pan is its column alone.
TEST_F(SfxTest, PanIsTheColumnClampedToAByte)
{
    const struct {
        int x, y;
        int pan;
    } cases[] = {{-5, 100, 0},    {0, 100, 0},     {10, 100, 10},   {160, 100, 160}, {200, 100, 200},
                 {255, 100, 255}, {256, 100, 255}, {300, 100, 255}, {120, 0, 120},   {120, 199, 120}};
    for (const auto &c : cases) {
        clear_sfx();
        play_sfx(SND_PADDLE, c.x, c.y);
        EXPECT_EQ(sfx[0].playing, 1) << "x " << c.x << ", y " << c.y;
        EXPECT_EQ(sfx[0].number, SND_PADDLE) << "x " << c.x << ", y " << c.y;
        EXPECT_EQ(sfx[0].pan, c.pan) << "x " << c.x << ", y " << c.y;
    }
}

TEST_F(SfxTest, OutOfRangeVolumesStillTakeASlotAndStayStored)
{
    for (int vol : {-10, 300}) {
        clear_sfx();
        opt.sfx_volume = vol;
        play_sfx(SND_PADDLE, 100, 0);
        EXPECT_EQ(sfx[0].playing, 1) << vol;
        EXPECT_EQ(opt.sfx_volume, vol);
    }
}

TEST_F(SfxTest, AtMostThreeCopiesOfOneSample)
{
    for (int i = 0; i < 4; i++)
        play_sfx(SND_ROCKET_FLIGHT, 100, 0);
    EXPECT_EQ(slots_playing(), 3);
    EXPECT_EQ(sfx[3].playing, 0);

    // Another sample still finds a slot.
    play_sfx(SND_PADDLE, 100, 0);
    EXPECT_EQ(sfx[3].playing, 1);
    EXPECT_EQ(sfx[3].number, SND_PADDLE);
}

TEST_F(SfxTest, SeventhEffectIsDroppedWithoutTouchingTheTable)
{
    const int samples[] = {SND_BALL_LOST, SND_PADDLE, SND_ROCKET_LAUNCH,
                           SND_ROCKET_FLIGHT, SND_ROCKET_HIT, SND_TYPING};
    for (int i = 0; i < NUM_SFX; i++)
        play_sfx(samples[i], 10 * i, 0);
    SFX before[NUM_SFX];
    std::memcpy(before, sfx, sizeof sfx);
    play_sfx(SND_PLAYER_WINS, 77, 0);
    EXPECT_EQ(std::memcmp(before, sfx, sizeof sfx), 0);
}

TEST_F(SfxTest, EndedEffectsCountUntilCheckFreesThem)
{
    for (int i = 0; i < 3; i++)
        play_sfx(SND_PADDLE, 100, 0);
    // All three voices have ended already, yet a fourth copy is refused.
    play_sfx(SND_PADDLE, 100, 0);
    EXPECT_EQ(slots_playing(), 3);

    check_sfx();
    EXPECT_EQ(slots_playing(), 0);
    play_sfx(SND_PADDLE, 90, 0);
    EXPECT_EQ(sfx[0].playing, 1);
    EXPECT_EQ(sfx[0].pan, 90);
}

TEST_F(SfxTest, SlotWithoutAVoiceIsFreedByCheck)
{
    sfx[2] = SFX{1, SND_PADDLE, 128, -1};
    check_sfx();
    EXPECT_EQ(sfx[2].playing, 0);
    EXPECT_EQ(sfx[2].number, SND_PADDLE);  // freeing touches only playing
}

TEST_F(SfxTest, ClearFreesEverySlotAndKeepsTheRest)
{
    for (int i = 0; i < NUM_SFX; i++)
        sfx[i] = SFX{1, 8 + i, i, i};
    clear_sfx();
    for (int i = 0; i < NUM_SFX; i++) {
        EXPECT_EQ(sfx[i].playing, 0);
        EXPECT_EQ(sfx[i].number, 8 + i);
        EXPECT_EQ(sfx[i].chan, i);
    }
}

TEST_F(SfxTest, WithoutSoundNothingIsTouched)
{
    use_sound = 0;
    sfx[1] = SFX{1, SND_PADDLE, 40, -1};  // would be freed by check_sfx
    SFX before[NUM_SFX];
    std::memcpy(before, sfx, sizeof sfx);
    play_sfx(SND_PADDLE, 100, 0);
    check_sfx();
    EXPECT_EQ(std::memcmp(before, sfx, sizeof sfx), 0);
}

}  // namespace
