// A replay made into a video (video.h). The match is driven as the shown
// replay drives it, on a clock of our own: frame k of the video is the 70 Hz
// slot at k/70 s, which shows the ticks due by then (tick n falls at
// n/30 s). A frame is composed whenever a tick has run since the last one,
// and in every slot of the end sequence, whose trails blend once per frame
// composed, as on the screen. The sound is Allegro's mix of the same
// play_sfx calls and of the music, taken piece by piece: a tick's sounds
// start on the sample where the tick falls, the rocket's flight on its
// frame's.
#include "video.h"

#include "zelbrik.h"

#include "encoder.h"
#include "modplayer.h"
#include "offline_sound.h"
#include "step.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

static const int FRAME_HZ = 70;
static const int TICK_HZ = 30;
static const long SAMPLES_PER_TICK = OFFLINE_FREQ / TICK_HZ;
static const long SAMPLES_PER_FRAME = OFFLINE_FREQ / FRAME_HZ;
// A GIF's frame times are in hundredths of a second, and players stretch
// a delay of one hundredth; two hundredths a frame is the nearest they
// keep.
static const int GIF_HZ = 50;

int video_format(const char *path)
{
    static const struct {
        const char *ending;
        int format;
    } endings[] = {{".webm", VIDEO_WEBM}, {".mp4", VIDEO_MP4}, {".gif", VIDEO_GIF}};
    size_t n = std::strlen(path);
    for (const auto &e : endings) {
        size_t k = std::strlen(e.ending);
        if (n > k && strcasecmp(path + n - k, e.ending) == 0)
            return e.format;
    }
    return VIDEO_NONE;
}

long video_frames(long ticks)
{
    return (ticks * FRAME_HZ + TICK_HZ - 1) / TICK_HZ;
}

// ---------------------------------------------------------------- ffmpeg

static std::string text_of(long v)
{
    return std::to_string(v);
}

// The command line: raw 70 Hz frames of the game's size on fd 3, then
// either the sound on fd 4 or (a GIF) the game's palette as a 16 x 16
// picture, which every frame is mapped onto exactly.
static std::vector<std::string> ffmpeg_args(int format, const char *out, int scale)
{
    // Raw inputs need no probing; probing would read seconds of one pipe
    // before the other has been read at all.
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                  "-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo", "-pix_fmt", "rgb24",
                                  "-s", text_of(SCREEN_WIDTH) + "x" + text_of(SCREEN_HEIGHT),
                                  "-framerate", text_of(FRAME_HZ), "-i", "pipe:3"};
    std::string scaled = "scale=iw*" + text_of(scale) + ":ih*" + text_of(scale) + ":flags=neighbor";
    if (format == VIDEO_GIF) {
        a.insert(a.end(), {"-probesize", "32", "-analyzeduration", "0", "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-s", "16x16", "-i", "pipe:4",
                           "-filter_complex",
                           "[0:v]fps=" + text_of(GIF_HZ) + "," + scaled +
                               "[v];[v][1:v]paletteuse=dither=none",
                           "-f", "gif"});
    } else {
        a.insert(a.end(), {"-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", text_of(OFFLINE_FREQ), "-ac", "2", "-i", "pipe:4",
                           "-vf", scaled});
        if (format == VIDEO_WEBM)
            a.insert(a.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-crf", "32", "-b:v",
                               "0", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                               "-c:a", "libopus", "-b:a", "128k", "-f", "webm"});
        else
            a.insert(a.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt",
                               "yuv420p", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                               "-f", "mp4"});
    }
    a.push_back(out);
    return a;
}

// ---------------------------------------------------------------- the render

struct Render {
    Encoder enc;
    int sound;         // the sound goes to the encoder
    long mixed;        // samples mixed so far
    unsigned char rgb[PAL_SIZE][3];
    std::vector<unsigned char> frame;
};
static Render rv;

// The palette's colours as the display widens them.
static void take_palette(const RGB *pal)
{
    for (int i = 0; i < PAL_SIZE; i++) {
        rv.rgb[i][0] = (unsigned char)_rgb_scale_6[pal[i].r & 63];
        rv.rgb[i][1] = (unsigned char)_rgb_scale_6[pal[i].g & 63];
        rv.rgb[i][2] = (unsigned char)_rgb_scale_6[pal[i].b & 63];
    }
}

// The sound up to sample `until` (a whole number of pieces), with the
// music fed before each piece.
static int mix_until(long until)
{
    short piece[OFFLINE_PIECE * 2];
    while (rv.mixed < until) {
        poll_mod();
        mix_offline_piece(piece);
        rv.mixed += OFFLINE_PIECE;
        if (rv.sound && send_encoder(&rv.enc, ENCODER_SOUND, piece, sizeof piece) != 0)
            return -1;
    }
    return 0;
}

static int send_frame(BITMAP *b)
{
    unsigned char *p = rv.frame.data();
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++, p += 3)
            std::memcpy(p, rv.rgb[b->line[y][x]], 3);
    return send_encoder(&rv.enc, ENCODER_PICTURES, rv.frame.data(), rv.frame.size());
}

static int send_palette(void)
{
    if (send_encoder(&rv.enc, ENCODER_SOUND, rv.rgb, sizeof rv.rgb) != 0)
        return -1;
    close_encoder_pipe(&rv.enc, ENCODER_SOUND);
    return 0;
}

// A tick's sounds are heard; those of a check are not raised at all.
static int run_video(const Replay *r, int format, BITMAP *buffer1, BITMAP *buffer2, char *why,
                     size_t why_size)
{
    static Match m;
    long ticks = (long)r->ticks.size();
    long frames = video_frames(ticks);
    setup_replay_match(&m, r);
    clear_sfx();
    begin_match();
    events.count = 0;
    rv.mixed = 0;
    rv.sound = format != VIDEO_GIF;
    rv.frame.resize((size_t)SCREEN_WIDTH * SCREEN_HEIGHT * 3);
    take_palette(GFX_PALETTE(DAT_GAME_PALETTE));
    if (!rv.sound && send_palette() != 0)
        return -1;
    long done = 0, composed = -1;
    int over = 0;
    for (long k = 0; k < frames; k++) {
        long due = k * TICK_HZ / FRAME_HZ;
        while (done < due && !over) {
            if (mix_until((done + 1) * SAMPLES_PER_TICK) != 0)
                return -1;
            int rc = play_replay_tick(&m, r, done, why, why_size);
            done++;
            play_events();
            if (rc < 0)
                return 1;
            over = rc > 0;
        }
        if (mix_until(k * SAMPLES_PER_FRAME) != 0)
            return -1;
        if (game_mode == 3 || composed != done) {
            composed = done;
            compose_frame(&m, buffer1, buffer2);
            play_rocket_flights();
        }
        if (send_frame(buffer2) != 0)
            return -1;
    }
    if (mix_until(ticks * SAMPLES_PER_TICK) != 0)
        return -1;
    // The ticks the last frame did not show, unheard, and the check of the
    // end against the recording.
    for (; done < ticks && !over; done++) {
        int rc = play_replay_tick(&m, r, done, why, why_size);
        if (rc < 0)
            return 1;
        over = rc > 0;
    }
    events.count = 0;
    if (finish_replay(&m, r, why, why_size) < 0)
        return 1;
    events.count = 0;
    stop_mod();
    return 0;
}

int render_video(const Replay *r, const char *out, int scale, BITMAP *buffer1, BITMAP *buffer2)
{
    int format = video_format(out);
    std::string ffmpeg = find_program("ffmpeg");
    if (ffmpeg.empty()) {
        std::fprintf(stderr, "zelbrik: --render-video needs ffmpeg, which is not installed "
                             "(apt install ffmpeg)\n");
        return 1;
    }
    const char *failed = start_encoder(&rv.enc, ffmpeg, ffmpeg_args(format, out, scale));
    if (failed) {
        std::fprintf(stderr, "zelbrik: could not start ffmpeg: %s\n", failed);
        return 1;
    }
    char why[200] = "";
    int rc = run_video(r, format, buffer1, buffer2, why, sizeof why);
    int status = finish_encoder(&rv.enc);
    if (rc > 0) {
        std::fprintf(stderr, "zelbrik: the replay parts from its recording: %s\n", why);
        return 1;
    }
    if (rc < 0 || status != 0) {
        std::fprintf(stderr, "zelbrik: ffmpeg could not write '%s'%s\n", out,
                     status > 0 ? " (its message is above)" : "");
        return 1;
    }
    return 0;
}
