// The match music: a four-channel ProTracker module ("M.K.", 31 instrument
// slots) whose instruments are synthesised here as 8-bit signed samples and
// whose tune is written out below, pattern by pattern.
//
// Channels: 1 drums, 2 bass, 3 lead, 4 chords. The song runs through its
// order list once and the player starts it over from the first position; the
// last pattern is written to lead straight back into the first.
#include "assets.h"
#include "noise.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const double PI = 3.14159265358979323846;

// A note at C-2 plays its sample at this rate; every looped instrument is
// tuned against it.
const double C2_RATE = 8363.0;
const double C3_RATE = C2_RATE * 2.0;
const double B3_RATE = C2_RATE * 3.7754;  // 2^(23/12)

// Loop lengths in bytes (even: the format counts words). 32 cycles in LOOP
// samples sound C3 at C-2.
const int LOOP = 2046;
const int PAD_LOOP = 20458;  // 320 cycles of C3: room for slow detuning

enum { ROWS = 64, CHANNELS = 4, SLOTS = 31 };

struct Cell {
    int sample;
    int period;
    int effect;
    int param;
};

struct Pattern {
    Cell cell[ROWS][CHANNELS];
};

struct Instrument {
    const char *name;
    std::vector<double> wave;  // -1..1 before conversion
    int volume;                // 0..64
    int loop_start;            // bytes; loop_len 0 = one-shot
    int loop_len;
};

Instrument inst[SLOTS];
std::vector<Pattern> patterns;
std::vector<int> orders;

// ------------------------------------------------------------ noise

double step_lowpass(double &state, double in, double cutoff, double rate)
{
    double a = 1.0 - std::exp(-2.0 * PI * cutoff / rate);
    state += a * (in - state);
    return state;
}

// ------------------------------------------------------------ instruments
// Slot numbers as the patterns use them (1-based).
enum { KICK = 1, SNARE, HAT, OPEN_HAT, CRASH, BASS, LEAD, MINOR, MAJOR, CHIP };

// A looped tone: `attack` bytes in which the sound settles, then one loop of
// `len` bytes. Harmonic h of a component with c cycles per loop has phase
// 2*pi*h*c*n/len, so the loop closes exactly; harmonics are cut below the
// sample's own Nyquist limit.
double harmonic_sum(int n, int len, int cycles, double cutoff_h, double (*weight)(int h))
{
    double s = 0.0;
    for (int h = 1; (double)h * cycles / len < 0.45; h++) {
        double r = h / cutoff_h;
        s += weight(h) * std::sin(2.0 * PI * h * cycles * (double)n / len) / (1.0 + r * r * r * r);
    }
    return s;
}

double saw_weight(int h)
{
    return 1.0 / h;
}

double square_weight(int h)
{
    return (h & 1) ? 1.0 / h : 0.0;
}

// A plucked bass: bright and loud on the attack, settling to a darker
// sustain that the loop holds. 16 cycles per loop: C-2 sounds C2.
void make_bass(Instrument &in)
{
    const int attack = 4 * LOOP;
    in.wave.assign(attack + LOOP, 0.0);
    for (int n = 0; n < attack + LOOP; n++) {
        double u = std::fmin(1.0, (double)n / attack);
        double amp = 0.55 + 0.45 * std::exp(-u * 4.0);
        double cut = 3.0 + 14.0 * std::exp(-u * 5.0);
        double saw = harmonic_sum(n, LOOP, 16, cut, saw_weight);
        double sub = std::sin(2.0 * PI * 16.0 * n / LOOP);
        in.wave[n] = amp * (0.75 * saw + 0.45 * sub) * std::fmin(1.0, n / 24.0);
    }
    in.loop_start = attack;
    in.loop_len = LOOP;
}

// The lead: a pulse whose width sweeps once per loop for a gentle chorus,
// brighter in the attack. 64 cycles per loop: C-2 sounds C4.
double pulse_at(int n, int len, int cycles, double width, double cutoff_h)
{
    double s = 0.0;
    double phase = (double)cycles * n / len;
    for (int h = 1; (double)h * cycles / len < 0.45; h++) {
        double r = h / cutoff_h;
        double g = 1.0 / (h * (1.0 + r * r * r * r));
        s += g * (std::sin(2.0 * PI * h * phase) - std::sin(2.0 * PI * h * (phase + width)));
    }
    return s * 0.6;
}

void make_lead(Instrument &in)
{
    const int attack = LOOP;
    in.wave.assign(attack + LOOP, 0.0);
    for (int n = 0; n < attack + LOOP; n++) {
        double u = std::fmin(1.0, (double)n / attack);
        double width = 0.3 + 0.08 * std::sin(2.0 * PI * (double)n / LOOP);
        double cut = 5.0 + 6.0 * std::exp(-u * 4.0);
        double amp = 0.8 + 0.2 * std::exp(-u * 5.0);
        in.wave[n] = amp * pulse_at(n, LOOP, 64, width, cut) * std::fmin(1.0, n / 16.0);
    }
    in.loop_start = attack;
    in.loop_len = LOOP;
}

// A soft chord of detuned saws, swelling in. The chord is built on 320
// cycles per loop (C-2 sounds C3); third and fifth are pure ratios of it.
void make_chord(Instrument &in, int third_cycles)
{
    const int attack = 1024;
    const int voices[] = {320, third_cycles, 480, 640};
    in.wave.assign(attack + PAD_LOOP, 0.0);
    for (int n = 0; n < attack + PAD_LOOP; n++) {
        double s = 0.0;
        for (int c : voices) {
            s += harmonic_sum(n, PAD_LOOP, c, 4.0, saw_weight);
            s += harmonic_sum(n, PAD_LOOP, c + 1, 4.0, saw_weight);
        }
        double swell = std::fmin(1.0, (double)n / attack);
        in.wave[n] = s * swell * swell * 0.3;
    }
    in.loop_start = attack;
    in.loop_len = PAD_LOOP;
}

// A plain chip square for the arpeggios. 64 cycles per loop: C-2 sounds C4.
void make_chip(Instrument &in)
{
    const int attack = LOOP;
    in.wave.assign(attack + LOOP, 0.0);
    for (int n = 0; n < attack + LOOP; n++) {
        double u = std::fmin(1.0, (double)n / attack);
        double amp = 0.7 + 0.3 * std::exp(-u * 6.0);
        in.wave[n] = amp * harmonic_sum(n, LOOP, 64, 9.0, square_weight) * std::fmin(1.0, n / 16.0);
    }
    in.loop_start = attack;
    in.loop_len = LOOP;
}

// Drums are one-shots recorded at the rate of the note that plays them.
void make_kick(Instrument &in)
{
    seed_noise(101);
    const double rate = C3_RATE;
    int len = (int)(0.32 * rate);
    in.wave.assign(len, 0.0);
    double phase = 0.0, lp = 0.0;
    for (int n = 0; n < len; n++) {
        double t = n / rate;
        double f = 45.0 + 130.0 * std::exp(-t * 28.0);
        double click = step_lowpass(lp, white(), 2500.0, rate) * std::exp(-t * 300.0);
        in.wave[n] = std::sin(2.0 * PI * phase) * std::exp(-t * 12.0) * std::fmin(1.0, n / 8.0) + 1.5 * click;
        phase += f / rate;
    }
}

void make_snare(Instrument &in)
{
    seed_noise(102);
    const double rate = C3_RATE;
    int len = (int)(0.26 * rate);
    in.wave.assign(len, 0.0);
    double lp = 0.0;
    for (int n = 0; n < len; n++) {
        double t = n / rate;
        double tone = (std::sin(2.0 * PI * 185.0 * t) + 0.6 * std::sin(2.0 * PI * 330.0 * t)) * std::exp(-t * 30.0);
        double w = white();
        double hiss = (w - step_lowpass(lp, w, 1200.0, rate)) * std::exp(-t * 16.0);
        in.wave[n] = (0.55 * tone + 0.8 * hiss) * std::fmin(1.0, n / 6.0);
    }
}

void make_cymbal(Instrument &in, uint32_t seed, double secs, double decay, double cutoff)
{
    seed_noise(seed);
    const double rate = B3_RATE;
    int len = (int)(secs * rate);
    in.wave.assign(len, 0.0);
    double lp = 0.0, lp2 = 0.0;
    for (int n = 0; n < len; n++) {
        double t = n / rate;
        double w = white();
        double high = w - step_lowpass(lp, w, cutoff, rate);
        high = step_lowpass(lp2, high, 12000.0, rate);
        double tail = std::fmin(1.0, (len - n) / (0.02 * rate));
        in.wave[n] = high * std::exp(-t * decay) * std::fmin(1.0, n / 6.0) * tail;
    }
}

void set_slot(int slot, const char *name, int volume)
{
    inst[slot - 1].name = name;
    inst[slot - 1].volume = volume;
}

void make_instruments(void)
{
    for (Instrument &in : inst) {
        in.name = "";
        in.volume = 0;
        in.loop_start = in.loop_len = 0;
        in.wave.clear();
    }
    make_kick(inst[KICK - 1]);
    make_snare(inst[SNARE - 1]);
    make_cymbal(inst[HAT - 1], 103, 0.07, 55.0, 6000.0);
    make_cymbal(inst[OPEN_HAT - 1], 104, 0.3, 10.0, 5500.0);
    make_cymbal(inst[CRASH - 1], 105, 1.2, 3.0, 3500.0);
    make_bass(inst[BASS - 1]);
    make_lead(inst[LEAD - 1]);
    make_chord(inst[MINOR - 1], 384);
    make_chord(inst[MAJOR - 1], 400);
    make_chip(inst[CHIP - 1]);
    set_slot(KICK, "kick", 52);
    set_slot(SNARE, "snare", 40);
    set_slot(HAT, "hi-hat", 17);
    set_slot(OPEN_HAT, "open hat", 14);
    set_slot(CRASH, "crash", 17);
    set_slot(BASS, "bass", 21);
    set_slot(LEAD, "lead", 26);
    set_slot(MINOR, "minor chord", 21);
    set_slot(MAJOR, "major chord", 21);
    set_slot(CHIP, "chip", 17);
}

// ------------------------------------------------------------ notes

// Periods of octaves 1 to 3 at finetune 0.
const int period_table[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// "A4", "C#5", "Bb3": a note name in concert pitch; returns semitones above
// C0, or -1 for anything else.
int parse_note(const char *s, const char **end)
{
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (*s < 'A' || *s > 'G')
        return -1;
    int semi = base[*s - 'A'];
    s++;
    if (*s == '#') {
        semi++;
        s++;
    } else if (*s == 'b') {
        semi--;
        s++;
    }
    int octave = *s++ - '0';
    *end = s;
    return octave * 12 + semi;
}

// Each instrument sounds its note at C-2 at a different concert octave.
int octave_at_c2(int sample)
{
    switch (sample) {
    case BASS: return 2;
    case MINOR: case MAJOR: return 3;
    default: return 4;
    }
}

int period_of(int sample, int semis_from_c0)
{
    int index = semis_from_c0 - (octave_at_c2(sample) - 1) * 12;
    if (index < 0 || index >= 36) {
        std::fprintf(stderr, "make_assets: note out of range in the music\n");
        std::exit(1);
    }
    return period_table[index];
}

Cell &at(int pat, int row, int ch)
{
    return patterns[pat].cell[row][ch];
}

void put_note(int pat, int row, int ch, int sample, int period)
{
    Cell &c = at(pat, row, ch);
    c.sample = sample;
    c.period = period;
}

void put_effect(int pat, int row, int ch, int effect, int param)
{
    Cell &c = at(pat, row, ch);
    c.effect = effect;
    c.param = param;
}

int new_pattern(void)
{
    Pattern p;
    std::memset(&p, 0, sizeof p);
    patterns.push_back(p);
    return (int)patterns.size() - 1;
}

// A melodic line from "NOTE:ROWS" tokens ("r" is a rest), starting at row
// `row`. Longer notes get a delayed vibrato; rests fade the note out.
int write_line(int pat, int ch, int sample, int row, const char *text)
{
    const char *s = text;
    while (*s) {
        while (*s == ' ')
            s++;
        if (!*s)
            break;
        int note = -1;
        const char *p = s;
        if (*s == 'r')
            p = s + 1;
        else
            note = parse_note(s, &p);
        int rows = std::atoi(p + 1);
        while (*p && *p != ' ')
            p++;
        s = p;
        if (note < 0) {
            put_effect(pat, row, ch, 0xA, 0x0F);  // a quick fade, not a hard cut
        } else {
            put_note(pat, row, ch, sample, period_of(sample, note));
            for (int r = row + 2; rows >= 4 && r < row + rows; r++)
                put_effect(pat, r, ch, 0x4, 0xB2);
        }
        row += rows;
    }
    return row;
}

// One bar of drums from a 16-character pattern: K kick, S snare, s soft
// snare, H hi-hat, O open hat, C crash, '.' nothing.
void write_drums(int pat, int bar, const char *text)
{
    for (int i = 0; i < 16 && text[i]; i++) {
        int row = bar * 16 + i;
        switch (text[i]) {
        case 'K': put_note(pat, row, 0, KICK, 214); break;
        case 'S': put_note(pat, row, 0, SNARE, 214); break;
        case 's': put_note(pat, row, 0, SNARE, 214); put_effect(pat, row, 0, 0xC, 28); break;
        case 'H': put_note(pat, row, 0, HAT, 113); break;
        case 'O': put_note(pat, row, 0, OPEN_HAT, 113); break;
        case 'C': put_note(pat, row, 0, CRASH, 113); break;
        default: break;
        }
    }
}

// One bar of bass from a 16-character rhythm on the chord root: R root,
// O octave above, F fifth, L the fourth below, '-' cut, '.' hold.
void write_bass(int pat, int bar, const char *root, const char *rhythm)
{
    const char *end;
    int note = parse_note(root, &end);
    for (int i = 0; i < 16 && rhythm[i]; i++) {
        int row = bar * 16 + i;
        int n = -1;
        switch (rhythm[i]) {
        case 'R': n = note; break;
        case 'O': n = note + 12; break;
        case 'F': n = note + 7; break;
        case 'L': n = note - 5; break;
        case '-': put_effect(pat, row, 1, 0xC, 0); break;
        default: break;
        }
        if (n >= 0)
            put_note(pat, row, 1, BASS, period_of(BASS, n));
    }
}

// Four bars of held chords, one per bar: "Am F C G".
void write_chords(int pat, const char *text)
{
    const char *s = text;
    for (int bar = 0; bar < 4; bar++) {
        while (*s == ' ')
            s++;
        const char *end;
        char name[4] = {s[0], '3', 0, 0};
        int root = parse_note(name, &end);
        s++;
        if (*s == '#') {
            root++;
            s++;
        }
        bool minor = *s == 'm';
        if (minor)
            s++;
        // Keep the chords in one band: roots from F3 to E4.
        if (root < parse_note("F3", &end))
            root += 12;
        put_note(pat, bar * 16, 3, minor ? MINOR : MAJOR, period_of(MINOR, root));
    }
}

// The chip arpeggio of the break: each chord struck in a syncopated rhythm,
// the 0xy effect cycling root, third and fifth on every tick.
void write_arpeggio(int pat, const char *text)
{
    const char *rhythm = "X..X..X...X..X..";
    const char *s = text;
    for (int bar = 0; bar < 4; bar++) {
        while (*s == ' ')
            s++;
        const char *end;
        char name[4] = {s[0], '4', 0, 0};
        int root = parse_note(name, &end);
        s++;
        bool minor = *s == 'm';
        if (minor)
            s++;
        if (root > parse_note("D4", &end))
            root -= 12;
        for (int i = 0; i < 16; i++) {
            int row = bar * 16 + i;
            if (rhythm[i] == 'X')
                put_note(pat, row, 2, CHIP, period_of(CHIP, root + 12));
            put_effect(pat, row, 2, 0x0, minor ? 0x37 : 0x47);
        }
    }
}

// ------------------------------------------------------------ the tune
// A minor, four bars a pattern, one chord a bar.

const char *const GROOVE = "K.H.S.HKK.H.S.H.";
const char *const GROOVE_B = "K.O.S.HKK.O.S.HO";
const char *const FILL = "K.H.S.HKK.S.SSSS";
const char *const DRIVE = "R.R.O.R.R.R.O.RF";

void write_groove_bass(int pat, const char *roots[4], const char *rhythm)
{
    for (int bar = 0; bar < 4; bar++)
        write_bass(pat, bar, roots[bar], rhythm);
}

const char *const MELODY_A1 =
    "A4:2 C5:2 E5:2 A5:4 G5:2 E5:2 C5:2 "
    "F5:3 E5:1 C5:2 A4:6 C5:2 D5:2 "
    "E5:2 G5:2 B5:3 A5:1 G5:2 E5:2 C5:2 E5:2 "
    "D5:6 B4:2 G4:2 A4:2 B4:2 D5:2";
const char *const MELODY_A2 =
    "E5:2 A4:2 C5:2 E5:4 D5:2 C5:2 D5:2 "
    "C5:4 A4:2 F4:2 A4:2 C5:2 F5:4 "
    "E5:3 D5:1 C5:2 G4:2 E5:4 D5:2 C5:2 "
    "B4:4 D5:4 G5:6 r:2";
const char *const MELODY_B1 =
    "A5:4 G5:2 F5:2 E5:4 F5:2 G5:2 "
    "G5:4 F5:2 E5:2 D5:4 E5:2 F5:2 "
    "E5:4 D5:2 B4:2 G4:4 B4:2 D5:2 "
    "C5:6 B4:2 A4:8";
const char *const MELODY_B2 =
    "A5:4 G5:2 F5:2 E5:4 F5:2 A5:2 "
    "B5:4 A5:2 G5:2 D5:4 G5:2 B5:2 "
    "G#5:6 F#5:2 E5:4 D5:2 B4:2 "
    "G#4:4 B4:4 E5:4 G#5:4";
const char *const MELODY_END =
    "E5:2 A4:2 C5:2 E5:4 D5:2 C5:2 D5:2 "
    "C5:4 A4:2 F4:2 A4:2 C5:2 F5:4 "
    "E5:3 D5:1 C5:2 G4:2 E5:4 D5:2 C5:2 "
    "B4:4 D5:2 G5:2 B5:4 r:4";

void write_intro(int p)
{
    const char *roots[4] = {"A1", "F1", "C2", "G1"};
    write_drums(p, 0, "K.......K.......");
    write_drums(p, 1, "K...S...K...S...");
    write_drums(p, 2, GROOVE);
    write_drums(p, 3, "K.H.S.HKK.H.SsSS");
    write_bass(p, 0, roots[0], "R...............");
    write_bass(p, 1, roots[1], "R.......R.....R.");
    write_bass(p, 2, roots[2], DRIVE);
    write_bass(p, 3, roots[3], DRIVE);
    write_chords(p, "Am F C G");
    put_note(p, 0, 2, CRASH, 113);
    // Speed 6 and tempo 125 are the format's defaults. Pan the channels in
    // from the hard left-right split: bass in the middle, lead and chords
    // a little to either side.
    const int pan[CHANNELS] = {0x70, 0x80, 0x5C, 0xA8};
    for (int ch = 0; ch < CHANNELS; ch++)
        put_effect(p, 0, ch, 0x8, pan[ch]);
}

void write_verse(int p, const char *melody, bool fill)
{
    const char *roots[4] = {"A1", "F1", "C2", "G1"};
    for (int bar = 0; bar < 4; bar++)
        write_drums(p, bar, bar == 3 && fill ? FILL : GROOVE);
    write_groove_bass(p, roots, DRIVE);
    write_chords(p, "Am F C G");
    write_line(p, 2, LEAD, 0, melody);
}

void write_bridge(int p, const char *melody, bool turn)
{
    const char *roots_1[4] = {"F1", "G1", "E1", "A1"};
    const char *roots_2[4] = {"F1", "G1", "E1", "E1"};
    for (int bar = 0; bar < 4; bar++)
        write_drums(p, bar, GROOVE_B);
    if (turn)
        write_drums(p, 3, "S.S.S.S.SSSSSSSS");
    write_groove_bass(p, turn ? roots_2 : roots_1, DRIVE);
    write_chords(p, turn ? "F G E E" : "F G Em Am");
    write_line(p, 2, LEAD, 0, melody);
}

void write_break(int p)
{
    const char *roots[4] = {"A1", "F1", "C2", "G1"};
    write_drums(p, 0, "C.H.H.H.S.H.H.H.");
    for (int bar = 1; bar < 4; bar++)
        write_drums(p, bar, "K.H.H.H.S.H.H.HK");
    write_groove_bass(p, roots, "R.O.R.O.R.O.R.O.");
    write_chords(p, "Am F C G");
    write_arpeggio(p, "Am F C G");
}

void write_song(void)
{
    patterns.clear();
    int intro = new_pattern();
    write_intro(intro);
    int a1 = new_pattern();
    write_verse(a1, MELODY_A1, false);
    int a2 = new_pattern();
    write_verse(a2, MELODY_A2, true);
    int b1 = new_pattern();
    write_bridge(b1, MELODY_B1, false);
    int b2 = new_pattern();
    write_bridge(b2, MELODY_B2, true);
    int brk = new_pattern();
    write_break(brk);
    int end = new_pattern();
    write_verse(end, MELODY_END, true);
    orders = {intro, a1, a2, b1, b2, brk, a1, end};
}

// ------------------------------------------------------------ the file

void put_u16be(std::FILE *f, int v)
{
    std::fputc((v >> 8) & 0xFF, f);
    std::fputc(v & 0xFF, f);
}

void put_text(std::FILE *f, const char *s, int size)
{
    char buf[32] = {0};
    std::strncpy(buf, s, size);
    std::fwrite(buf, 1, size, f);
}

// Converts to 8-bit signed with rounding; the first two bytes stay zero, as
// the format expects of every sample.
std::vector<int8_t> to_bytes(const std::vector<double> &wave)
{
    double top = 0.0;
    for (double s : wave)
        top = std::fmax(top, std::fabs(s));
    std::vector<int8_t> out(wave.size(), 0);
    for (size_t i = 2; i < wave.size(); i++) {
        long v = std::lround(wave[i] / top * 120.0);
        out[i] = (int8_t)(v > 127 ? 127 : v < -127 ? -127 : v);
    }
    if (out.size() & 1)
        out.push_back(0);
    return out;
}

void write_module(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::vector<int8_t> data[SLOTS];
    for (int i = 0; i < SLOTS; i++)
        if (!inst[i].wave.empty())
            data[i] = to_bytes(inst[i].wave);

    put_text(f, "zelbrik", 20);
    for (int i = 0; i < SLOTS; i++) {
        const Instrument &in = inst[i];
        put_text(f, in.name, 22);
        put_u16be(f, (int)data[i].size() / 2);
        std::fputc(0, f);  // finetune
        std::fputc(in.volume, f);
        put_u16be(f, in.loop_len ? in.loop_start / 2 : 0);
        put_u16be(f, in.loop_len ? in.loop_len / 2 : 1);
    }
    std::fputc((int)orders.size(), f);
    std::fputc(127, f);
    for (int i = 0; i < 128; i++)
        std::fputc(i < (int)orders.size() ? orders[i] : 0, f);
    std::fwrite("M.K.", 1, 4, f);

    for (const Pattern &p : patterns)
        for (int r = 0; r < ROWS; r++)
            for (int c = 0; c < CHANNELS; c++) {
                const Cell &x = p.cell[r][c];
                std::fputc((x.sample & 0xF0) | ((x.period >> 8) & 0x0F), f);
                std::fputc(x.period & 0xFF, f);
                std::fputc(((x.sample & 0x0F) << 4) | (x.effect & 0x0F), f);
                std::fputc(x.param & 0xFF, f);
            }
    // Unused slots have no data, and fwrite may not be given a null buffer.
    for (int i = 0; i < SLOTS; i++)
        if (!data[i].empty())
            std::fwrite(data[i].data(), 1, data[i].size(), f);
    std::fclose(f);
}

}  // namespace

void make_music(const std::string &dir)
{
    make_instruments();
    write_song();
    write_module(dir + "/music.mod");
}
