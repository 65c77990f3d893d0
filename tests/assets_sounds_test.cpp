// The sound effects and the music in the built zelbrik.dat.
#include "test_support.h"

#include "modplayer.h"

#include <aldumb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// ---------------------------------------------------------------- samples

struct Sample_Case {
    int object;
    const char *what;
    double min_secs;
    double max_secs;
};

// Each sample the game plays, with the length that suits its use: the
// paddle hit is heard at nearly every contact, the key click repeats 30
// times a second, the jingles close a match.
const Sample_Case sample_cases[] = {
    {SND_BALL_LOST, "ball lost", 0.2, 1.5},
    {SND_PADDLE, "paddle hit", 0.02, 0.2},
    {SND_ROCKET_LAUNCH, "rocket launch", 0.2, 1.5},
    {SND_ROCKET_FLIGHT, "rocket flight", 0.1, 0.6},
    {SND_ROCKET_HIT, "rocket hit", 0.4, 2.5},
    {SND_PLAYER_WINS + 0, "player wins 1", 1.0, 3.0},
    {SND_PLAYER_WINS + 1, "player wins 2", 1.0, 3.0},
    {SND_PLAYER_WINS + 2, "player wins 3", 1.0, 3.0},
    {SND_COMPUTER_WINS + 0, "computer wins 1", 1.0, 3.0},
    {SND_COMPUTER_WINS + 1, "computer wins 2", 1.0, 3.0},
    {SND_COMPUTER_WINS + 2, "computer wins 3", 1.0, 3.0},
    {SND_TYPING, "typing", 0.005, 1.0 / 30},
};

// The sample's values from -1 to 1 (Allegro keeps them unsigned).
std::vector<double> sample_values(const SAMPLE *s)
{
    std::vector<double> v(s->len);
    for (unsigned long i = 0; i < s->len; i++) {
        if (s->bits == 8)
            v[i] = (((const unsigned char *)s->data)[i] - 128) / 128.0;
        else
            v[i] = (((const unsigned short *)s->data)[i] - 32768) / 32768.0;
    }
    return v;
}

double peak_of(const std::vector<double> &v, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < to && i < v.size(); i++)
        p = std::fmax(p, std::fabs(v[i]));
    return p;
}

TEST(SoundAssets, EverySampleIsShortCleanMonoPcm)
{
    DATAFILE *d = load_test_datafile();
    for (const Sample_Case &c : sample_cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(d[c.object].type, DAT_SAMPLE);
        const SAMPLE *s = (const SAMPLE *)d[c.object].dat;
        EXPECT_EQ(s->stereo, 0);
        EXPECT_TRUE(s->bits == 8 || s->bits == 16) << s->bits;
        EXPECT_GE(s->freq, 11025);
        EXPECT_LE(s->freq, 22050);
        ASSERT_GT(s->len, 0u);
        double secs = (double)s->len / s->freq;
        EXPECT_GE(secs, c.min_secs);
        EXPECT_LE(secs, c.max_secs);

        std::vector<double> v = sample_values(s);
        double mean = 0.0;
        for (double x : v)
            mean += x;
        mean /= v.size();
        EXPECT_LT(std::fabs(mean), 0.01) << "DC offset";
        double peak = peak_of(v, 0, v.size());
        EXPECT_GT(peak, 0.2) << "barely audible";
        EXPECT_LT(peak, 0.97) << "clipped or about to";
        // Silent edges: nothing clicks as the voice starts and stops.
        size_t ms = s->freq / 1000;
        EXPECT_LT(peak_of(v, 0, 3), 0.03);
        EXPECT_LT(peak_of(v, v.size() - ms, v.size()), 0.03);
    }
}

// Correlation of two sounds over the length they share.
double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    size_t n = std::min(a.size(), b.size());
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; i++) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

TEST(SoundAssets, EndOfMatchJinglesDifferFromEachOther)
{
    DATAFILE *d = load_test_datafile();
    std::vector<std::vector<double>> jingles;
    for (int n = SND_PLAYER_WINS; n < SND_COMPUTER_WINS + 3; n++)
        jingles.push_back(sample_values((const SAMPLE *)d[n].dat));
    for (size_t i = 0; i < jingles.size(); i++)
        for (size_t j = i + 1; j < jingles.size(); j++) {
            SCOPED_TRACE(testing::Message() << "objects " << SND_PLAYER_WINS + i << " and "
                                            << SND_PLAYER_WINS + j);
            EXPECT_LT(std::fabs(correlation(jingles[i], jingles[j])), 0.5);
        }
}

// ---------------------------------------------------------------- music

const int RENDER_RATE = 44100;

// Counts the module's loops and ends the render after the second.
int loops_seen;

int stop_after_two_loops(void *)
{
    return ++loops_seen >= 2;
}

// The music as the game's player gets it: the datafile loaded once more
// with the player's own module reader registered, then rendered in mono
// through two passes of the song. The reader is DUMB's for the whole
// process, so any other would stay in force for every test after these.
class MusicAsset : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        start_test_allegro();
        install_mod(4);
        data = load_datafile(ZELBRIK_DATAFILE);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data[DAT_MUSIC].type, DAT_MOD);
        DUH *module = (DUH *)data[DAT_MUSIC].dat;
        ASSERT_NE(module, nullptr);
        samples = dumb_it_sd_get_n_samples(duh_get_it_sigdata(module));

        DUH_SIGRENDERER *sr = duh_start_sigrenderer(module, 0, 1, 0);
        ASSERT_NE(sr, nullptr);
        loops_seen = 0;
        dumb_it_set_loop_callback(duh_get_it_sigrenderer(sr), stop_after_two_loops, NULL);
        std::vector<short> block(4096);
        long got;
        // A song that never loops stops at 200 seconds and fails below.
        while (render.size() < 200u * RENDER_RATE &&
               (got = duh_render(sr, 16, 0, 1.0f, 65536.0f / RENDER_RATE, 4096, block.data())) > 0) {
            for (long i = 0; i < got; i++)
                render.push_back(block[i] / 32768.0);
            if (loops_seen == 1 && loop_at == 0)
                loop_at = render.size();
        }
        duh_end_sigrenderer(sr);
    }

    static void TearDownTestSuite()
    {
        remove_mod();
        unload_datafile(data);
        data = nullptr;
        render.clear();
    }

    static DATAFILE *data;
    static int samples;
    static std::vector<double> render;
    static size_t loop_at;  // first sample after the first loop, to a block
};

DATAFILE *MusicAsset::data;
int MusicAsset::samples;
std::vector<double> MusicAsset::render;
size_t MusicAsset::loop_at;

TEST_F(MusicAsset, ModuleHasThirtyOneInstrumentsAndLoopsAfterThirtyToNinetySeconds)
{
    EXPECT_EQ(samples, 31);
    ASSERT_EQ(loops_seen, 2);
    // Both passes are the same length; the render stops at the second loop.
    double song = render.size() / 2.0 / RENDER_RATE;
    EXPECT_GE(song, 30.0);
    EXPECT_LE(song, 90.0);
    EXPECT_NEAR(loop_at / (double)RENDER_RATE, song, 4096.0 / RENDER_RATE);
    EXPECT_LT(peak_of(render, 0, render.size()), 0.9) << "too little headroom";
}

// Loudness over a stretch of the render.
double rms_of(const std::vector<double> &v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; i++)
        sum += v[i] * v[i];
    return std::sqrt(sum / (to - from));
}

// Largest step from one sample to the next.
double largest_step(const std::vector<double> &v, size_t from, size_t to)
{
    double step = 0.0;
    for (size_t i = from + 1; i < to; i++)
        step = std::fmax(step, std::fabs(v[i] - v[i - 1]));
    return step;
}

TEST_F(MusicAsset, EndFlowsBackIntoTheStartWithoutAGapOrClick)
{
    ASSERT_EQ(loops_seen, 2);
    size_t loop = render.size() / 2;
    size_t quarter = RENDER_RATE / 4, ms = RENDER_RATE / 1000;
    // The music goes on through the loop point.
    EXPECT_GT(rms_of(render, loop - quarter, loop), 0.02);
    EXPECT_GT(rms_of(render, loop, loop + quarter), 0.02);
    // No jump at the seam beyond what the music itself does elsewhere
    // (skipping the very start, which is the same attack as the seam).
    double seam = largest_step(render, loop - 5 * ms, loop + 5 * ms);
    double elsewhere = largest_step(render, 50 * ms, loop - 5 * ms);
    EXPECT_LE(seam, elsewhere);
}

}  // namespace
