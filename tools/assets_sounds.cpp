// The sound effects of zelbrik.dat: every one is synthesised here and written
// as a mono 16-bit PCM WAV at 22050 Hz, the format Allegro's dat tool grabs
// as a sample.
//
// Each sound is built in floating point, then cleaned up the same way: a
// gentle high-pass removes any DC offset, short fades make both edges silent
// and the result is scaled to its own peak level, well short of clipping.
#include "assets.h"
#include "noise.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int RATE = 22050;
const double PI = 3.14159265358979323846;

typedef std::vector<double> Wave;

// ------------------------------------------------------------ raw material

Wave make_wave(double secs)
{
    return Wave((size_t)(secs * RATE + 0.5), 0.0);
}

double note_freq(int semitones_from_a4)
{
    return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0);
}

// Band-limited waves: summing only the harmonics below Nyquist keeps high
// notes free of aliasing. phase is in cycles; bright (0..1] rolls the upper
// harmonics off for a softer tone.
double saw_at(double phase, double freq, double bright)
{
    int top = (int)(RATE * 0.45 / freq);
    double s = 0.0;
    for (int k = 1; k <= top; k++)
        s += std::sin(2.0 * PI * k * phase) / k * std::exp(-(k - 1) * (1.0 - bright) * 0.5);
    return s * 0.55;
}

double square_at(double phase, double freq, double bright)
{
    int top = (int)(RATE * 0.45 / freq);
    double s = 0.0;
    for (int k = 1; k <= top; k += 2)
        s += std::sin(2.0 * PI * k * phase) / k * std::exp(-(k - 1) * (1.0 - bright) * 0.35);
    return s * 0.8;
}

// A state-variable filter; one record per filter in use.
struct Svf {
    double low;
    double band;
};

// Steps the filter by one sample; returns the band-pass output and leaves the
// low-pass output in f.low.
double step_svf(Svf &f, double in, double cutoff, double damping)
{
    double g = 2.0 * std::sin(PI * std::fmin(cutoff, RATE * 0.2) / RATE);
    double high = in - f.low - damping * f.band;
    f.band += g * high;
    f.low += g * f.band;
    return f.band;
}

double step_lowpass(double &state, double in, double cutoff)
{
    double a = 1.0 - std::exp(-2.0 * PI * cutoff / RATE);
    state += a * (in - state);
    return state;
}

// Attack, then hold, then a release to zero at the end of dur.
double envelope(double t, double dur, double attack, double release)
{
    if (t < 0.0 || t >= dur)
        return 0.0;
    double e = 1.0;
    if (t < attack)
        e = t / attack;
    if (t > dur - release)
        e *= (dur - t) / release;
    return e;
}

// ------------------------------------------------------------ instruments

// A brass-like note for the fanfares: a saw whose brightness swells in the
// attack, with a touch of vibrato once the note has settled.
void add_brass(Wave &w, double start, double dur, double freq, double amp)
{
    size_t first = (size_t)(start * RATE);
    size_t count = (size_t)(dur * RATE);
    double phase = 0.0;
    for (size_t i = 0; i < count && first + i < w.size(); i++) {
        double t = (double)i / RATE;
        double vib = t > 0.15 ? 1.0 + 0.006 * std::sin(2.0 * PI * 5.5 * t) * std::fmin(1.0, (t - 0.15) * 4.0) : 1.0;
        double f = freq * vib;
        double bright = 0.45 + 0.5 * std::exp(-t * 9.0) * std::fmin(1.0, t * 60.0);
        double e = envelope(t, dur, 0.025, std::fmin(0.08, dur * 0.4)) * (0.8 + 0.2 * std::exp(-t * 6.0));
        w[first + i] += amp * e * saw_at(phase, f, bright);
        phase += f / RATE;
    }
}

// A bell: two-operator FM with a decaying index, for sparkle.
void add_bell(Wave &w, double start, double dur, double freq, double amp)
{
    size_t first = (size_t)(start * RATE);
    size_t count = (size_t)(dur * RATE);
    for (size_t i = 0; i < count && first + i < w.size(); i++) {
        double t = (double)i / RATE;
        double index = 2.5 * std::exp(-t * 5.0);
        double mod = index * std::sin(2.0 * PI * freq * 3.5 * t);
        double e = std::exp(-t * 4.5) * envelope(t, dur, 0.002, 0.03);
        w[first + i] += amp * e * std::sin(2.0 * PI * freq * t + mod);
    }
}

// A timpani-like thump: a falling sine with a little noise on the skin.
void add_drum(Wave &w, double start, double dur, double freq, double amp)
{
    size_t first = (size_t)(start * RATE);
    size_t count = (size_t)(dur * RATE);
    double phase = 0.0, lp = 0.0;
    for (size_t i = 0; i < count && first + i < w.size(); i++) {
        double t = (double)i / RATE;
        double f = freq * (1.0 + 0.6 * std::exp(-t * 30.0));
        double e = std::exp(-t * 5.0) * envelope(t, dur, 0.002, 0.05);
        double skin = step_lowpass(lp, white(), 1500.0) * std::exp(-t * 25.0);
        w[first + i] += amp * e * (std::sin(2.0 * PI * phase) + 1.5 * skin);
        phase += f / RATE;
    }
}

// A cymbal swell or crash: high-passed noise.
void add_cymbal(Wave &w, double start, double dur, double amp, double decay)
{
    size_t first = (size_t)(start * RATE);
    size_t count = (size_t)(dur * RATE);
    double lp = 0.0;
    for (size_t i = 0; i < count && first + i < w.size(); i++) {
        double t = (double)i / RATE;
        double n = white();
        double high = n - step_lowpass(lp, n, 4000.0);
        w[first + i] += amp * std::exp(-t * decay) * envelope(t, dur, 0.003, 0.1) * high;
    }
}

// The computer's voice: a buzzing pulse through two vowel formants, ring
// modulated and coarsely quantised so that it sounds cold and mechanical.
// The formants glide from (f1a, f2a) to (f1b, f2b) over the note.
void add_robot(Wave &w, double start, double dur, double freq0, double freq1,
               double f1a, double f2a, double f1b, double f2b, double amp)
{
    size_t first = (size_t)(start * RATE);
    size_t count = (size_t)(dur * RATE);
    Svf a = {0, 0}, b = {0, 0};
    double phase = 0.0, smooth = 0.0;
    for (size_t i = 0; i < count && first + i < w.size(); i++) {
        double t = (double)i / RATE;
        double u = t / dur;
        double f = freq0 * std::pow(freq1 / freq0, u);
        double src = saw_at(phase, f, 1.0);
        double v = step_svf(a, src, f1a + (f1b - f1a) * u, 0.25) +
                   0.7 * step_svf(b, src, f2a + (f2b - f2a) * u, 0.2);
        v *= 0.6 + 0.4 * std::sin(2.0 * PI * 33.0 * t);
        // Cut to a few levels like a cheap speech chip, then smoothed so
        // the grit does not turn into hiss.
        v = step_lowpass(smooth, std::floor(v * 16.0 + 0.5) / 16.0, 5000.0);
        w[first + i] += amp * envelope(t, dur, 0.012, 0.04) * v;
        phase += f / RATE;
    }
}

// A thin computer bleep: a pure square with no softening.
void add_bleep(Wave &w, double start, double dur, double freq, double amp)
{
    size_t first = (size_t)(start * RATE);
    size_t count = (size_t)(dur * RATE);
    double phase = 0.0;
    for (size_t i = 0; i < count && first + i < w.size(); i++) {
        double t = (double)i / RATE;
        w[first + i] += amp * envelope(t, dur, 0.004, 0.01) * square_at(phase, freq, 0.6);
        phase += freq / RATE;
    }
}

// ------------------------------------------------------------ output

// Removes DC with a one-pole high-pass at 25 Hz, fades both edges and scales
// the sound to the peak given (1.0 = full scale).
void finish(Wave &w, double peak, double fade_in, double fade_out)
{
    double lp = 0.0;
    for (double &s : w)
        s -= step_lowpass(lp, s, 25.0);
    size_t in = (size_t)(fade_in * RATE), out = (size_t)(fade_out * RATE);
    for (size_t i = 0; i < in && i < w.size(); i++)
        w[i] *= 0.5 - 0.5 * std::cos(PI * i / in);
    for (size_t i = 0; i < out && i < w.size(); i++)
        w[w.size() - 1 - i] *= 0.5 - 0.5 * std::cos(PI * i / out);
    double top = 0.0;
    for (double s : w)
        top = std::fmax(top, std::fabs(s));
    if (top > 0.0)
        for (double &s : w)
            s *= peak / top;
}

void put_u32(std::FILE *f, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        std::fputc((v >> (8 * i)) & 0xFF, f);
}

void put_u16(std::FILE *f, unsigned v)
{
    std::fputc(v & 0xFF, f);
    std::fputc((v >> 8) & 0xFF, f);
}

void write_wav(const std::string &dir, const char *name, const Wave &w)
{
    std::string path = dir + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    uint32_t bytes = (uint32_t)(w.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put_u32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put_u32(f, 16);
    put_u16(f, 1);  // PCM
    put_u16(f, 1);  // mono
    put_u32(f, RATE);
    put_u32(f, RATE * 2);
    put_u16(f, 2);
    put_u16(f, 16);
    std::fwrite("data", 1, 4, f);
    put_u32(f, bytes);
    for (double s : w) {
        long v = std::lround(s * 32767.0);
        v = v > 32767 ? 32767 : v < -32767 ? -32767 : v;
        put_u16(f, (unsigned)(v & 0xFFFF));
    }
    std::fclose(f);
}

// ------------------------------------------------------------ the effects

// A falling, wobbling double square: the ball is gone.
Wave make_ball_lost(void)
{
    seed_noise(8);
    Wave w = make_wave(0.75);
    double pa = 0.0, pb = 0.0, lp = 0.0;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double f = 560.0 * std::pow(0.16, t / 0.75) * (1.0 + 0.03 * std::sin(2.0 * PI * 11.0 * t));
        double v = square_at(pa, f, 0.7) + 0.6 * square_at(pb, f * 0.503, 0.5);
        v = step_lowpass(lp, v, 3500.0 - 2500.0 * t);
        w[i] = v * envelope(t, 0.75, 0.004, 0.25);
        pa += f / RATE;
        pb += f * 0.503 / RATE;
    }
    finish(w, 0.6, 0.002, 0.02);
    return w;
}

// A short, bright "pok": a sine that drops a little in pitch, an overtone
// and a tick of noise. It is heard at almost every contact, so it stays brief.
Wave make_paddle_hit(void)
{
    seed_noise(9);
    Wave w = make_wave(0.11);
    double phase = 0.0, lp = 0.0;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double f = 1180.0 * (1.0 + 0.35 * std::exp(-t * 250.0));
        double body = std::sin(2.0 * PI * phase) + 0.35 * std::sin(2.0 * PI * 2.01 * phase);
        double n = white();
        double tick = (n - step_lowpass(lp, n, 3000.0)) * std::exp(-t * 900.0);
        w[i] = body * std::exp(-t * 38.0) + 0.8 * tick;
        phase += f / RATE;
    }
    finish(w, 0.55, 0.001, 0.02);
    return w;
}

// Ignition: a noise whoosh whose band rises, over a low rumble and a
// climbing whistle.
Wave make_rocket_launch(void)
{
    seed_noise(13);
    Wave w = make_wave(0.65);
    Svf band = {0, 0};
    double rumble = 0.0, phase = 0.0;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double n = white();
        double air = step_svf(band, n, 500.0 + 3200.0 * std::pow(t / 0.65, 0.7), 0.5);
        double low = step_lowpass(rumble, n, 180.0) * 4.0;
        double f = 300.0 + 1400.0 * t;
        double whistle = 0.18 * std::sin(2.0 * PI * phase) * std::exp(-t * 3.0);
        double e = envelope(t, 0.65, 0.03, 0.35) * (0.6 + 0.4 * std::exp(-t * 4.0));
        w[i] = e * (air + low * std::exp(-t * 5.0) + whistle);
        phase += f / RATE;
    }
    finish(w, 0.65, 0.004, 0.03);
    return w;
}

// The engine in flight. It is asked for again on every frame, so copies
// overlap and restart all the time: a band of noise that throbs eight times
// a second, so that a restart falls in with the throb instead of breaking a
// steady tone. The level leaves room for three copies at once.
Wave make_rocket_flight(void)
{
    seed_noise(14);
    const double dur = 0.375;
    Wave w = make_wave(dur);
    Svf band = {0, 0};
    double rumble = 0.0;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double n = white();
        double flutter = 1.0 + 0.25 * std::sin(2.0 * PI * 23.0 * t);
        double throb = 0.75 - 0.25 * std::cos(2.0 * PI * 8.0 * t);
        double air = step_svf(band, n, 1100.0 * flutter, 0.7);
        double low = step_lowpass(rumble, n, 250.0) * 3.0;
        w[i] = envelope(t, dur, 0.025, 0.06) * throb * (air + low);
    }
    finish(w, 0.3, 0.01, 0.02);
    return w;
}

// The explosion: a boom that falls in pitch, noise whose low-pass closes,
// and a scatter of crackles on top.
Wave make_rocket_hit(void)
{
    seed_noise(15);
    const double dur = 1.3;
    Wave w = make_wave(dur);
    double lp1 = 0.0, lp2 = 0.0, phase = 0.0, crackle = 0.0;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double n = white();
        double cutoff = 200.0 + 5500.0 * std::exp(-t * 6.0);
        double roar = step_lowpass(lp2, step_lowpass(lp1, n, cutoff), cutoff) * 2.2;
        double f = 38.0 + 90.0 * std::exp(-t * 9.0);
        double boom = std::sin(2.0 * PI * phase) * std::exp(-t * 4.0);
        if (white() > 0.9985 - 0.002 * std::exp(-t * 3.0))
            crackle = white();
        crackle *= 0.985;
        double e = std::exp(-t * 2.6) * envelope(t, dur, 0.002, 0.3);
        w[i] = e * (roar + 0.9 * boom) + 0.35 * crackle * std::exp(-t * 4.0);
        phase += f / RATE;
    }
    finish(w, 0.85, 0.001, 0.05);
    return w;
}

// A typewriter key: a sharp click on a small resonant body, over in 25 ms
// since it repeats 30 times a second.
Wave make_typing(void)
{
    seed_noise(25);
    Wave w = make_wave(0.026);
    double lp = 0.0;
    for (size_t i = 0; i < w.size(); i++) {
        double t = (double)i / RATE;
        double n = white();
        double click = (n - step_lowpass(lp, n, 2500.0)) * std::exp(-t * 700.0);
        double body = std::sin(2.0 * PI * 2300.0 * t) * std::exp(-t * 260.0) +
                      0.7 * std::sin(2.0 * PI * 340.0 * t) * std::exp(-t * 180.0);
        w[i] = click + 0.5 * body;
    }
    finish(w, 0.5, 0.001, 0.006);
    return w;
}

// ------------------------------------------------------------ the jingles

// Semitones from A4 of some notes the jingles use.
enum { N_E4 = -5, N_F4 = -4, N_FS4 = -3, N_G4 = -2, N_A4 = 0, N_B4 = 2, N_C5 = 3,
       N_D5 = 5, N_E5 = 7, N_F5 = 8, N_G5 = 10, N_A5 = 12, N_B5 = 14, N_C6 = 15,
       N_E6 = 19, N_G6 = 22, N_C4 = -9, N_C3 = -21, N_G3 = -14, N_F3 = -16 };

// "Ta-ta-ta-taaa": three quick calls and a held major chord with a timpani
// roll and a ring of bells.
Wave make_player_wins_1(void)
{
    seed_noise(16);
    Wave w = make_wave(1.9);
    for (int i = 0; i < 3; i++) {
        add_brass(w, 0.02 + i * 0.15, 0.12, note_freq(N_G4), 0.5);
        add_brass(w, 0.02 + i * 0.15, 0.12, note_freq(N_C4), 0.25);
    }
    const int chord[] = {N_C5, N_E5, N_G5, N_C4};
    for (int n : chord)
        add_brass(w, 0.47, 1.35, note_freq(n), 0.38);
    add_drum(w, 0.02, 0.4, 90.0, 0.45);
    add_drum(w, 0.47, 1.1, 65.0, 0.8);
    add_bell(w, 0.47, 1.2, note_freq(N_C6), 0.12);
    add_bell(w, 0.62, 1.1, note_freq(N_G6 - 12), 0.1);
    add_cymbal(w, 0.47, 1.3, 0.18, 2.5);
    finish(w, 0.8, 0.002, 0.1);
    return w;
}

// A bright arpeggio sweeping up two octaves, a subdominant step and the
// tonic chord at the top.
Wave make_player_wins_2(void)
{
    seed_noise(17);
    Wave w = make_wave(1.95);
    const int run[] = {N_C4, N_E4, N_G4, N_C5, N_E5, N_G5, N_C6};
    for (int i = 0; i < 7; i++) {
        add_bell(w, 0.02 + i * 0.07, 0.5, note_freq(run[i]), 0.22);
        add_brass(w, 0.02 + i * 0.07, 0.09, note_freq(run[i]), 0.22);
    }
    const int four[] = {N_F4, N_A4, N_C5, N_F5};
    for (int n : four)
        add_brass(w, 0.56, 0.22, note_freq(n), 0.3);
    const int one[] = {N_E4, N_G4, N_C5, N_E5, N_C3 + 12};
    for (int n : one)
        add_brass(w, 0.82, 1.1, note_freq(n), 0.3);
    add_drum(w, 0.56, 0.25, 80.0, 0.5);
    add_drum(w, 0.82, 1.0, 60.0, 0.8);
    add_bell(w, 0.82, 1.1, note_freq(N_E6), 0.12);
    add_cymbal(w, 0.82, 1.1, 0.2, 2.8);
    finish(w, 0.8, 0.002, 0.1);
    return w;
}

// A short march tune in thirds with a snare under it, ending on a high C.
Wave make_player_wins_3(void)
{
    seed_noise(18);
    Wave w = make_wave(2.2);
    struct Step { double at, len; int top, low; };
    const Step tune[] = {
        {0.02, 0.17, N_C5, N_E4}, {0.20, 0.08, N_C5, N_E4}, {0.29, 0.08, N_E5, N_C5},
        {0.38, 0.33, N_G5, N_E5}, {0.74, 0.17, N_E5, N_C5}, {0.92, 0.17, N_G5, N_E5},
        {1.10, 1.05, N_C6, N_G5}};
    for (const Step &s : tune) {
        add_brass(w, s.at, s.len, note_freq(s.top), 0.42);
        add_brass(w, s.at, s.len, note_freq(s.low), 0.28);
    }
    add_brass(w, 0.02, 0.7, note_freq(N_C3), 0.3);
    add_brass(w, 0.74, 0.35, note_freq(N_G3), 0.3);
    add_brass(w, 1.10, 1.05, note_freq(N_C3), 0.35);
    const double snare[] = {0.02, 0.2, 0.29, 0.38, 0.56, 0.74, 0.92, 1.01};
    for (double at : snare)
        add_cymbal(w, at, 0.12, 0.25, 30.0);
    add_drum(w, 1.10, 1.0, 62.0, 0.8);
    add_cymbal(w, 1.10, 1.1, 0.2, 2.5);
    add_bell(w, 1.10, 1.0, note_freq(N_G6 - 12), 0.1);
    finish(w, 0.8, 0.002, 0.1);
    return w;
}

// "Wah, wah, wah, waaah": the robot's mock lament, each step a semitone
// lower, the last one wobbling down.
Wave make_computer_wins_1(void)
{
    seed_noise(19);
    Wave w = make_wave(2.1);
    const int steps[] = {N_G4, N_FS4, N_F4};
    for (int i = 0; i < 3; i++) {
        double f = note_freq(steps[i] - 12);
        add_robot(w, 0.02 + i * 0.38, 0.34, f, f * 0.98, 350, 900, 750, 1250, 0.7);
    }
    size_t first = (size_t)(1.16 * RATE);
    Wave last = make_wave(0.9);
    double f = note_freq(N_E4 - 12);
    add_robot(last, 0.0, 0.9, f, f * 0.9, 350, 900, 700, 1150, 0.7);
    for (size_t i = 0; i < last.size(); i++)
        w[first + i] += last[i] * (0.75 + 0.25 * std::sin(2.0 * PI * 7.0 * i / RATE));
    finish(w, 0.7, 0.002, 0.08);
    return w;
}

// A robot laughing: four falling "ha" syllables, then the voice powers down.
Wave make_computer_wins_2(void)
{
    seed_noise(20);
    Wave w = make_wave(1.9);
    const double pitch[] = {210.0, 195.0, 180.0, 160.0};
    for (int i = 0; i < 4; i++) {
        double len = i < 3 ? 0.15 : 0.32;
        add_robot(w, 0.02 + i * 0.21, len, pitch[i], pitch[i] * 0.93, 650, 1100, 800, 1250, 0.75);
    }
    add_robot(w, 1.2, 0.65, 150.0, 35.0, 600, 1000, 300, 700, 0.6);
    finish(w, 0.7, 0.002, 0.08);
    return w;
}

// The computer taunts: a burst of calculating bleeps, then the sing-song
// "nyah nyah" in a thin square over a cold, dry buzz.
Wave make_computer_wins_3(void)
{
    seed_noise(21);
    Wave w = make_wave(2.1);
    for (int i = 0; i < 8; i++) {
        double f = 700.0 + 900.0 * (0.5 + 0.5 * white());
        add_bleep(w, 0.02 + i * 0.05, 0.04, f, 0.22);
    }
    struct Step { double at, len; int note; };
    const Step taunt[] = {{0.48, 0.22, N_G5}, {0.72, 0.22, N_E5}, {0.96, 0.12, N_A5},
                          {1.10, 0.22, N_G5}, {1.34, 0.55, N_E5}};
    for (const Step &s : taunt) {
        add_bleep(w, s.at, s.len, note_freq(s.note), 0.3);
        add_bleep(w, s.at, s.len, note_freq(s.note) * 0.5 * 1.003, 0.15);
    }
    add_robot(w, 0.48, 1.45, 82.0, 78.0, 400, 1000, 380, 950, 0.45);
    finish(w, 0.7, 0.002, 0.08);
    return w;
}

}  // namespace

void make_sounds(const std::string &dir)
{
    // The pictures drew from the generator before.
    seed_noise(1);
    write_wav(dir, "ball_lost.wav", make_ball_lost());
    write_wav(dir, "paddle_hit.wav", make_paddle_hit());
    write_wav(dir, "rocket_launch.wav", make_rocket_launch());
    write_wav(dir, "rocket_flight.wav", make_rocket_flight());
    write_wav(dir, "rocket_hit.wav", make_rocket_hit());
    write_wav(dir, "player_wins_1.wav", make_player_wins_1());
    write_wav(dir, "player_wins_2.wav", make_player_wins_2());
    write_wav(dir, "player_wins_3.wav", make_player_wins_3());
    write_wav(dir, "computer_wins_1.wav", make_computer_wins_1());
    write_wav(dir, "computer_wins_2.wav", make_computer_wins_2());
    write_wav(dir, "computer_wins_3.wav", make_computer_wins_3());
    write_wav(dir, "typing.wav", make_typing());
}
