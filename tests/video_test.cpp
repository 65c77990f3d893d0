// The video export: the real program writes each kind of file with ffmpeg,
// and ffprobe and ffmpeg read it back. Its length is the match's, a frame
// is the very picture composed in-process for its tick, and a rocket's
// launch is heard where its tick falls.
#include "test_support.h"

#include "replay_file.h"
#include "video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Short, two-player, with rockets and the end sequence's trails.
const std::string REPLAY = ZELBRIK_REPLAY_DIR "/two-player-left-in-the-end.zbr";
const long TICKS = 657;
const int RATE = 44100;

std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs a shell command with no display; its status.
int run(const std::string &command)
{
    int status = std::system(("env -u DISPLAY " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Rendered {
    std::string dir, file;
};

Rendered render(const char *ending)
{
    Rendered r;
    r.dir = make_test_dir("video");
    r.file = r.dir + "/match" + ending;
    int status = run(std::string(ZELBRIK_GAME) + " --home " + r.dir + " --render-video " + r.file +
                     " " + REPLAY + " 2>" + r.dir + "/err");
    EXPECT_EQ(status, 0) << read_text(r.dir + "/err");
    return r;
}

std::string probe(const Rendered &r, const char *entries)
{
    std::string out = r.dir + "/probe";
    run(std::string("ffprobe -v error -show_entries ") + entries + " -of csv=p=0 " + r.file + " > " +
        out);
    return read_text(out);
}

// The file's sound as 16-bit stereo at the mixer's rate.
std::vector<int16_t> decoded_sound(const Rendered &r)
{
    std::string raw = r.dir + "/sound.raw";
    EXPECT_EQ(run("ffmpeg -v error -i " + r.file + " -f s16le -ar 44100 -ac 2 " + raw), 0);
    std::string bytes = read_text(raw);
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

}  // namespace

TEST(Video, LastsTheMatchWithSoundByTheName)
{
    struct Case {
        const char *ending;
        bool sound;
        double frame;  // the file's frame time
    } cases[] = {{".webm", true, 1.0 / 70}, {".mp4", true, 1.0 / 70}, {".gif", false, 1.0 / 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ending);
        Rendered r = render(c.ending);
        double seconds = std::atof(probe(r, "format=duration").c_str());
        EXPECT_NEAR(seconds, TICKS / 30.0, c.frame);
        std::string streams = probe(r, "stream=codec_type");
        EXPECT_EQ(streams.find("audio") != std::string::npos, c.sound) << streams;
        EXPECT_NE(streams.find("video"), std::string::npos) << streams;
        remove_test_dir(r.dir);
    }
}

// A GIF keeps the palette's colours exactly. Gif frame 5m is at m/10 s,
// the 70 Hz slot 7m, which shows the match after 3m ticks.
TEST(Video, FrameIsTheComposedPictureOfItsTick)
{
    load_test_datafile();
    reset_game_globals();
    Rendered r = render(".gif");
    const long ticks = 300;  // in play, before the end sequence
    std::string raw = r.dir + "/frame.raw";
    ASSERT_EQ(run("ffmpeg -v error -i " + r.file + " -vf 'select=eq(n\\," +
                  std::to_string(ticks / 3 * 5) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 " + raw),
              0);
    std::string got = read_text(raw);
    ASSERT_EQ(got.size(), (size_t)SCREEN_WIDTH * SCREEN_HEIGHT * 3);

    static Replay rep;
    ASSERT_EQ(load_replay(REPLAY.c_str(), &rep), nullptr);
    static Match m;
    char why[200];
    setup_replay_match(&m, &rep);
    for (long t = 0; t < ticks; t++)
        ASSERT_EQ(play_replay_tick(&m, &rep, t, why, sizeof why), 0) << why;
    ASSERT_NE(game_mode, 3);
    BITMAP *b1 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    BITMAP *b2 = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    compose_frame(&m, b1, b2);
    const RGB *pal = GFX_PALETTE(DAT_GAME_PALETTE);
    long differ = 0;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            const RGB &c = pal[b2->line[y][x]];
            const unsigned char *p = (const unsigned char *)got.data() + (y * SCREEN_WIDTH + x) * 3;
            differ += p[0] != _rgb_scale_6[c.r] || p[1] != _rgb_scale_6[c.g] ||
                      p[2] != _rgb_scale_6[c.b];
        }
    EXPECT_EQ(differ, 0);
    destroy_bitmap(b1);
    destroy_bitmap(b2);
    remove_test_dir(r.dir);
}

// The first rocket's launch, found in the file's sound by its own
// waveform: the best match within half a second of its tick's time is
// less than a frame from it.
TEST(Video, RocketLaunchIsHeardAtItsTick)
{
    load_test_datafile();
    reset_game_globals();
    static Replay rep;
    ASSERT_EQ(load_replay(REPLAY.c_str(), &rep), nullptr);
    static Match m;
    char why[200];
    setup_replay_match(&m, &rep);
    long launch = -1;
    for (long t = 0; t < TICKS && launch < 0; t++) {
        events.count = 0;
        ASSERT_GE(play_replay_tick(&m, &rep, t, why, sizeof why), 0) << why;
        for (int i = 0; i < events.count; i++)
            if (events.ev[i].kind == EVENT_SOUND && events.ev[i].sample == SND_ROCKET_LAUNCH)
                launch = t;
    }
    events.count = 0;
    ASSERT_GE(launch, 0) << "no rocket in the replay";

    Rendered r = render(".mp4");
    std::vector<int16_t> sound = decoded_sound(r);
    const SAMPLE *s = GFX_SAMPLE(SND_ROCKET_LAUNCH);
    std::vector<double> wave(s->len);
    for (unsigned long i = 0; i < s->len; i++)
        wave[i] = s->bits == 8 ? ((const unsigned char *)s->data)[i] - 128.0
                               : ((const unsigned short *)s->data)[i] - 32768.0;
    // The sample at its own rate against the mix at the mixer's.
    double step = (double)s->freq / RATE;
    long at = (launch + 1) * RATE / 30;  // tick t is the (t+1)th tick, at (t+1)/30 s
    long best = -1;
    double best_score = -1;
    long n = (long)(s->len / step);
    for (long lag = at - RATE / 2; lag < at + RATE / 2; lag++) {
        if (lag < 0 || (lag + n) * 2 > (long)sound.size())
            continue;
        double dot = 0, energy = 1e-9;
        for (long i = 0; i < n; i += 4) {
            double v = sound[(lag + i) * 2] + sound[(lag + i) * 2 + 1];
            dot += v * wave[(long)(i * step)];
            energy += v * v;
        }
        double score = dot / std::sqrt(energy);
        if (score > best_score) {
            best_score = score;
            best = lag;
        }
    }
    EXPECT_LE(std::labs(best - at), RATE / 70) << "heard at sample " << best << ", due at " << at;
    remove_test_dir(r.dir);
}

TEST(Video, MissingFfmpegIsOneLine)
{
    std::string dir = make_test_dir("video");
    int status = run("PATH=/nonexistent " + std::string(ZELBRIK_GAME) + " --home " + dir +
                     " --render-video " + dir + "/m.webm " + REPLAY + " 2>" + dir + "/err");
    std::string err = read_text(dir + "/err");
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("ffmpeg"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    remove_test_dir(dir);
}
