// The effect slots against a real sound driver: Allegro started on an X
// display with its ALSA driver writing into a capture file (run.sh sets
// both up). Unlike the silent driver, a real driver keeps a voice busy while
// its sample plays and hands the lowest free voice out again the moment it
// ends, and the music stream takes a voice of its own.
#include "zelbrik.h"
#include "modplayer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const int TICK_MS = 33;          // one logic tick, as the intro and matches pace them
const int INTRO_STEPS = 147;     // the typewriter's positions
const int VOICES = 10;           // what the game reserves
const int SETTLE_MS = 10000;     // generous: the machine may be busy

void start_allegro_with_sound(void)
{
    static bool started = false;
    if (started)
        return;
    ASSERT_EQ(allegro_init(), 0) << "needs an X display: " << allegro_error;
    install_timer();
    reserve_voices(VOICES, -1);
    ASSERT_EQ(install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL), 0) << allegro_error;
    ASSERT_NE(digi_driver->id, DIGI_NONE) << "no real sound driver";
    install_mod(4);
    gfx = load_datafile(ZELBRIK_DATAFILE);
    ASSERT_NE(gfx, nullptr) << "cannot load " << ZELBRIK_DATAFILE;
    use_sound = 1;
    started = true;
}

class EffectVoices : public ::testing::Test {
protected:
    void SetUp() override
    {
        start_allegro_with_sound();
        opt.sfx_volume = 255;
        clear_sfx();
    }

    void TearDown() override
    {
        stop_mod();
        for (int n = 0; n < DAT_OBJECT_COUNT; n++)
            if (gfx[n].type == DAT_SAMPLE)
                stop_sample(GFX_SAMPLE(n));
    }

    static int busy_slots(void)
    {
        int n = 0;
        for (const SFX &s : sfx)
            n += s.playing;
        return n;
    }

    // One step of the typewriter: a typing sound, then the check of the
    // slots. Returns whether the sound was given a slot.
    static bool type_one_step(void)
    {
        bool was_free[NUM_SFX];
        for (int i = 0; i < NUM_SFX; i++)
            was_free[i] = !sfx[i].playing;
        play_sfx(SND_TYPING, 160, 100);
        bool started = false;
        for (int i = 0; i < NUM_SFX; i++)
            started |= was_free[i] && sfx[i].playing && sfx[i].number == SND_TYPING;
        check_sfx();
        return started;
    }

    // Checks the slots once a tick until none is busy; false if some slot
    // is still busy after the limit.
    static bool slots_settle(void)
    {
        return wait_for([] {
            check_sfx();
            return busy_slots() == 0;
        });
    }

    // Waits, a tick at a time, until done() holds; false after the limit.
    template <typename Done> static bool wait_for(Done done)
    {
        for (int waited = 0; waited < SETTLE_MS; waited += TICK_MS) {
            if (done())
                return true;
            rest(TICK_MS);
        }
        return done();
    }

    // Starts the match music and returns its stream's voice once the mixer
    // is playing it, or -1.
    static int start_music(void)
    {
        play_mod((DUH *)gfx[DAT_MUSIC].dat, -1);
        int voice = -1;
        wait_for([&] {
            voice = stream_voice();
            return voice >= 0 && voice_get_position(voice) >= 0;
        });
        return voice;
    }

    static bool sample_sounding(int num)
    {
        for (int v = 0; v < VOICES; v++)
            if (voice_check(v) == GFX_SAMPLE(num))
                return true;
        return false;
    }

    // A voice that plays none of the game's samples: the music's stream.
    static int stream_voice(void)
    {
        for (int v = 0; v < VOICES; v++) {
            const SAMPLE *s = voice_check(v);
            if (!s)
                continue;
            bool ours = false;
            for (int n = 0; n < DAT_OBJECT_COUNT; n++)
                ours |= gfx[n].type == DAT_SAMPLE && s == GFX_SAMPLE(n);
            if (!ours)
                return v;
        }
        return -1;
    }
};

// Each typing sound is over well before the next tick, so every one of the
// intro's steps is heard, however often the library hands out one voice.
TEST_F(EffectVoices, EveryTypewriterStepIsHeard)
{
    int started = 0;
    for (int step = 0; step < INTRO_STEPS; step++) {
        started += type_one_step();
        // A stalled mixer could let copies pile up on a busy machine: the
        // next step waits for this sound to be over, as it is in the game.
        ASSERT_TRUE(wait_for([] { return !sample_sounding(SND_TYPING); }));
    }
    EXPECT_EQ(started, INTRO_STEPS);
}

// The intro, its closing pause and the menu (where nobody checks the slots),
// then a match start: the music's stream takes the voice that the last
// typing sounds held. No slot may stay taken by it.
TEST_F(EffectVoices, SlotsComeFreeAfterTheIntroAndAMatchStart)
{
    for (int step = 0; step < 20; step++) {
        type_one_step();
        ASSERT_TRUE(wait_for([] { return !sample_sounding(SND_TYPING); }));
    }
    int music = start_music();
    ASSERT_GE(music, 0) << "the music took no voice";
    EXPECT_TRUE(slots_settle()) << busy_slots() << " slots still busy";

    // And the match's own effects still come and go beside the music.
    play_sfx(SND_PADDLE, 10, 50);
    play_sfx(SND_BALL_LOST, 300, 50);
    EXPECT_EQ(busy_slots(), 2);
    EXPECT_TRUE(slots_settle()) << busy_slots() << " slots still busy";
}

// Two slots left pointing at voices that now play something else (the
// music, another effect) and the other four really sounding: the match's
// end sample must still find a slot after the tick's check.
TEST_F(EffectVoices, StaleSlotsDoNotKeepTheEndSampleOut)
{
    int music = start_music();
    ASSERT_GE(music, 0) << "the music took no voice";
    for (int i = 0; i < 3; i++)
        play_sfx(SND_ROCKET_FLIGHT, 100 + 20 * i, 50);
    play_sfx(SND_ROCKET_HIT, 300, 50);
    sfx[4] = SFX{1, SND_TYPING, 160, music};
    sfx[5] = SFX{1, SND_PADDLE, 10, sfx[0].chan};
    ASSERT_EQ(busy_slots(), NUM_SFX);

    check_sfx();
    play_sfx(SND_PLAYER_WINS, 10, 50);
    int found = -1;
    for (int i = 0; i < NUM_SFX; i++)
        if (sfx[i].playing && sfx[i].number == SND_PLAYER_WINS)
            found = i;
    ASSERT_GE(found, 0) << "no slot for the end-of-match sample";
    EXPECT_EQ(voice_check(sfx[found].chan), GFX_SAMPLE(SND_PLAYER_WINS));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(sfx[i].playing, 1) << "slot " << i << " was still sounding";
}

// A slot that still names the voice play_sample hands to a new effect is
// over at once, before any check: it cannot count against the limits.
TEST_F(EffectVoices, NewEffectOnARecordedVoiceEndsTheOldSlot)
{
    play_sfx(SND_TYPING, 160, 100);
    int voice = sfx[0].chan;
    ASSERT_GE(voice, 0);
    stop_sample(GFX_SAMPLE(SND_TYPING));  // over, but nobody has checked
    play_sfx(SND_TYPING, 160, 100);
    ASSERT_EQ(sfx[1].chan, voice) << "the library handed out another voice";
    EXPECT_EQ(sfx[0].playing, 0);
    EXPECT_EQ(sfx[1].playing, 1);
}

// What reaches the library, not just what the slot records: the volume of
// the options and the source's column, each limited to a byte.
TEST_F(EffectVoices, VolumeAndPanReachTheVoice)
{
    const struct {
        int volume, x, want_volume, want_pan;
    } cases[] = {{300, -5, 255, 0}, {-10, 300, 0, 255}, {200, 200, 200, 200}, {37, 10, 37, 10}};
    for (const auto &c : cases) {
        clear_sfx();
        stop_sample(GFX_SAMPLE(SND_ROCKET_FLIGHT));
        opt.sfx_volume = c.volume;
        play_sfx(SND_ROCKET_FLIGHT, c.x, 50);
        int voice = sfx[0].chan;
        ASSERT_GE(voice, 0);
        EXPECT_EQ(voice_get_volume(voice), c.want_volume) << "volume " << c.volume;
        EXPECT_EQ(voice_get_pan(voice), c.want_pan) << "x " << c.x;
    }
}

}  // namespace
