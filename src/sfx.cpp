// Sound-effect channels: six slots that bound how many effects sound at once
// and how many copies of one sample overlap.
#include "zelbrik.h"

SFX sfx[NUM_SFX];

// Three copies of one sample at most, so that a sound requested every frame
// (a rocket in flight) cannot take all six slots.
static const int MAX_COPIES = 3;

static int clamp_byte(int v)
{
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return v;
}

void clear_sfx(void)
{
    for (int i = 0; i < NUM_SFX; i++)
        sfx[i].playing = 0;
}

// Allegro hands out the lowest free voice, so a voice that an ended effect
// held is soon given to the next sound. A slot still naming the voice that
// play_sample has just given to another slot therefore has ended.
static void release_other_slots(int taken)
{
    int chan = sfx[taken].chan;
    if (chan < 0)
        return;
    for (int i = 0; i < NUM_SFX; i++)
        if (i != taken && sfx[i].playing && sfx[i].chan == chan)
            sfx[i].playing = 0;
}

// A slot's effect sounds while its voice plays the slot's own sample: a
// voice that is idle, or busy with something else (another effect, or the
// music's stream, which may take a voice that an ended effect left), says
// the effect is over.
static int slot_sounding(const SFX *s)
{
    if (s->chan < 0 || voice_get_position(s->chan) == -1)
        return 0;
    return voice_check(s->chan) == GFX_SAMPLE(s->number);
}

// Starts sample num panned by the screen column x of its source; y is taken
// from every caller but plays no part. Requests beyond the limits are dropped.
void play_sfx(int num, int x, int y)
{
    (void)y;
    if (!use_sound)
        return;

    // The limits count what the slots say, not what is still audible: an
    // ended effect keeps its slot until check_sfx frees it.
    int free_slot = -1;
    int copies = 0;
    for (int i = 0; i < NUM_SFX; i++) {
        if (!sfx[i].playing) {
            if (free_slot < 0)
                free_slot = i;
        } else if (sfx[i].number == num) {
            copies++;
        }
    }
    if (copies >= MAX_COPIES)
        return;
    if (free_slot < 0)
        return;

    SFX *s = &sfx[free_slot];
    int vol = clamp_byte(opt.sfx_volume);
    // The pan is the pixel column itself: everything from column 255 to the
    // right edge sounds fully right.
    int pan = clamp_byte(x);
    s->playing = 1;
    s->pan = pan;
    s->number = num;
    s->chan = play_sample(GFX_SAMPLE(num), vol, pan, 1000, 0);
    release_other_slots(free_slot);
}

// Frees the slots whose effect has ended. A negative voice (play_sample found
// none) has held its slot since it was started and is freed here as well.
void check_sfx(void)
{
    if (!use_sound)
        return;
    for (int i = 0; i < NUM_SFX; i++)
        if (sfx[i].playing && !slot_sounding(&sfx[i]))
            sfx[i].playing = 0;
}
